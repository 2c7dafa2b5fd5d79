#pragma once
// Small pieces of a member's public profile that other screens embed (the mini profile of a live):
// the follow counts, the streamer mark and the usual live schedule line.
#include "component/Ui/Ui.h"
#include "util/LiveSchedule.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <optional>

class QLabel;

// The schedule of a profile's "recentLives" start times; none when there are too few.
std::optional<LiveSchedule> liveScheduleOf(const QJsonObject &profile,
                                           const QDateTime &now = QDateTime::currentDateTime());

// Followers and following, compact, over their labels. With a user id each item opens that member's follow
// list on its tab (0 followers, 1 following), and onReturn runs once when the list closes.
class FollowCounts : public UiView
{
    Q_OBJECT
public:
    FollowCounts(const QJsonValue &followers, const QJsonValue &following, std::optional<QString> userId = {},
                 QString username = {}, std::function<void()> onReturn = {}, QWidget *parent = nullptr);
    QString followersText() const;
    QString followingText() const;
    bool tappable() const { return m_userId.has_value(); }
    // The item of a tab (0 followers, 1 following).
    QWidget *item(int tab) const { return m_items[tab]; }
    // Pushes the list on that tab and awaits its closing; nothing without a user id or a page maker.
    QCoro::Task<void> open(int tab);

    // The follow list page for (userId, username, tab); set by the application.
    static inline std::function<QWidget *(const QString &userId, const QString &username, int tab)> listPage;

protected:
    void _rebuild() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 m_followers, m_following;
    std::optional<QString> m_userId;
    QString m_username;
    std::function<void()> m_onReturn;
    QWidget *m_items[2];
    QLabel *m_counts[2];
    QLabel *m_labels[2];
};

// "Faz lives": a plain mark without an action, a tappable pill with a chevron with one.
class StreamerBadge : public UiView
{
    Q_OBJECT
public:
    explicit StreamerBadge(std::function<void()> onTap = {}, QWidget *parent = nullptr);
    bool tappable() const { return bool(m_onTap); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::function<void()> m_onTap;
};

// A framed box: a clock, "Costuma entrar ao vivo" and the usual days and hour in bold.
class LiveScheduleLine : public UiView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit LiveScheduleLine(const LiveSchedule &schedule, QWidget *parent = nullptr);
    // The schedule as written in the box ("seg, qua, por volta das 21:00").
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    LiveSchedule m_schedule;
};
