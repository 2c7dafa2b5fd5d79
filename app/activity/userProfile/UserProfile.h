#pragma once
// A member's public profile by username: picture, names, level, streamer mark and live history, follow
// counts, bio, follow and message, the running live, the usual schedule and the videos; share, block or
// report; a member the viewer blocked shows only the way to unblock.
#include "component/LiveParts/LiveFocus.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <optional>

class IconButton;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class VideoGrid;

class UserProfile : public UiView
{
    Q_OBJECT
public:
    explicit UserProfile(const QString &username, QWidget *parent = nullptr);
    ~UserProfile() override;

    const QString &username() const { return m_username; }
    // The state as shown.
    const std::optional<QJsonObject> &profile() const { return m_profile; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    // The live route read when the screen opened, and its label.
    bool hasLiveBar() const { return m_route.has_value(); }
    QString liveBarText() const;
    QString title() const;
    IconButton *shareButton() const { return m_share; }
    IconButton *flagButton() const { return m_flag; }
    VideoGrid *grid() const { return m_grid; }
    // What the screen body is now.
    enum class View { loading, error, profile, blocked };
    View view() const;

    QCoro::Task<void> load();
    void toggleFollow();
    void openLive();
    void share();
    void safety();
    void unblock();
    void message();
    void backToLive();
    // The name used by share, block and unblock: nickname, else username, made safe.
    QString safeName() const;

    // The conversation with a member (a copy of the profile record); set by the application.
    static inline std::function<void(QWidget *context, const QJsonObject &user)> openChat;

signals:
    // After every applied load (success or failure).
    void loaded();

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    QCoro::Task<void> _toggleFollow();
    QCoro::Task<void> _openLive();
    QCoro::Task<void> _safety();
    QCoro::Task<void> _unblock();
    void _apply();
    void _applyProfile();
    void _applyFollow();
    QWidget *_buildContent();
    QWidget *_buildBlocked();
    QString _idText() const;

    QString m_username;
    std::optional<QJsonObject> m_profile;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_loads = 0;
    std::optional<LiveFocus::Route> m_route;
    std::function<void()> m_uncover;

    SafeText *m_title;
    IconButton *m_share;
    IconButton *m_flag;
    QWidget *m_liveBar = nullptr;
    QWidget *m_spinner;
    QWidget *m_errorBox;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_blocked = nullptr;
    QVBoxLayout *m_body;
    // The profile's pieces, built with the first record and re-applied after.
    struct Parts;
    Parts *m_parts = nullptr;
    VideoGrid *m_grid = nullptr;
};
