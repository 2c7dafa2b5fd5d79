#include "Walk.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

QString walkName()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->name());
}

} // namespace

void Walk::SetUp()
{
    m_artifacts = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/e2e/") + walkName();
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

void Walk::typeInto(const Control &field, const QString &text)
{
    desktop.click(field.center());
    desktop.type(text);
}

void Walk::say(Client &c, const QString &text)
{
    const Screen s = c.waitFor([](const Screen &s) { return s.named("chatInput").has_value(); });
    const std::optional<Control> input = s.named("chatInput");
    ASSERT_TRUE(input) << "no chat input";
    // The text field inside the input bar.
    QPoint at = input->center();
    for (const Control &k : s.ofClass("QLineEdit"))
        if (input->shown.contains(k.center()))
            at = k.center();
    desktop.click(at);
    desktop.type(text);
    desktop.key("Return");
}

bool Walk::signIn(Client &c, const QString &login, const QString &password)
{
    const std::optional<Control> field = c.waitNamed("login", 30000);
    if (!field || !c.waitActive())
        return false;
    typeInto(*field, login);
    desktop.key("Tab");
    desktop.type(password);
    desktop.key("Return");
    return c.waitNamed("Home", 30000).has_value();
}

QJsonArray Walk::requests(const QString &method, const QString &path)
{
    QJsonArray out;
    for (const QJsonValue &v : service.log()) {
        const QJsonObject r = v.toObject();
        if ((method.isEmpty() || r["method"].toString() == method) && (path.isEmpty() || r["path"].toString() == path))
            out.append(r);
    }
    return out;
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
        if (service.start({"--demo", "--port", QString::number(m_port)}) && service.port() == m_port)
            return true;
        QThread::msleep(250);
    }
    return false;
}

double changedShare(const QImage &a, const QImage &b, const QRect &box)
{
    const QRect r = box.intersected(a.rect()).intersected(b.rect());
    if (r.isEmpty())
        return 0;
    qint64 changed = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            if (d > 48)
                ++changed;
        }
    }
    return double(changed) / double(((r.width() + 1) / 2) * ((r.height() + 1) / 2));
}

double litShare(const QImage &img, const QRect &box)
{
    const QRect r = box.intersected(img.rect());
    if (r.isEmpty())
        return 0;
    qint64 lit = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (qGray(img.pixel(x, y)) > 40)
                ++lit;
    return double(lit) / double(((r.width() + 1) / 2) * ((r.height() + 1) / 2));
}

} // namespace e2e
