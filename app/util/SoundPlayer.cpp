#include "util/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <stdexcept>

namespace {

class MediaSound : public SoundPlayer
{
public:
    MediaSound()
    {
        m_player.setAudioOutput(&m_output);
        // A broken file or a missing device only silences the sound.
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player, [] {});
    }

    QCoro::Task<void> setReleaseMode(Release mode) override
    {
        m_player.setLoops(mode == Release::loop ? QMediaPlayer::Infinite : 1);
        co_return;
    }

    QCoro::Task<void> stop() override
    {
        m_player.stop();
        co_return;
    }

    // The back end tells the type from the file itself; the content type is not needed here.
    QCoro::Task<void> play(QString path, QString) override
    {
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.play();
        co_return;
    }

    bool playing() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }

private:
    QAudioOutput m_output; // outlives the player that uses it
    QMediaPlayer m_player;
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
