#pragma once
// "Atividades": who liked or commented on the member's videos and who started to follow them, newest first,
// marked seen on the server; the entry row that leads to it; and where one activity leads.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <optional>

class LazyList;
class LiveAvatar;
class QScrollArea;
class QVBoxLayout;
class SafeText;

// The target of one activity: a follower's profile, or a video (with its comments for a comment); completes
// when the opened screen closes, at once when nothing opens.
QCoro::Task<void> openActivity(QWidget *context, std::optional<QString> commentId = std::nullopt,
                               std::optional<QString> type = std::nullopt, std::optional<QString> username = std::nullopt,
                               std::optional<QString> videoId = std::nullopt);

// One activity. A row shows one activity after another as the feed reuses it; its actions take the
// activity it shows.
class ActivityRow : public UiView
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QJsonObject &)> open, profile, follow;
    };
    explicit ActivityRow(Actions actions, QWidget *parent = nullptr);
    void setItem(const QJsonObject &item);
    const QJsonObject &item() const { return m_item; }
    // The action text after the actor's name.
    QString action() const { return actionOf(m_item); }
    static QString actionOf(const QJsonObject &item);
    // None unless the row has one.
    QWidget *followButton() const;
    QWidget *thumbnail() const;
    QString comment() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;

private:
    QJsonObject m_item;
    Actions m_actions;
    LiveAvatar *m_avatar;
    class ActivityTypeMark *m_mark;
    SafeText *m_name, *m_action, *m_comment, *m_time;
    QWidget *m_dot;
    class ActivityFollowBack *m_follow;
    class ActivityThumb *m_thumb;
};

class ActivityPage : public UiView
{
    Q_OBJECT
public:
    explicit ActivityPage(QWidget *parent = nullptr);
    ~ActivityPage() override;

    QCoro::Task<void> load(bool next = false);
    QCoro::Task<void> follow(QJsonObject item);
    QCoro::Task<void> open(QJsonObject item);
    void profile(const QJsonObject &item);

    const QList<QJsonObject> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool more() const { return m_more; }
    QList<ActivityRow *> rows() const;
    QScrollArea *list() const { return m_scroll; }

signals:
    void redrawn();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void _event(const QJsonObject &event);
    void _redraw();
    void _scrolled();
    bool _alive() const;

    int _extent(int i);

    QList<QJsonObject> m_items;
    bool m_loading = true, m_more = false;
    int m_fresh = 0; // fresh loads begun: a next page begun before the latest is dropped
    bool m_disposed = false;
    QTimer m_reload;
    QScrollArea *m_scroll;
    LazyList *m_list;
    QWidget *m_moreSpinner;
    QVBoxLayout *m_stateCol;
    // Measures rows for the list; never shown. Heights by id, with the item and the width they were taken at.
    ActivityRow *m_ruler;
    struct Measured
    {
        QJsonObject item;
        int width = -1;
        int height = 0;
    };
    QHash<QString, Measured> m_heights;
};

// The row of the conversation list that leads to the feed, with the count of unseen activities.
class ActivityEntry : public UiView
{
    Q_OBJECT
public:
    explicit ActivityEntry(QWidget *parent = nullptr);
    // The pill's text, or empty while the chevron shows.
    QString pill() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    QSize sizeHint() const override { return {320, 76}; }
};
