#pragma once
// Which running lives are covered by a screen on top, which keep only their sound, and the way
// back to them. One state for the whole process; listeners connect to the signals.
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class LiveFocus : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        QPointer<QWidget> route;
        QString title;
    };

    static LiveFocus &instance();

    static int covers() { return instance().m_covers; }
    static const QList<int> &audioOnly() { return instance().m_audioOnly; }
    static bool inside() { return instance().m_inside; }
    static int liveOpened() { return instance().m_liveOpened; }

    // Raises the count; answers the value before.
    static int cover();
    // Lowers the count, never below 0; answers the new value.
    static int uncover();

    static bool audioOnlyAt(int level);
    // Adds the current cover count as a sound-only level and answers it.
    static int listen();
    // Removes one occurrence of the level; listeners are told even when it was absent.
    static void unlisten(int level);
    // Sound-only over a live whose route is registered at the current level, else a cover.
    // The caller runs the returned undo once, when it closes.
    static std::function<void()> keepLiveOrCover();

    static void liveRoute(int level, QObject *owner, QWidget *route, const QString &title);
    static std::optional<Route> liveRouteAt(int level);
    // Only the owner that registered the entry removes it.
    static void forgetRoute(int level, const QObject *owner);

    // `inside` follows after the current frame, so several rooms changing at once give one value.
    static void setInside(const QObject *room, bool inside);

    // A live page or the studio opened.
    static void raiseLiveOpened();

signals:
    void coversChanged(int covers);
    void audioOnlyChanged(const QList<int> &levels);
    void insideChanged(bool inside);
    void liveOpenedChanged(int count);

private:
    LiveFocus();
    void setAudioOnly(QList<int> levels);

    struct Entry
    {
        QPointer<QObject> owner;
        const QObject *ownerId = nullptr;
        Route route;
    };

    int m_covers = 0;
    QList<int> m_audioOnly;
    bool m_inside = false;
    int m_liveOpened = 0;
    QSet<const QObject *> m_rooms;
    QMap<int, Entry> m_liveRoutes;
    QTimer m_insideTimer;
};
