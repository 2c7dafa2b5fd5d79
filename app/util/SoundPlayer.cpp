#include "util/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <stdexcept>

namespace {

class MediaSound : public SoundPlayer
{
public:
    QCoro::Task<void> setReleaseMode(Release mode) override
    {
        m_loops = mode == Release::loop ? QMediaPlayer::Infinite : 1;
        if (m_player)
            m_player->setLoops(m_loops);
        co_return;
    }

    QCoro::Task<void> stop() override
    {
        if (m_player)
            m_player->stop();
        co_return;
    }

    // The back end tells the type from the file itself; the content type is not needed here.
    QCoro::Task<void> play(QString path, QString) override
    {
        QMediaPlayer &player = ready();
        player.setSource(QUrl::fromLocalFile(path));
        player.play();
        co_return;
    }

    bool playing() const override { return m_player && m_player->playbackState() == QMediaPlayer::PlayingState; }

private:
    // Made at the first sound: the multimedia back end starts the media framework, which on a first start
    // scans its plug-ins for a second and would hold the first frame of the window.
    QMediaPlayer &ready()
    {
        if (!m_player) {
            m_output = std::make_unique<QAudioOutput>();
            m_player = std::make_unique<QMediaPlayer>();
            m_player->setAudioOutput(m_output.get());
            m_player->setLoops(m_loops);
            // A broken file or a missing device only silences the sound.
            QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(), [] {});
        }
        return *m_player;
    }

    int m_loops = 1;
    std::unique_ptr<QAudioOutput> m_output; // outlives the player that uses it (declared first)
    std::unique_ptr<QMediaPlayer> m_player;
};

SoundPlayer::Maker &maker()
{
    static SoundPlayer::Maker m;
    return m;
}

} // namespace

std::unique_ptr<SoundPlayer> SoundPlayer::create(const QString &id)
{
    if (maker())
        return maker()(id);
    if (id.isEmpty())
        throw std::runtime_error("a sound player needs an id");
    return std::make_unique<MediaSound>();
}

void SoundPlayer::setMaker(Maker m) { maker() = std::move(m); }
