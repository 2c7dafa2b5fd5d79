/*
 * Runs a private X server, window manager and sound server as child processes and drives them from
 * outside, input through xdotool and window requests and pictures through short-lived Xlib
 * connections. start() must come first: it learns the display number that environment() hands to
 * later programs and that each Xlib helper opens. Input calls block until their xdotool process
 * has ended, so a sequence such as move, press, release reaches the server in the order written.
 * stop() takes the children down again and also runs from the destructor.
 */
#include "Desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace e2e {

// The caller owns the returned process; null means it was not running within 10 s. Only standard
// error goes to the log, so standard output stays readable, which start() needs to learn the
// display number.
std::unique_ptr<QProcess> startChild(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                                     const QString &logFile)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    if (!logFile.isEmpty())
        p->setStandardErrorFile(logFile, QIODevice::Append);
    // Runs in the child between fork and exec, and the setting survives the exec. Linux ties the
    // signal to the thread that started the child, so that thread has to live as long as the child
    // should.
    p->setChildProcessModifier([] {
        // Nothing outlives the walk: the child is killed when the walk's process ends, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    p->start(program, args);
    if (!p->waitForStarted(10000))
        return nullptr;
    return p;
}

// Asks politely first and kills only after `graceMs`. The pointer is null afterwards, so stopping
// twice, by hand and then from the destructor, does nothing the second time.
void stopChild(std::unique_ptr<QProcess> &p, int graceMs)
{
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(graceMs)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    p.reset();
}

namespace {

bool waitUntil(const std::function<bool()> &ready, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (ready())
            return true;
        QThread::msleep(50);
    }
    // One last look catches a condition that came true during the final sleep, and means even 0 ms
    // tests once.
    return ready();
}

bool windowManagerRunning(const QString &display)
{
    Display *d = XOpenDisplay(display.toLocal8Bit().constData());
    if (!d)
        return false;
    // With True the atom is looked up, not created: None means no client has ever named it, so no
    // window manager can have announced itself yet.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success) {
            // A missing property also returns Success, with zero items, so the count decides.
            found = items > 0;
            if (data)
                XFree(data);
        }
    }
    XCloseDisplay(d);
    return found;
}

} // namespace

Desktop::Desktop() = default;

Desktop::~Desktop() { stop(); }

QProcessEnvironment Desktop::environment() const
{
    // Starts from the walk's own environment, so PATH and the like carry over; the lines below
    // override what would lead a program out of this desktop.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("HOME", home());
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    env.insert("XDG_CONFIG_HOME", home() + "/config");
    env.insert("XDG_CACHE_HOME", home() + "/cache");
    env.insert("XDG_DATA_HOME", home() + "/data");
    env.insert("PULSE_SERVER", "unix:" + runtimeDir() + "/pulse/native");
    env.remove("QT_QPA_PLATFORM");
    // No session bus: the secret service is out of reach (its first use would ask for a keyring password in a
    // dialog of its own), and nothing may start one through the X server either.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtimeDir() + "/no-session-bus");
    // A toolkit that prefers Wayland would otherwise open its window in the session the walk was
    // started from.
    env.remove("WAYLAND_DISPLAY");
    return env;
}

// The order matters: the window manager needs the display number, and each step waits until its
// service really answers. After a failure the children already started keep running until stop()
// or the destructor.
bool Desktop::start(const QString &logDir)
{
    if (!m_home.isValid()) {
        m_error = "no temporary folder";
        return false;
    }
    for (const char *sub : {"runtime", "config", "cache", "data"})
        QDir(m_home.path()).mkpath(sub);
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(logDir);

    // -displayfd: the server picks a free display itself and prints its number once it accepts clients.
    m_xvfb = startChild("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"},
                        QProcessEnvironment::systemEnvironment(), logDir + "/xvfb.log");
    if (!m_xvfb) {
        m_error = "Xvfb does not start (is the xvfb package installed?)";
        return false;
    }
    QByteArray number;
    QDeadlineTimer deadline(15000);
    // The number may arrive in pieces: "9" and then "9\n" must give ":99", not ":9", so the
    // newline marks the end. A server that exits ends the wait early.
    while (!number.contains('\n') && !deadline.hasExpired() && m_xvfb->state() == QProcess::Running) {
        m_xvfb->waitForReadyRead(200);
        number += m_xvfb->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = "Xvfb gave no display";
        return false;
    }
    m_display = ":" + QString::fromLatin1(number.trimmed());

    m_wm = startChild("openbox", {"--sm-disable"}, environment(), logDir + "/openbox.log");
    if (!m_wm || !waitUntil([this] { return windowManagerRunning(m_display); }, 15000)) {
        m_error = "openbox does not start";
        return false;
    }

    m_pulse = startChild("pulseaudio",
                         {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
                          "module-null-sink sink_name=zomly_null", "-L", "module-native-protocol-unix"},
                         environment(), logDir + "/pulse.log");
    // The same path environment() puts in PULSE_SERVER; the two must change together.
    const QString socket = runtimeDir() + "/pulse/native";
    if (!m_pulse || !waitUntil([&] { return QFile::exists(socket); }, 15000)) {
        m_error = "the sound server does not start";
        return false;
    }
    return true;
}

qint64 Desktop::serverPid() const { return m_xvfb ? m_xvfb->processId() : 0; }

void Desktop::stop()
{
    // Reverse order of starting, so the window manager is gone before the display it is connected
    // to.
    stopChild(m_pulse);
    stopChild(m_wm);
    stopChild(m_xvfb);
}

bool Desktop::xdotool(const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start("xdotool", args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

void Desktop::moveTo(QPoint p)
{
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
}

void Desktop::click(QPoint p, int button)
{
    moveTo(p);
    xdotool({"click", QString::number(button)});
}

void Desktop::clicks(QPoint p, int count, int delayMs)
{
    moveTo(p);
    // One xdotool process does all the clicks, so the gap is `delayMs` and not the start-up time
    // of a process per click.
    xdotool({"click", "--repeat", QString::number(count), "--delay", QString::number(delayMs), "1"});
}

void Desktop::doubleClick(QPoint p)
{
    moveTo(p);
    xdotool({"click", "--repeat", "2", "--delay", "90", "1"});
}

void Desktop::drag(QPoint from, QPoint to, int steps)
{
    moveTo(from);
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the steps even and the end exact: 100 px in 12 steps
        // gives 8 at i = 1 and 100 at i = 12.
        const QPoint at = from + (to - from) * i / steps;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        // About one frame at 60 Hz, so the program sees a movement and not a jump.
        QThread::msleep(16);
    }
    xdotool({"mouseup", "1"});
}

void Desktop::press(QPoint p, int button)
{
    moveTo(p);
    xdotool({"mousedown", QString::number(button)});
}

void Desktop::release(int button) { xdotool({"mouseup", QString::number(button)}); }

void Desktop::wheel(QPoint at, int clicks)
{
    moveTo(at);
    // X reports the wheel as buttons, 4 for up and 5 for down: -5 becomes five clicks of button 5.
    xdotool({"click", "--repeat", QString::number(std::abs(clicks)), "--delay", "40", clicks > 0 ? "4" : "5"});
}

void Desktop::wheelHolding(const QString &key, QPoint at, int clicks)
{
    moveTo(at);
    xdotool({"keydown", key});
    xdotool({"click", "--repeat", QString::number(std::abs(clicks)), "--delay", "40", clicks > 0 ? "4" : "5"});
    // Without this the key would stay down for all later input.
    xdotool({"keyup", key});
}

void Desktop::mapKeysFor(const QString &text)
{
    Display *d = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!d)
        return;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    int perCode = 0;
    // A flat table with `perCode` entries per keycode: with minCode 8 and perCode 7, keycode 10
    // starts at index 14.
    KeySym *map = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    bool changed = false;
    int next = maxCode;
    for (const char32_t c : text.toUcs4()) {
        // Latin-1 characters are their own keysyms, others carry the Unicode flag: é is 0xE9,
        // U+1F600 becomes 0x0101F600.
        const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c);
        if (c < 0x20 || XKeysymToKeycode(d, sym) != 0)
            continue;
        // A keycode with nothing on it takes the character, on every level.
        while (next >= minCode && map[(next - minCode) * perCode] != NoSymbol)
            --next;
        // No free keycode is left: the remaining characters get none, while those already mapped
        // stay.
        if (next < minCode)
            break;
        std::vector<KeySym> syms(size_t(perCode), sym);
        XChangeKeyboardMapping(d, next, perCode, syms.data(), 1);
        // Marks the keycode as taken in the local copy, which was read before the loop; otherwise
        // the next character would overwrite this one.
        map[(next - minCode) * perCode] = sym;
        XSync(d, False);
        changed = true;
    }
    XFree(map);
    XCloseDisplay(d);
    // Programs read the new keyboard map when they hear of the change; typing at once would race them.
    if (changed)
        QThread::msleep(400);
}

void Desktop::type(const QString &text)
{
    // Characters the keyboard lacks (accents, emoji) get keys of their own first: a key remapped while typing is
    // often read with the old map and lost.
    mapKeysFor(text);
    // "--" ends the options, so text beginning with a dash is typed.
    xdotool({"type", "--delay", "25", "--", text});
}

void Desktop::key(const QString &keys)
{
    xdotool({"key", "--delay", "40", "--", keys});
}

bool Desktop::raiseWindowsOf(qint64 pid)
{
    return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Zomly$", "windowactivate", "--sync"});
}

bool Desktop::resizeWindowsOf(qint64 pid, QSize size)
{
    // The search finds nothing while the window is being mapped or renamed: look again for a few seconds.
    for (int tries = 0; tries < 20; ++tries) {
        if (xdotool({"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Zomly$", "windowsize",
                     "--sync", QString::number(size.width()), QString::number(size.height())}))
            return true;
        // Twenty pauses make 5 s; the time xdotool itself takes comes on top.
        QThread::msleep(250);
    }
    return false;
}

void Desktop::closeWindowsOf(qint64 pid)
{
    QProcess search;
    search.setProcessEnvironment(environment());
    search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Zomly$"});
    if (!search.waitForFinished(5000))
        return;
    Display *d = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!d)
        return;
    // The window manager's close, as its close button does: it asks the program to close the window.
    const Atom close = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    for (const QByteArray &line : search.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const Window w = Window(line.trimmed().toULongLong(&ok));
        // Skips what is not a window number, such as the empty piece after the last newline.
        if (!ok)
            continue;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = close;
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 2; // from a pager or tool, as a person's action
        // Sent to the root window, where the window manager listens; the target is named inside
        // the event.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // Pushes the messages out before the connection closes. The windows may still be open on
    // return, since the program was only asked.
    XSync(d, False);
    XCloseDisplay(d);
}

void Desktop::sync()
{
    Display *d = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (d) {
        // Covers the server alone: a program may still be working through the events afterwards.
        XSync(d, False);
        XCloseDisplay(d);
    }
}

// Gives a null image when the display cannot be opened or the pixels are not 32 bits wide.
QImage Desktop::screenshot() const
{
    Display *d = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!d)
        return {};
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);
    XImage *x = XGetImage(d, root, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    QImage out;
    if (x && x->bits_per_pixel == 32) {
        out = QImage(attrs.width, attrs.height, QImage::Format_RGB32);
        // Row by row, because the two images may pad their lines differently; a 1600 px row is
        // 6400 bytes.
        for (int y = 0; y < attrs.height; ++y)
            memcpy(out.scanLine(y), x->data + y * x->bytes_per_line, size_t(attrs.width) * 4);
    }
    if (x)
        XDestroyImage(x);
    XCloseDisplay(d);
    return out;
}

// Blocks for about `ms`. 0 means silence but also a recorder that did not start or delivered
// nothing.
double Desktop::soundLevel(int ms) const
{
    QProcess rec;
    rec.setProcessEnvironment(environment());
    rec.start("parec", {"-d", "zomly_null.monitor", "--raw", "--format=s16le", "--rate=16000", "--channels=1"});
    if (!rec.waitForStarted(5000))
        return 0;
    QThread::msleep(ms);
    // parec records until told to stop; what it wrote is read afterwards from the process's
    // buffer.
    rec.terminate();
    rec.waitForFinished(3000);
    const QByteArray pcm = rec.readAllStandardOutput();
    const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    if (n == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    // Scaled by the 16-bit full range: samples all at 16384 give 0.5.
    return std::sqrt(sum / double(n)) / 32768.0;
}

} // namespace e2e
