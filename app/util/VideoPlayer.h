#pragma once
// The player of one short video, over a local file or a network URL: what every short-video screen plays
// through. The application's player is a GStreamer pipeline of ours whose pictures are converted on its
// streaming thread at the size they are shown; tests put a fake in `factory`.
#include "util/SharedResult.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

// What a screen shows of its player; `changed` tells every change of it.
struct VideoValue
{
    bool initialized = false;
    bool playing = false;
    bool looping = false;
    qint64 position = 0; // ms
    qint64 duration = 0; // ms; 0 until known
    QSize size;          // pixels of the picture; empty until known
    double volume = 1;
    double speed = 1;
    QString error;       // the last failure of the media; empty when none

    bool operator==(const VideoValue &) const = default;
};

// A failed or abandoned operation of a player (bad file, network error, released meanwhile).
class VideoError : public std::runtime_error
{
public:
    explicit VideoError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

class VideoPlayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { file, network };
    using Factory = std::function<VideoPlayer *(Kind kind, const QString &source)>;
    // Makes every player; empty means the GStreamer one.
    static inline Factory factory;
    static VideoPlayer *file(const QString &path);
    static VideoPlayer *network(const QString &url);

    VideoPlayer(Kind kind, QString source, QObject *parent = nullptr);
    Kind kind() const { return m_kind; }
    const QString &source() const { return m_source; }
    const VideoValue &value() const { return m_value; }

    // Each call completes once the player has taken it and fails with VideoError when it cannot; an
    // operation still waiting when the player is released fails too, so nobody waits forever.
    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> setLooping(bool looping) = 0;
    virtual QCoro::Task<void> setVolume(double volume) = 0; // 0 to 1
    virtual QCoro::Task<void> setPlaybackSpeed(double speed) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    // Completes when the player reports a position after the jump, or after 400 ms at the latest.
    virtual QCoro::Task<void> seekTo(qint64 ms) = 0;
    // Stops, frees the media and deletes the player from the event loop. Calling it again does nothing.
    virtual void release() = 0;
    bool released() const { return m_released; }

    // The latest picture (null before the first) and how many pictures came, for views and tests.
    virtual QImage frame() const { return {}; }
    int frames() const { return m_frames; }
    // The size the view paints the picture at; later pictures come at that size, so that painting them
    // scales nothing. Empty: the picture's own size.
    virtual void setShownSize(const QSize &size) { Q_UNUSED(size); }

signals:
    void changed();
    void frameChanged();

protected:
    using Op = SharedResult<bool>;
    // A new pending operation; finish it with done() or failed().
    static std::shared_ptr<Op> pending();
    static void done(const std::shared_ptr<Op> &op);
    static void failed(const std::shared_ptr<Op> &op, const QString &why);
    // Awaits an operation without touching the player afterwards: it may be gone by then.
    static QCoro::Task<void> wait(std::shared_ptr<Op> op);
    static QCoro::Task<void> completed();

    void setValue(const VideoValue &v);
    // Changes a copy of the value and publishes it.
    template<class F>
    void change(F f)
    {
        VideoValue v = m_value;
        f(v);
        setValue(v);
    }
    void countFrame();
    bool m_released = false;

private:
    Kind m_kind;
    QString m_source;
    VideoValue m_value;
    int m_frames = 0;
};
