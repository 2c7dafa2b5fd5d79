#include "util/VideoPlayer.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaMetaData>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <algorithm>

namespace {

constexpr int kSeekWaitMs = 400;
constexpr int kNoDurationMs = 1500;

// Qt Multimedia's player with its sound output and a sink that keeps the latest picture.
class QtVideoPlayer : public VideoPlayer
{
public:
    QtVideoPlayer(Kind kind, const QString &source) : VideoPlayer(kind, source)
    {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_sink = new QVideoSink(this);
        m_player->setAudioOutput(m_audio);
        m_player->setVideoSink(m_sink);
        m_seekTimer.setSingleShot(true);
        connect(&m_seekTimer, &QTimer::timeout, this, [this] { _seekDone(); });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::_status);
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error e, const QString &text) {
            if (e == QMediaPlayer::NoError)
                return;
            _fail(text.isEmpty() ? QStringLiteral("playback failed") : text);
        });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            change([&](VideoValue &v) { v.position = ms; });
            _seekDone();
        });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            change([&](VideoValue &v) { v.duration = std::max<qint64>(ms, 0); });
            _ready(false);
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            change([&](VideoValue &v) { v.playing = s == QMediaPlayer::PlayingState; });
        });
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
            if (!f.isValid())
                return;
            m_frame = f;
            m_image = QImage();
            if (f.size() != value().size && !f.size().isEmpty()) {
                change([&](VideoValue &v) { v.size = f.size(); });
            }
            countFrame();
        });
    }

    QCoro::Task<void> initialize() override
    {
        if (m_released)
            return wait(_refused());
        if (value().initialized)
            return completed();
        auto op = pending();
        m_inits.append(op);
        if (!m_loading) {
            m_loading = true;
            m_player->setSource(kind() == Kind::file ? QUrl::fromLocalFile(source()) : QUrl(source()));
        }
        return wait(op);
    }

    QCoro::Task<void> setLooping(bool looping) override
    {
        if (m_released)
            return wait(_refused());
        // The end of the media is caught as well: a back end that does not loop by itself still does.
        m_player->setLoops(looping ? QMediaPlayer::Infinite : 1);
        change([&](VideoValue &v) { v.looping = looping; });
        return completed();
    }

    QCoro::Task<void> setVolume(double volume) override
    {
        if (m_released)
            return wait(_refused());
        const double clamped = std::clamp(volume, 0.0, 1.0);
        m_audio->setVolume(float(clamped));
        change([&](VideoValue &v) { v.volume = clamped; });
        return completed();
    }

    QCoro::Task<void> setPlaybackSpeed(double speed) override
    {
        if (m_released)
            return wait(_refused());
        if (!(speed > 0))
            return wait(_refused(QStringLiteral("invalid speed")));
        m_player->setPlaybackRate(speed);
        change([&](VideoValue &v) { v.speed = speed; });
        return completed();
    }

    QCoro::Task<void> play() override
    {
        if (m_released || !value().initialized)
            return wait(_refused());
        m_player->play();
        return completed();
    }

    QCoro::Task<void> pause() override
    {
        if (m_released || !value().initialized)
            return wait(_refused());
        m_player->pause();
        return completed();
    }

    QCoro::Task<void> seekTo(qint64 ms) override
    {
        if (m_released || !value().initialized)
            return wait(_refused());
        // A newer seek replaces the one still waiting, which counts as done.
        if (m_seek)
            done(m_seek);
        m_seek = pending();
        auto op = m_seek;
        m_player->setPosition(std::max<qint64>(ms, 0));
        m_seekTimer.start(kSeekWaitMs);
        return wait(op);
    }

    void release() override
    {
        if (m_released)
            return;
        m_released = true;
        m_seekTimer.stop();
        disconnect(m_player, nullptr, this, nullptr);
        disconnect(m_sink, nullptr, this, nullptr);
        m_player->stop();
        m_player->setSource(QUrl());
        for (const auto &op : std::exchange(m_inits, {}))
            failed(op, QStringLiteral("player released"));
        if (m_seek)
            failed(std::exchange(m_seek, nullptr), QStringLiteral("player released"));
        deleteLater();
    }

    QImage frame() const override
    {
        if (m_image.isNull() && m_frame.isValid())
            m_image = m_frame.toImage();
        return m_image;
    }

private:
    std::shared_ptr<Op> _refused(const QString &why = QStringLiteral("player not ready"))
    {
        auto op = pending();
        failed(op, why);
        return op;
    }

    void _status(QMediaPlayer::MediaStatus s)
    {
        switch (s) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
            m_loaded = true;
            _ready(false);
            break;
        case QMediaPlayer::BufferedMedia:
            m_loaded = true;
            _ready(false);
            // A stream that tells no duration once buffered is ready without one a moment later.
            if (!value().initialized)
                QTimer::singleShot(kNoDurationMs, this, [this] { _ready(true); });
            break;
        case QMediaPlayer::EndOfMedia:
            if (value().looping && !m_released) {
                m_player->setPosition(0);
                m_player->play();
            }
            break;
        case QMediaPlayer::InvalidMedia:
            _fail(m_player->errorString().isEmpty() ? QStringLiteral("invalid media") : m_player->errorString());
            break;
        default:
            break;
        }
    }

    // Initialised once the media is loaded and its duration known; `anyway` also without a duration.
    void _ready(bool anyway)
    {
        if (value().initialized || !m_loaded)
            return;
        const qint64 duration = std::max<qint64>(m_player->duration(), 0);
        if (duration == 0 && !anyway)
            return;
        change([&](VideoValue &v) {
            v.initialized = true;
            v.duration = duration;
            const QSize meta = m_player->metaData().value(QMediaMetaData::Resolution).toSize();
            if (v.size.isEmpty() && !meta.isEmpty())
                v.size = meta;
        });
        for (const auto &op : std::exchange(m_inits, {}))
            done(op);
    }

    void _fail(const QString &why)
    {
        change([&](VideoValue &v) { v.error = why; });
        for (const auto &op : std::exchange(m_inits, {}))
            failed(op, why);
    }

    void _seekDone()
    {
        m_seekTimer.stop();
        if (m_seek)
            done(std::exchange(m_seek, nullptr));
    }

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoSink *m_sink;
    QTimer m_seekTimer;
    QList<std::shared_ptr<Op>> m_inits;
    std::shared_ptr<Op> m_seek;
    bool m_loading = false;
    bool m_loaded = false;
    QVideoFrame m_frame;
    mutable QImage m_image;
};

} // namespace

VideoPlayer::VideoPlayer(Kind kind, QString source, QObject *parent)
    : QObject(parent), m_kind(kind), m_source(std::move(source))
{
}

VideoPlayer *VideoPlayer::file(const QString &path)
{
    if (factory)
        return factory(Kind::file, path);
    return new QtVideoPlayer(Kind::file, path);
}

VideoPlayer *VideoPlayer::network(const QString &url)
{
    if (factory)
        return factory(Kind::network, url);
    return new QtVideoPlayer(Kind::network, url);
}

std::shared_ptr<VideoPlayer::Op> VideoPlayer::pending() { return std::make_shared<Op>(); }

void VideoPlayer::done(const std::shared_ptr<Op> &op)
{
    if (op)
        op->finish();
}

void VideoPlayer::failed(const std::shared_ptr<Op> &op, const QString &why)
{
    if (!op || op->done)
        return;
    op->error = std::make_exception_ptr(VideoError(why));
    op->finish();
}

QCoro::Task<void> VideoPlayer::wait(std::shared_ptr<Op> op)
{
    Op::Awaiter waiting{op};
    co_await waiting;
}

QCoro::Task<void> VideoPlayer::completed()
{
    co_return;
}

void VideoPlayer::setValue(const VideoValue &v)
{
    if (v == m_value)
        return;
    m_value = v;
    emit changed();
}

void VideoPlayer::countFrame()
{
    ++m_frames;
    emit frameChanged();
}
