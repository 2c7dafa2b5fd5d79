#pragma once
// Small pieces of a member's public profile that other screens embed (the mini profile of a live):
// the follow counts, the streamer mark and the usual live schedule line.
#include "component/Ui/Ui.h"
#include "util/LiveSchedule.h"

#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <optional>

class QLabel;

// The schedule of a profile's "recentLives" start times; none when there are too few.
std::optional<LiveSchedule> liveScheduleOf(const QJsonObject &profile,
                                           const QDateTime &now = QDateTime::currentDateTime());

// Followers and following, compact, over their labels. A user id makes the items tappable.
class FollowCounts : public UiView
{
    Q_OBJECT
public:
    using OpenList = std::function<void(int tab)>;
    FollowCounts(const QJsonValue &followers, const QJsonValue &following, OpenList onTap = {},
                 QWidget *parent = nullptr);
    QString followersText() const;
    QString followingText() const;
    bool tappable() const { return bool(m_onTap); }

protected:
    void _rebuild() override;

private:
    qint64 m_followers, m_following;
    OpenList m_onTap;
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

// "Costuma entrar ao vivo" with the usual days and hour.
class LiveScheduleLine : public UiView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit LiveScheduleLine(const LiveSchedule &schedule, QWidget *parent = nullptr);
    QString text() const;

protected:
    void _rebuild() override;

private:
    LiveSchedule m_schedule;
    QLabel *m_label;
};
