#pragma once
// The sheets of the live screens: viewers, lists of people, and the fan club.
#include "component/LiveParts/MenuSheet.h"
#include "component/LiveParts/LiveModeration.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

using UserAction = std::function<void(const QJsonObject &user)>;

// A list of people with avatar, nickname and a trailing text; answers the tapped row.
class PeopleSheet : public UiView
{
    Q_OBJECT
public:
    struct Row
    {
        QJsonObject user;
        QString trailing;
    };
    PeopleSheet(const QString &title, const QList<Row> &rows, const QString &empty, QWidget *parent = nullptr);
    QList<QWidget *> rowWidgets() const { return m_rowWidgets; }

private:
    QList<QWidget *> m_rowWidgets;
};

// Who watches now, newest list from GET "/live/<liveId>/viewers"; with a moderation holder every row has
// an options button.
class ViewersSheet : public UiView
{
    Q_OBJECT
public:
    // Opens the member's card; true when the member was removed from the live there.
    using OnOpen = std::function<QCoro::Task<bool>(QJsonObject user)>;
    ViewersSheet(QString liveId, OnOpen onOpen, std::optional<LiveModeration> moderation, QWidget *parent = nullptr);

    static QCoro::Task<void> open(QWidget *context, QString liveId, OnOpen onOpen,
                                  std::optional<LiveModeration> moderation = std::nullopt);

    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    qint64 viewers() const { return m_viewers; }
    QString title() const;
    QString subtitleOf(const QJsonObject &user) const;
    QWidget *refreshButton() const { return m_refresh; }
    QList<QWidget *> rowWidgets() const { return m_rowWidgets; }

    QCoro::Task<void> load();
    void reload();
    // Drops the member's rows and lowers the count, never below 0.
    void removed(const QJsonObject &user);
    QCoro::Task<void> openUser(QJsonObject user);
    QCoro::Task<void> moderate(QJsonObject user);

protected:
    void _rebuild() override { refresh(); }

private:
    void refresh();
    QString m_liveId;
    OnOpen m_onOpen;
    std::optional<LiveModeration> m_moderation;
    std::optional<QList<QJsonObject>> m_rows;
    qint64 m_viewers = 0;
    class QLabel *m_title;
    QWidget *m_refresh;
    QWidget *m_list = nullptr;
    class QVBoxLayout *m_col;
    QList<QWidget *> m_rowWidgets;
};

