#pragma once
// Private messaging: the conversations page of the home shell, one conversation's page, the unread pill,
// and where an activity entry leads.
#include "activity/HomePages.h"

#include <optional>

// A small pill with a count, "99+" above 99.
class UnreadBadge : public UiView
{
    Q_OBJECT
public:
    explicit UnreadBadge(int count = 0, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int m_count;
};

class Messages : public PlainPage
{
    Q_OBJECT
public:
    explicit Messages(bool active, QWidget *parent = nullptr);
    bool active() const { return m_active; }
    // The page reloads its lists each time it becomes active.
    void setActive(bool active);
    int loads() const { return m_loads; }

private:
    bool m_active = false;
    int m_loads = 0;
};

class ChatPage : public PlainPage
{
    Q_OBJECT
public:
    explicit ChatPage(const QString &conversationId, QWidget *parent = nullptr);
    ~ChatPage() override;
    const QString &conversationId() const { return m_id; }

private:
    QString m_id;
};

// The target of an activity entry: a follower's profile, or a short video (with its comments for a comment).
void openActivity(QWidget *context, std::optional<QString> commentId = std::nullopt,
                  std::optional<QString> kind = std::nullopt, std::optional<QString> username = std::nullopt,
                  std::optional<QString> videoId = std::nullopt);

// The short-video page opened from an activity entry, until the player exists.
class VideoPage : public PlainPage
{
    Q_OBJECT
public:
    VideoPage(const QString &videoId, std::optional<QString> commentId, QWidget *parent = nullptr);
    const QString &videoId() const { return m_videoId; }
    const std::optional<QString> &commentId() const { return m_commentId; }

private:
    QString m_videoId;
    std::optional<QString> m_commentId;
};
