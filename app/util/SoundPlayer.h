#pragma once
// Named sound players of local files, on Qt Multimedia; tests install their own maker.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class SoundPlayer
{
public:
    enum class Release { stop, loop };

    virtual ~SoundPlayer() = default;
    // Errors of the player are swallowed by it; these fail only when the player itself is unusable.
    virtual QCoro::Task<void> setReleaseMode(Release mode) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // A local file by its full path, with its content type.
    virtual QCoro::Task<void> play(QString path, QString contentType) = 0;
    virtual bool playing() const = 0;

    using Maker = std::function<std::unique_ptr<SoundPlayer>(const QString &id)>;
    // A player under that id; throws when none can be made.
    static std::unique_ptr<SoundPlayer> create(const QString &id);
    // Replaces the maker (empty restores Qt Multimedia).
    static void setMaker(Maker maker);
};
