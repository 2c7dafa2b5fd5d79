#pragma once
// "Atividades": who liked or commented on the member's videos and who started to follow them, newest first,
// marked seen on the server; the entry row that leads to it; and where one activity leads.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class SafeText;

// The target of one activity: a follower's profile, or a video (with its comments for a comment); completes
// when the opened screen closes, at once when nothing opens.
QCoro::Task<void> openActivity(QWidget *context, std::optional<QString> commentId = std::nullopt,
                               std::optional<QString> type = std::nullopt, std::optional<QString> username = std::nullopt,
                               std::optional<QString> videoId = std::nullopt);

// One activity.
class ActivityRow : public UiView
{
    Q_OBJECT
public:
    ActivityRow(const QJsonObject &item, std::function<void()> onOpen, std::function<void()> onProfile,
                std::function<void()> onFollow, QWidget *parent = nullptr);
    const QJsonObject &item() const { return m_item; }
    // The action text after the actor's name.
    QString action() const { return actionOf(m_item); }
    static QString actionOf(const QJsonObject &item);
    QWidget *followButton() const { return m_follow; }
    QWidget *thumbnail() const { return m_thumb; }
    QString comment() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QJsonObject m_item;
    std::function<void()> m_onOpen;
    QWidget *m_follow = nullptr;
    QWidget *m_thumb = nullptr;
    SafeText *m_comment = nullptr;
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

    QList<QJsonObject> m_items;
    bool m_loading = true, m_more = false;
    int m_fresh = 0; // fresh loads begun: a next page begun before the latest is dropped
    bool m_disposed = false;
    QTimer m_reload;
    QScrollArea *m_scroll;
    QVBoxLayout *m_col;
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
