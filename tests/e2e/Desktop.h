#pragma once
// A desktop for one walk: a private X server (Xvfb) with a window manager (openbox) and a sound server whose
// only output is a null sink. The walk reaches the program through it alone: real pointer and key events and
// pictures of the screen.
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace e2e {

// A child process that dies with the walk, also when the walk itself crashes.
std::unique_ptr<QProcess> startChild(const QString &program, const QStringList &args,
                                     const QProcessEnvironment &env, const QString &logFile);
void stopChild(std::unique_ptr<QProcess> &p, int graceMs = 3000);

class Desktop
{
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the X server, the window manager and the sound server; false with `error()` set on failure.
    bool start(const QString &logDir);
    void stop();
    QString error() const { return m_error; }

    QString display() const { return m_display; }
    // The X server's process, whose CPU the benchmarks report beside the program's.
    qint64 serverPid() const;
    // The private runtime folder: the sound server's socket lives there, and the program's runtime too.
    QString runtimeDir() const { return m_home.path() + "/runtime"; }
    QString home() const { return m_home.path(); }
    // The environment every program on this desktop gets (display, runtime, sound server).
    QProcessEnvironment environment() const;

    // Real input through the X server.
    void moveTo(QPoint p);
    void click(QPoint p, int button = 1);
    // `count` quick clicks at one place, `delayMs` apart, as a member taps repeatedly.
    void clicks(QPoint p, int count, int delayMs = 30);
    void doubleClick(QPoint p);
    void drag(QPoint from, QPoint to, int steps = 12);
    // A button held down at a place until release(): a press and hold.
    void press(QPoint p, int button = 1);
    void release(int button = 1);
    void wheel(QPoint at, int clicks); // > 0 up, < 0 down
    // The same with a key held meanwhile ("ctrl").
    void wheelHolding(const QString &key, QPoint at, int clicks);
    void type(const QString &text);
    void key(const QString &keys); // xdotool key names: "Return", "Tab", "shift+Tab", "ctrl+a"
    // Closes the program's windows through the window manager, as their close button does.
    void closeWindowsOf(qint64 pid);
    // Brings the program's window to the front and focuses it, as a click on its task bar entry would.
    bool raiseWindowsOf(qint64 pid);
    // Resizes the program's window, as dragging its frame's corner would.
    bool resizeWindowsOf(qint64 pid, QSize size);
    // Every event sent so far has reached the X server.
    void sync();

    // The whole screen as the X server holds it.
    QImage screenshot() const;
    // Sound reaching the null sink: the root mean square of about `ms` of its monitor, 0 to 1.
    double soundLevel(int ms = 600) const;

private:
    bool xdotool(const QStringList &args);
    void mapKeysFor(const QString &text);
    QTemporaryDir m_home;
    QString m_display;
    QString m_error;
    std::unique_ptr<QProcess> m_xvfb, m_wm, m_pulse;
};

} // namespace e2e
