#include "Client.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>
#include <QUuid>

#ifndef ZOMLY_HOST_PROGRAM
#error "ZOMLY_HOST_PROGRAM names the program under test"
#endif

namespace e2e {

namespace {

QRect rectOf(const QJsonObject &o)
{
    return QRect(o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt());
}

} // namespace

// The first control that matches, one that a click reaches before one that something covers.
template<typename Match>
std::optional<Control> firstOf(const QList<Control> &controls, Match match)
{
    std::optional<Control> covered;
    for (const Control &c : controls) {
        if (!match(c))
            continue;
        if (c.reachable)
            return c;
        if (!covered)
            covered = c;
    }
    return covered;
}

std::optional<Control> Screen::named(const QString &name) const
{
    return firstOf(controls, [&](const Control &c) { return c.name == name; });
}

std::optional<Control> Screen::withText(const QString &text, const QString &cls) const
{
    return firstOf(controls, [&](const Control &c) { return c.text.contains(text) && (cls.isEmpty() || c.cls == cls); });
}

QList<Control> Screen::ofClass(const QString &cls) const
{
    QList<Control> out;
    for (const Control &c : controls)
        if (c.cls == cls)
            out.append(c);
    return out;
}

Client::Client(Desktop &desktop, QString artifacts) : m_desktop(desktop), m_artifacts(std::move(artifacts))
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
    m_home = desktop.home() + "/client-" + id;
    m_probe = desktop.runtimeDir() + "/probe-" + id;
    for (const char *sub : {"config", "cache", "data", "runtime"})
        QDir(m_home).mkpath(sub);
    QFile::setPermissions(m_home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(m_artifacts);
}

Client::~Client()
{
    if (m_proc)
        close();
}

bool Client::start(const QString &endpoint, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = m_desktop.environment();
    env.insert("HOME", m_home);
    env.insert("XDG_CONFIG_HOME", m_home + "/config");
    env.insert("XDG_CACHE_HOME", m_home + "/cache");
    env.insert("XDG_DATA_HOME", m_home + "/data");
    // A runtime folder of its own: a second program on the same desktop is another member's, not a second start
    // that hands its link to the first.
    env.insert("XDG_RUNTIME_DIR", m_home + "/runtime");
    env.insert("ZOMLY_API_ENDPOINT", endpoint);
    env.insert("ZOMLY_DOWNLOADS_BASE", endpoint + "/downloads");
    env.insert("ZOMLY_MEDIA_LOOPBACK", "1");
    env.insert("ZOMLY_MEDIA_DEVICES", "test");
    env.insert("ZOMLY_NO_DESKTOP_ENTRY", "1");
    env.insert("ZOMLY_TEST_PROBE", m_probe);
    // The member's language: Brazilian Portuguese unless the walk says otherwise.
    env.insert("LANG", "pt_BR.UTF-8");
    env.insert("LANGUAGE", "pt_BR");
    for (const QString &k : extra.keys())
        env.insert(k, extra.value(k));
    // Another build of the program may stand in (ZOMLY_E2E_PROGRAM), so the screen benchmarks can compare two.
    const QString program = qEnvironmentVariable("ZOMLY_E2E_PROGRAM", QStringLiteral(ZOMLY_HOST_PROGRAM));
    m_proc = startChild(program, {}, env, logFile());
    return m_proc != nullptr;
}

bool Client::running() const { return m_proc && m_proc->state() == QProcess::Running; }

qint64 Client::pid() const { return m_proc ? m_proc->processId() : 0; }

void Client::close()
{
    if (!m_proc)
        return;
    if (running()) {
        m_desktop.closeWindowsOf(m_proc->processId());
        m_proc->waitForFinished(8000);
    }
    stopChild(m_proc);
}

QJsonObject Client::ask(const QByteArray &line) const
{
    QLocalSocket socket;
    socket.connectToServer(m_probe);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(line + '\n');
    socket.flush();
    QByteArray data;
    QDeadlineTimer deadline(10000);
    while (!data.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(200) && socket.state() != QLocalSocket::ConnectedState)
            break;
        data += socket.readAll();
    }
    data += socket.readAll();
    return QJsonDocument::fromJson(data).object();
}

Screen Client::screen() const
{
    Screen out;
    const QJsonObject map = ask("map");
    if (map.isEmpty())
        return out;
    for (const QJsonValue &v : map["widgets"].toArray()) {
        const QJsonObject o = v.toObject();
        Control c;
        c.name = o["name"].toString();
        c.cls = o["class"].toString();
        c.text = o["text"].toString();
        c.shown = rectOf(o);
        c.full = rectOf(o["full"].toObject());
        c.enabled = o["enabled"].toBool();
        c.focus = o["focus"].toBool();
        c.reachable = o["reachable"].toBool();
        c.window = o["window"].toInt();
        out.controls.append(c);
    }
    for (const QJsonValue &v : map["windows"].toArray())
        out.windows.append(v.toObject());
    out.focus = map["focus"].toObject();
    out.ok = true;
    return out;
}

Screen Client::waitFor(const std::function<bool(const Screen &)> &ready, int ms) const
{
    QDeadlineTimer deadline(ms);
    Screen s = screen();
    while (!(s.ok && ready(s)) && !deadline.hasExpired()) {
        QThread::msleep(100);
        s = screen();
    }
    return s;
}

std::optional<Control> Client::waitNamed(const QString &name, int ms) const
{
    // Found, and in the same place on two looks in a row: a screen still laying itself out moves its controls.
    std::optional<QRect> last;
    const Screen s = waitFor([&](const Screen &s) {
        const std::optional<Control> c = s.named(name);
        if (!c) {
            last.reset();
            return false;
        }
        const bool steady = last && *last == c->shown;
        last = c->shown;
        return steady;
    }, ms);
    return s.named(name);
}

std::optional<Control> Client::waitText(const QString &text, int ms) const
{
    return waitFor([&](const Screen &s) { return s.withText(text).has_value(); }, ms).withText(text);
}

bool Client::waitGone(const QString &text, int ms) const
{
    return !waitFor([&](const Screen &s) { return !s.withText(text).has_value(); }, ms).withText(text).has_value();
}

bool Client::waitActive(int ms) const
{
    const auto active = [](const Screen &s) {
        for (const QJsonObject &w : s.windows)
            if (w["class"].toString() == QLatin1String("host::NativeWindow") && w["active"].toBool())
                return true;
        return false;
    };
    return active(waitFor(active, ms));
}

bool Client::clickNamed(const QString &name, int ms)
{
    const std::optional<Control> c = waitNamed(name, ms);
    if (!c)
        return false;
    m_desktop.click(c->center());
    return true;
}

bool Client::clickText(const QString &text, int ms)
{
    // A control that reads exactly the text wins over one that merely holds it ("Sair" and "Sair da live?").
    // Like clickNamed, it waits for the control to stay in place on two looks in a row: a row still laying
    // itself out would take the click where a neighbour stood a moment ago.
    std::optional<Control> c;
    std::optional<QRect> last;
    waitFor([&](const Screen &s) {
        c = firstOf(s.controls, [&](const Control &k) { return k.text == text && k.reachable; });
        if (c) {
            const bool steady = last && *last == c->shown;
            last = c->shown;
            return steady;
        }
        last.reset();
        c = s.withText(text);
        return false;
    }, 1500);
    if (!c)
        c = waitText(text, ms);
    if (!c)
        return false;
    m_desktop.click(c->center());
    return true;
}

} // namespace e2e
