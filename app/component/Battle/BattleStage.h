#pragma once
// The split stage of a running battle: each live's picture with its score, the own guests, and the
// other sides, which lead to their lives.
#include "component/Guests/Guests.h"

#include <QJsonObject>
#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

class BattleStage : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QJsonObject battle;
        QString liveId;
        QWidget *ownSide = nullptr; // taken over
        std::function<void(const QJsonObject &user)> onPerson;
        std::function<void(const QString &liveId)> onOtherSide;
        QList<QWidget *> ownGuests; // taken over
        QMap<QString, GuestsState> otherGuests;
        std::optional<QString> hostNotice;
        bool videoShown = true;
        double heightLimit = 400;
    };
    explicit BattleStage(Params p, QWidget *parent = nullptr);
    // The score of a live in the battle (0 when absent).
    static qint64 scoreOf(const QJsonObject &battle, const QString &liveId);
    QStringList otherLiveIds() const { return m_others; }
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    Params m_p;
    QStringList m_others;
    QList<QWidget *> m_otherTiles;
};
