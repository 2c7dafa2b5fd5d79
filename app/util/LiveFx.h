#pragma once
// The effects state a live shares with its viewers: filter id, sticker id, how the picture is fitted and
// the boxes of the faces stickers sit on; and the studio's source of face boxes.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace media {
class MediaTrack;
}

// One face in the picture: left, top, width and height as fractions of the picture, roll and yaw in degrees.
struct FaceBox
{
    double x = 0, y = 0, w = 0, h = 0, roll = 0, yaw = 0;

    // None when a value is there but not a number.
    static std::optional<FaceBox> fromMap(const QJsonObject &map);
    // Four decimals for the box, one for the roll; the yaw is not shared.
    QJsonObject toMap() const;
    bool operator==(const FaceBox &) const = default;
};

enum class VideoFit { cover, contain };

class LiveFxState
{
public:
    QString filter = QStringLiteral("none");
    QString sticker = QStringLiteral("none");
    QString fit = QStringLiteral("cover");
    QList<FaceBox> faces;

    // Texts of another kind are read as their text form. None when "faces" is not a list or one of its
    // faces holds a value that is not a number: the reader keeps the state it had.
    static std::optional<LiveFxState> fromMap(const std::optional<QJsonObject> &map);
    QJsonObject toMap() const;
    bool contain() const { return fit == u"contain"; }
    VideoFit objectFit() const { return contain() ? VideoFit::contain : VideoFit::cover; }

    bool operator==(const LiveFxState &) const = default;
};

// The studio's face boxes. There is no detector behind it: the only list it reports is the empty one
// when it stops.
class FaceTracker
{
public:
    using Faces = std::function<void(const QList<FaceBox> &faces)>;
    explicit FaceTracker(Faces onFaces) : m_onFaces(std::move(onFaces)) {}
    // The video track to follow; nothing reads it yet.
    void track(const std::shared_ptr<media::MediaTrack> &track) { m_track = track; }
    std::shared_ptr<media::MediaTrack> tracked() const { return m_track.lock(); }
    void stop()
    {
        if (m_onFaces)
            m_onFaces({});
    }

private:
    Faces m_onFaces;
    std::weak_ptr<media::MediaTrack> m_track;
};

namespace LiveFx {

// A value as text: strings as they are, numbers in their shortest form (3, 0.5), true, false, null, and
// lists and maps as compact JSON.
QString text(const QJsonValue &v);

} // namespace LiveFx
