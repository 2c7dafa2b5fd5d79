#pragma once
// Animated WebP files made and read with libwebp itself: the stand-in's seeded effects, test pictures and the
// reference that the client's decoding is compared with.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

namespace test {

struct AnimFrame
{
    QImage image; // ARGB32, every frame of one size
    int durationMs = 0;
};

// Encodes the frames with libwebp's animation encoder, which keeps only what changed from frame to frame (so
// the file holds frames that blend over or are disposed to the background). Quality 100 is lossless.
QByteArray encodeAnimation(const QList<AnimFrame> &frames, int quality = 100);
// Every frame as libwebp's animation decoder composes it (the whole canvas, blend and dispose applied).
QList<AnimFrame> decodeAnimation(const QByteArray &bytes);

// The blend and dispose flags of each frame of an animated file.
struct FrameFlags
{
    bool blend;
    bool disposeToBackground;
};
QList<FrameFlags> frameFlags(const QByteArray &bytes);

// A demo effect: a glowing star of that colour that grows, spins and sparkles over a transparent canvas.
QList<AnimFrame> demoEffect(int size, int frames, QColor colour, int frameMs = 42);

} // namespace test
