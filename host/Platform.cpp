/*
 * Gathers what the host needs from the desktop and the process: window scaling, the colour scheme,
 * console and debugger state, and the arguments. Decisions are functions of plain values, kept
 * apart from the readers that ask D-Bus, the terminal and /proc. A colour scheme becomes a
 * light-theme value, which darkTitleBar turns into a yes or no, with "unknown" carried along as
 * nullopt. Arguments are decoded to UTF-16 and re-encoded by Utf8FromUtf16.
 */
#include "Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStringDecoder>
#include <unistd.h>

namespace host {

QRect scaleWindowRect(QPoint origin, QSize size, uint32_t dpi)
{
    // At 144 DPI the scale is 1.5, so 1280 x 720 becomes 1920 x 1080; at 120 DPI an origin of 10
    // gives 12.5 and is cut to 12.
    const double scale = dpi / 96.0;
    return QRect(int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale),
                 int(size.height() * scale));
}

std::optional<bool> darkTitleBar(std::optional<uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::optional<uint32_t> appsUseLightThemeFromColorScheme(std::optional<uint32_t> colorScheme)
{
    if (!colorScheme)
        return std::nullopt;
    switch (*colorScheme) {
    case 1: return 0u;
    case 0:
    case 2: return 1u;
    // An unlisted value counts as unknown, not as light.
    default: return std::nullopt;
    }
}

std::optional<uint32_t> readDesktopColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread for at most 500 ms; a timeout comes back as an error message and
    // so yields none.
    QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The value comes wrapped in one or two variants.
    QVariant v = reply.arguments().first();
    for (int i = 0; i < 2 && v.canConvert<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    uint32_t scheme = v.toUInt(&ok);
    return ok ? std::optional<uint32_t>(scheme) : std::nullopt;
}

ConsoleAction consoleAction(bool attachedToParentConsole, bool debuggerPresent)
{
    if (attachedToParentConsole)
        return ConsoleAction::Attached;
    return debuggerPresent ? ConsoleAction::Create : ConsoleAction::None;
}

bool hasParentConsole()
{
    // One terminal stream is enough, so redirecting only the output to a file still counts as
    // having a console.
    return isatty(STDOUT_FILENO) || isatty(STDERR_FILENO);
}

bool debuggerPresent()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    return false;
}

std::string Utf8FromUtf16(const char16_t *text)
{
    if (!text)
        return {};
    size_t n = 0;
    // The limit also ends a text without a terminator. A surrogate pair split by it fails the
    // check below and makes the whole result empty.
    while (n < 32767 && text[n])
        ++n;
    std::string out;
    // Three bytes per unit is the worst case, since a pair of units takes only four.
    out.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment consumes the
            // second unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        // The value picks one to four bytes: 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F 98 80.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::string> GetCommandLineArguments(int argc, const char *const *argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc && argv; ++i) {
        // The command line arrives as bytes here: decode strictly, then apply the UTF-16 rules.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decode(QByteArrayView(argv[i] ? argv[i] : ""));
        if (decode.hasError()) {
            // An undecodable argument keeps its place as an empty string, so the later ones do not
            // shift.
            args.emplace_back();
            continue;
        }
        args.push_back(Utf8FromUtf16(reinterpret_cast<const char16_t *>(text.utf16())));
    }
    return args;
}

} // namespace host
