/*
 * Turns lists of timed images into animated WebP bytes and back through libwebp, reads the
 * per-frame flags straight from the file's chunks, and draws a demo animation that can be fed to
 * the encoder. libwebp counts in timestamps while AnimFrame holds durations, so encoding adds
 * durations up and decoding subtracts neighbouring timestamps. The encoder and decoder are C
 * objects, freed by hand once they exist. A failed encoding gives an empty array, and a failed
 * decoding gives the frames read so far.
 */
#include "support/WebpAnim.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace test {

QByteArray encodeAnimation(const QList<AnimFrame> &frames, int quality)
{
    if (frames.isEmpty())
        return {};
    // The first frame sets the canvas. The encoder refuses a frame of another size, which ends in
    // an empty result.
    const QSize size = frames.first().image.size();
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        return {};
    // Keeps the encoder from choosing lossy or lossless frame by frame, so the config below
    // decides for the whole file.
    options.allow_mixed = 0;
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(size.width(), size.height(), &options);
    if (!encoder)
        return {};
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = quality >= 100 ? 1 : 0;
    // In lossless mode this number sets the compression effort and not the fidelity, so 100
    // becomes lossless at effort 75, while 70 stays lossy at quality 70.
    config.quality = float(quality >= 100 ? 75 : quality);
    int timestamp = 0;
    bool ok = true;
    for (const AnimFrame &f : frames) {
        const QImage argb = f.image.convertToFormat(QImage::Format_ARGB32);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = argb.width();
        picture.height = argb.height();
        picture.use_argb = 1;
        // QImage's ARGB32 is 0xAARRGGBB per pixel, the layout WebPPictureImportBGRA reads on little endian.
        ok = WebPPictureImportBGRA(&picture, argb.constBits(), int(argb.bytesPerLine())) &&
             WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        // Freed before ok is tested, so a failed import or add releases the picture as well.
        WebPPictureFree(&picture);
        if (!ok)
            break;
        // The encoder wants the start time of a frame: three frames of 42 ms start at 0, 42 and
        // 84.
        timestamp += f.durationMs;
    }
    QByteArray out;
    WebPData data;
    WebPDataInit(&data);
    // The null frame closes the sequence and gives the last frame its length, here with timestamp
    // 126 for three frames of 42 ms.
    if (ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) && WebPAnimEncoderAssemble(encoder, &data))
        out = QByteArray(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size));
    // The bytes were copied into out above. WebPDataInit makes this harmless when nothing was
    // assembled.
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

QList<AnimFrame> decodeAnimation(const QByteArray &bytes)
{
    QList<AnimFrame> out;
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // BGRA bytes are what Format_ARGB32 holds in memory on little endian, so no channel has to be
    // swapped.
    options.color_mode = MODE_BGRA;
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return out;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp))
            break;
        const QImage frame(pixels, int(info.canvas_width), int(info.canvas_height), int(info.canvas_width) * 4,
                           QImage::Format_ARGB32);
        // The decoder owns pixels and reuses the buffer for the next frame, hence the deep copy.
        // Its timestamp is the end of the frame, so 42 and 84 give 42 ms each.
        out.append({frame.copy(), timestamp - previous});
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return out;
}

QList<FrameFlags> frameFlags(const QByteArray &bytes)
{
    QList<FrameFlags> out;
    // RIFF chunks after the 12-byte header; ANMF holds x, y, w, h, duration (3 bytes each) and a flags byte.
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray tag = bytes.mid(at, 4);
        // The chunk size is little endian and leaves out the 8 bytes of tag and size.
        const quint32 size = quint8(bytes[at + 4]) | quint8(bytes[at + 5]) << 8 | quint8(bytes[at + 6]) << 16 |
                             quint32(quint8(bytes[at + 7])) << 24;
        if (tag == "ANMF" && at + 8 + 16 <= bytes.size()) {
            const quint8 flags = quint8(bytes[at + 8 + 15]);
            // Bit 0x02 means "do not blend", so it is inverted; bit 0x01 means dispose to
            // background.
            out.append({(flags & 0x02) == 0, (flags & 0x01) != 0});
        }
        // Chunks are padded to an even length: a payload of 17 bytes moves on by 8 + 17 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    return out;
}

QList<AnimFrame> demoEffect(int size, int frames, QColor colour, int frameMs)
{
    QList<AnimFrame> out;
    for (int i = 0; i < frames; ++i) {
        // Runs from 0 on the first frame to 1 on the last. A single frame gets 1, the end state,
        // and avoids a division by zero.
        const double t = frames > 1 ? double(i) / (frames - 1) : 1;
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(size / 2.0, size * 0.55);
        // The glow stays put (later frames blend over it); the star moves (disposed each frame).
        QRadialGradient glow(c, size * 0.45);
        QColor soft = colour;
        soft.setAlpha(110);
        glow.setColorAt(0, soft);
        glow.setColorAt(1, Qt::transparent);
        p.fillRect(img.rect(), glow);
        // The outer radius grows from 0.12 to 0.38 of the size, fast at first and then slower:
        // 43.2 to 136.8 pixels at size 360.
        const double r = size * (0.12 + 0.26 * std::sin(t * M_PI_2));
        QPainterPath star;
        for (int k = 0; k < 10; ++k) {
            // Ten corners 36 degrees apart, alternating between the full and 0.45 of the radius,
            // make five points. The t term turns the star by half a circle over the animation.
            const double a = k * M_PI / 5 + t * M_PI;
            const double rr = k % 2 ? r * 0.45 : r;
            // Image y grows downwards, so subtracting puts the first point at the top and lifts
            // the star by 15% of the size by the end.
            const QPointF pt(c.x() + rr * std::sin(a), c.y() - rr * std::cos(a) - t * size * 0.15);
            k ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(Qt::white, std::max(1.0, size / 120.0)));
        p.setBrush(colour);
        p.drawPath(star);
        // Six dots 60 degrees apart drift from 0.2 to 0.45 of the size away from the centre and
        // fade out completely at t = 1.
        for (int s = 0; s < 6; ++s) {
            const double a = s * M_PI / 3 + t * 2;
            const double d = size * (0.2 + 0.25 * t);
            p.setBrush(QColor(255, 255, 255, int(255 * (1 - t))));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(c.x() + d * std::cos(a), c.y() + d * std::sin(a)), size / 60.0 + 1, size / 60.0 + 1);
        }
        p.end();
        out.append({img, frameMs});
    }
    return out;
}

} // namespace test
