#pragma once
// The real program (build/host/Zomly) on a walk's desktop, with a private home, pointed at the stand-in.
// The walk reads where its controls are through the program's opt-in test probe (ZOMLY_TEST_PROBE) and acts
// only through the desktop's pointer and keys.
#include "Desktop.h"

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <functional>
#include <optional>

namespace e2e {

struct Control
{
    QString name, cls, text;
    QRect shown; // the part on screen, global coordinates
    QRect full;  // the whole control, also where it is scrolled out of view
    bool enabled = false;
    bool focus = false;
    bool reachable = false; // a click in its middle reaches it (nothing covers it)
    int window = 0;
    QPoint center() const { return shown.center(); }
};

struct Screen
{
    QList<Control> controls;
    QList<QJsonObject> windows;
    QJsonObject focus;
    bool ok = false;
    // The first shown control with that object name.
    std::optional<Control> named(const QString &name) const;
    // The first shown control whose text holds `text` (case-sensitive), optionally of one class.
    std::optional<Control> withText(const QString &text, const QString &cls = {}) const;
    // Every shown control of that class.
    QList<Control> ofClass(const QString &cls) const;
};

class Client
{
public:
    Client(Desktop &desktop, QString artifacts);
    ~Client();

    // Starts the program against `endpoint`; `env` adds or overrides variables.
    bool start(const QString &endpoint, const QProcessEnvironment &extra = {});
    // Closes the window as a member would (the window manager's close), then makes sure the program ended.
    void close();
    bool running() const;
    qint64 pid() const;

    Screen screen() const;
    // Polls the screen until `ready` holds; the last screen is returned in any case.
    Screen waitFor(const std::function<bool(const Screen &)> &ready, int ms = 20000) const;
    std::optional<Control> waitNamed(const QString &name, int ms = 20000) const;
    std::optional<Control> waitText(const QString &text, int ms = 20000) const;
    // Waits until no shown control holds `text`.
    bool waitGone(const QString &text, int ms = 20000) const;
    // Until the program's window is shown and active (the window manager has mapped and focused it).
    bool waitActive(int ms = 20000) const;

    // A click in the middle of the shown part of a control, found by name (waits for it).
    bool clickNamed(const QString &name, int ms = 20000);
    bool clickText(const QString &text, int ms = 20000);

    QString home() const { return m_home; }
    QString logFile() const { return m_artifacts + "/client.log"; }

private:
    Desktop &m_desktop;
    QString m_artifacts, m_home, m_probe;
    std::unique_ptr<QProcess> m_proc;
};

} // namespace e2e
