#pragma once
// A streamer's members' club opened from a live: how to join, the member's progress, today's tasks and what
// each level unlocks; for the owner the club's name and its members page by page.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

class QVBoxLayout;

class MembersSheet : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QJsonObject streamer;
        std::optional<QString> liveId;
        std::function<void()> onRecharge;
        std::function<void(const std::optional<QJsonObject> &member)> onChanged;
    };
    explicit MembersSheet(Params p, QWidget *parent = nullptr);

    static QCoro::Task<void> open(QWidget *context, std::optional<QString> liveId, std::function<void()> onRecharge,
                                  QJsonObject streamer,
                                  std::function<void(const std::optional<QJsonObject> &member)> onChanged = {});

    // The texts the sheet states (tests read them).
    static QString priceText(const QJsonObject &data);
    static QString pointsText(qint64 points);
    static QString countText(const QJsonValue &count);
    static double progressOf(const QJsonObject &me);
    static QString nextText(const QJsonObject &me);
    static std::optional<QString> idleWarning(const QJsonObject &me);
    static QString perkText(qint64 level, qint64 entryLevel);
    // Label of a task key; none for keys the sheet does not show.
    static std::optional<QString> taskLabel(const QString &key);

    const std::optional<QJsonObject> &data() const { return m_data; }
    QJsonObject club() const;
    std::optional<QJsonObject> me() const;
    bool mine() const;
    QString streamerId() const;
    const QList<QJsonObject> &rows() const { return m_rows; }
    bool more() const { return m_more; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }

    QCoro::Task<void> load();
    QCoro::Task<void> loadList(bool reset = false);
    QCoro::Task<void> sendHeart();
    // With a name the dialog is skipped (tests); none asks the owner.
    QCoro::Task<void> rename(std::optional<QString> name = std::nullopt);

protected:
    void _rebuild() override { refresh(); }

private:
    void refresh();
    void header(QVBoxLayout *col);
    void viewerView(QVBoxLayout *col);
    void ownerView(QVBoxLayout *col);
    Params m_p;
    std::optional<QJsonObject> m_data;
    bool m_busy = false;
    QList<QJsonObject> m_rows;
    int m_page = 0;
    bool m_more = false;
    bool m_loading = false;
    QVBoxLayout *m_outer;
    QWidget *m_body = nullptr;
};
