/*
 * Carries out the shared fixture of the walks: it brings up a desktop, the service and the client
 * in that order, and takes them down in reverse. Input goes out through the desktop, while results
 * are read from the client's screen or from the service's own logs. The artifact folder, the
 * picture counter and the port outlive the single steps: pictures of both clients are numbered in
 * one sequence, and a restart needs the first port again. Helpers that act on a program take the
 * client as an argument where a second one may be meant; typeOver works on the first alone.
 */
#include "Walk.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// Works only while a test runs, since there is no current test info otherwise. The suite name is
// left out, so tests of different suites that share a name would share a folder.
QString walkName()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->name());
}

} // namespace

void Walk::SetUp()
{
    m_artifacts = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/e2e/") + walkName();
    // Emptied first, or a shorter run would leave higher-numbered pictures of an earlier run among
    // its own.
    QDir(m_artifacts).removeRecursively();
    QDir().mkpath(m_artifacts);
    ASSERT_TRUE(desktop.start(m_artifacts)) << qPrintable(desktop.error());
    // The demo activity (chat lines, gifts) runs as it does for a member trying the client.
    ASSERT_TRUE(service.start({"--demo"})) << "the stand-in does not start";
    m_port = service.port();
    client = std::make_unique<Client>(desktop, m_artifacts);
    ASSERT_TRUE(client->start(service.baseUrl())) << "the program does not start";
}

void Walk::TearDown()
{
    // TearDown also runs when SetUp failed, and then the client may not exist yet.
    if (client && HasFailure()) {
        shot("failed");
        // What the program showed at the failure, for reading beside the picture.
        QFile map(m_artifacts + "/failed-map.txt");
        if (map.open(QIODevice::WriteOnly | QIODevice::Text)) {
            const Screen s = client->screen();
            QTextStream out(&map);
            out << "focus: " << s.focus["class"].toString() << " " << s.focus["name"].toString() << "\n";
            for (const Control &c : s.controls)
                out << c.cls << " '" << c.name << "' " << c.shown.x() << "," << c.shown.y() << " " << c.shown.width()
                    << "x" << c.shown.height() << (c.reachable ? "" : " covered") << (c.enabled ? "" : " disabled")
                    << " " << c.text.left(60).replace('\n', ' ') << "\n";
        }
    }
    client.reset();
    service.stop();
    desktop.stop();
}

std::unique_ptr<Client> Walk::secondClient(const QString &label)
{
    // The label becomes a subfolder, which keeps the two clients' files apart.
    auto c = std::make_unique<Client>(desktop, m_artifacts + "/" + label);
    if (!c->start(service.baseUrl()))
        return nullptr;
    return c;
}

QImage Walk::shot(const QString &step)
{
    desktop.sync();
    const QImage img = desktop.screenshot();
    img.save(QStringLiteral("%1/%2-%3.png").arg(m_artifacts).arg(++m_shot, 2, 10, QLatin1Char('0')).arg(step));
    return img;
}

void Walk::typeInto(const Control &field, const QString &text) { e2e::typeInto(desktop, field, text); }

bool Walk::clickChatField(Client &c)
{
    // The text field inside the input bar, once it takes text: it is disabled while the member is silenced.
    const auto field = [](const Screen &s) -> std::optional<Control> {
        const std::optional<Control> input = s.named("chatInput");
        if (!input)
            return std::nullopt;
        for (const Control &k : s.ofClass("QLineEdit"))
            if (input->shown.contains(k.center()) && k.enabled)
                return k;
        return std::nullopt;
    };
    // The same search runs again on the screen that ended the wait, so the click uses the position
    // from that very reading; after a timeout it finds nothing.
    const std::optional<Control> at = field(c.waitFor([&](const Screen &s) { return field(s).has_value(); }, 40000));
    if (!at)
        return false;
    desktop.click(at->center());
    return true;
}

void Walk::say(Client &c, const QString &text)
{
    // A failure here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(clickChatField(c)) << "no chat field that takes text";
    desktop.type(text);
    desktop.key("Return");
}

bool Walk::signIn(Client &c, const QString &login, const QString &password)
{
    return e2e::signIn(desktop, c, login, password);
}

QJsonArray Walk::requests(const QString &method, const QString &path)
{
    QJsonArray out;
    for (const QJsonValue &v : service.log()) {
        const QJsonObject r = v.toObject();
        // Paths match whole: "/live" does not count "/live/7/end".
        if ((method.isEmpty() || r["method"].toString() == method) && (path.isEmpty() || r["path"].toString() == path))
            out.append(r);
    }
    return out;
}

QJsonObject Walk::requestBody(const QJsonValue &request)
{
    return QJsonDocument::fromJson(request["body"].toString().toUtf8()).object();
}

void Walk::typeOver(const QString &field, const QString &text)
{
    const auto f = client->waitNamed(field, 10000);
    ASSERT_TRUE(f) << field.toStdString();
    desktop.click(f->center());
    desktop.key("ctrl+a");
    desktop.type(text);
}

QJsonArray Walk::realtimeEvents(const QString &event)
{
    QJsonArray out;
    for (const QJsonValue &v : service.control("GET", "realtime/log").toArray()) {
        const QJsonObject e = v.toObject();
        if (e["type"].toString() == QLatin1String("event") && e["event"].toString() == event)
            out.append(e);
    }
    return out;
}

void Walk::stopService() { service.stop(); }

bool Walk::restartService()
{
    service.stop();
    // The same port: the program keeps its endpoint, as it would when the real service comes back.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Up to 20 tries, pausing 250 ms after each failed one. A start on another port counts as
        // failed.
        if (service.start({"--demo", "--port", QString::number(m_port)}) && service.port() == m_port)
            return true;
        QThread::msleep(250);
    }
    return false;
}

} // namespace e2e
