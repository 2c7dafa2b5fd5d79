// Writes the stand-in's seeded gift files into a folder (service/data/fx): a picture of every gift, the
// animated effects (through libwebp's animation encoder) and the sounds (through GStreamer's AAC encoder).
//   make_gift_fx <folder>
#include "support/WebpAnim.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <cstdio>

namespace {

// Replaces a file that is already there. A short write counts as failure, since the number of
// bytes written must equal the size asked for.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QImage picture(QColor colour, const QString &letter)
{
    QImage img(128, 128, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The centre lies up and to the left of the disc's own centre at (64, 64), so the disc looks
    // lit from that side.
    QRadialGradient g(QPointF(50, 44), 70);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour.darker(130));
    p.setBrush(g);
    p.setPen(QPen(Qt::white, 4));
    // The margin of 8 leaves room for the white outline, which reaches 2 pixels beyond the
    // ellipse.
    p.drawEllipse(QRectF(8, 8, 112, 112));
    QFont f;
    f.setPixelSize(56);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, letter);
    return img;
}

// Waits for the GStreamer command line tool to end. A tool that can't be started or that crashes
// gives a negative code, so it also counts as failure.
bool sound(const QString &path, int hz, int ms)
{
    // audiotestsrc makes 1024 samples per buffer by default, so at 44100 Hz 900 ms is 39690
    // samples, or 38 full buffers, and the added one makes 39, about 906 ms. The product must fit
    // an int, which limits ms to about 48 seconds.
    const int buffers = ms * 44100 / 1000 / 1024 + 1;
    // No shell is involved, so each "!" is passed as an argument of its own and needs no quoting.
    const QStringList args = {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=%1").arg(buffers),
                              QStringLiteral("freq=%1").arg(hz), QStringLiteral("volume=0.3"), QStringLiteral("!"),
                              QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("avenc_aac"), QStringLiteral("!"),
                              QStringLiteral("mp4mux"), QStringLiteral("!"), QStringLiteral("filesink"),
                              QStringLiteral("location=") + path};
    return QProcess::execute(QStringLiteral("gst-launch-1.0"), args) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before picture() draws, because text on a QImage needs the application's font
    // system.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_gift_fx <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates parent folders too and accepts a folder that exists. A failure here shows up in the
    // writes below.
    QDir().mkpath(dir.path());
    struct Gift
    {
        const char *name;
        QColor colour;
        const char *letter;
        bool effect;
    };
    const Gift gifts[] = {{"rosa", QColor(0xFF3D7F), "R", false},   {"coracao", QColor(0xFF2D55), "C", false},
                          {"cafe", QColor(0x9C6B3F), "C", true},    {"microfone", QColor(0x5A6BFF), "M", false},
                          {"coroa", QColor(0xFFC24A), "C", true},   {"foguete", QColor(0xFF7A1A), "F", true},
                          {"castelo", QColor(0x8B5CFF), "C", true}, {"fa-clube", QColor(0xFF5AC8), "F", false}};
    bool ok = true;
    for (const Gift &g : gifts) {
        const QString base = dir.filePath(QString::fromLatin1(g.name));
        // The old ok stands last in the expression, so the remaining files are still written after
        // one has failed.
        ok = picture(g.colour, QString::fromLatin1(g.letter)).save(base + QStringLiteral(".png")) && ok;
        // 36 frames at the default 42 ms last 1512 ms. Quality 70 selects lossy encoding.
        if (g.effect)
            ok = writeFile(base + QStringLiteral(".webp"), test::encodeAnimation(test::demoEffect(360, 36, g.colour), 70)) && ok;
    }
    ok = sound(dir.filePath(QStringLiteral("chime.m4a")), 880, 900) && ok;
    ok = sound(dir.filePath(QStringLiteral("fanfare.m4a")), 523, 1800) && ok;
    // Exit code 1 means at least one file failed, while 2 above means the folder argument was not
    // given.
    return ok ? 0 : 1;
}
