#pragma once
// Who is live right now (fed by "live:status") and the member picture that shows it with a pulsing ring.
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <list>
#include <optional>
#include <utility>

class Avatar;
class QVariantAnimation;

class LiveStatus : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 2000;
    static constexpr int kMaxIdLength = 64;

    static LiveStatus &instance();

    // First call only: the persistent "live:status" listener, which survives socket rebuilds.
    static void start();
    static bool started() { return instance().m_started; }

    // The stored live id (which may be none) for a member the registry knows, else the fallback.
    static std::optional<QString> liveOf(const QString &userId, const std::optional<QString> &fallback = std::nullopt);
    static bool knows(const QString &userId) { return instance().m_index.contains(userId); }
    static int size() { return int(instance().m_index.size()); }

    // One "live:status" payload; anything but a map with a "UserId" is ignored, and so are ids past kMaxIdLength.
    static void handle(const QJsonValue &payload);

signals:
    void changed();

private:
    LiveStatus() = default;

    using Entry = std::pair<QString, std::optional<QString>>;
    bool m_started = false;
    std::list<Entry> m_order; // insertion order; an update keeps its place
    QHash<QString, std::list<Entry>::iterator> m_index;
};

class LiveAvatar : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QString nickname;
        QString pictureUrl;
        QString username;
        QString id;      // the member's user id; empty when the list does not know it
        QString liveId;  // a live id the caller already knows
        int size = 44;
        std::function<void()> onTap;
        std::function<void()> onProfile;
    };

    explicit LiveAvatar(Params params, QWidget *parent = nullptr);
    ~LiveAvatar() override;

    void setParams(Params params);
    const Params &params() const { return m_params; }

    // The registry overrides the caller's live id for every member it knows; empty counts as none.
    std::optional<QString> liveId() const;
    bool live() const { return liveId().has_value(); }
    bool pulsing() const;
    bool listening() const { return bool(m_listener); }

    void open();

    // Where a tap leads until those screens exist; set by the application.
    static inline std::function<void(QWidget *context, const QString &liveId)> openLive;
    static inline std::function<void(QWidget *context, const QString &username)> openProfile;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _listen();
    void _status();
    void _animate();

    Params m_params;
    QVariantAnimation *m_pulse = nullptr;
    QMetaObject::Connection m_listener;
    Avatar *m_avatar = nullptr; // drawn, never shown: the beat scales it
};
