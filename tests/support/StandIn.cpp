/*
 * Runs a Node.js server as a child process, learns its port from the first line it prints, and
 * talks to it over HTTP as if the calls were synchronous. The scripting, reset and log methods go
 * through control(), which goes through call(), so start() must have succeeded first. The process
 * and the port together decide running(); stop() clears both, while the network manager lives on
 * across restarts.
 */
#include "StandIn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

StandIn &StandIn::shared()
{
    // After a failed start running() stays false, so the next call tries again.
    static StandIn instance;
    if (!instance.running())
        instance.start();
    return instance;
}

StandIn::StandIn() : m_net(std::make_unique<QNetworkAccessManager>()) {}

StandIn::~StandIn() { stop(); }

bool StandIn::start(const QStringList &extraArgs)
{
    // Ends an earlier process first, so a second start() never leaves two servers behind.
    stop();
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::SeparateChannels);
    m_proc->setReadChannel(QProcess::StandardOutput);
    // Service logs go to our stderr so a failing test shows them.
    m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port, which is why the server has to announce it.
    QStringList args{QStringLiteral(ZOMLY_SOURCE_DIR "/service/src/server.js"), "--port", "0", "--control", "--quiet"};
    args += extraArgs;
    m_proc->start("node", args);
    // Generous bounds: on a loaded machine (a CI runner with every test binary starting its own) Node
    // takes seconds to load the media server.
    if (!m_proc->waitForStarted(30000))
        return false;
    // The line may arrive in pieces. The bound holds for each wait, not for the sum. After a
    // failure here m_proc stays set with port 0, until stop() or the next start() ends it.
    QByteArray line;
    while (!line.contains('\n')) {
        if (!m_proc->waitForReadyRead(90000))
            return false;
        line += m_proc->readAll();
    }
    const QByteArray first = line.left(line.indexOf('\n')).trimmed();
    if (!first.startsWith("LISTENING "))
        return false;
    // "LISTENING " is 10 characters long, so "LISTENING 40123" gives 40123. Text that is no number
    // gives 0, which counts as a failure.
    m_port = first.mid(10).toInt();
    return m_port > 0;
}

void StandIn::stop()
{
    if (!m_proc)
        return;
    // The server sees the end of its input and has 2 s to finish before it is killed.
    m_proc->closeWriteChannel();
    if (!m_proc->waitForFinished(2000)) {
        m_proc->kill();
        m_proc->waitForFinished(2000);
    }
    m_proc.reset();
    m_port = 0;
}

// The process already runs before its port is known, hence the check of both.
bool StandIn::running() const { return m_proc && m_proc->state() == QProcess::Running && m_port > 0; }

QString StandIn::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

QUrl StandIn::url(const QString &path) const { return QUrl(baseUrl() + path); }

QJsonValue StandIn::control(const QByteArray &verb, const QString &path, const QJsonValue &body)
{
    return call(verb, "/__control/" + path, body);
}

// The path needs its leading slash. The HTTP status is not reported, and a body that is neither
// object nor array is sent as empty.
QJsonValue StandIn::call(const QByteArray &verb, const QString &path, const QJsonValue &body, const QByteArray &token)
{
    QNetworkRequest req(url(path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        req.setRawHeader("security-token", token);
    QByteArray data;
    if (body.isObject())
        data = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        data = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = m_net->sendCustomRequest(req, verb, data);
    // The nested loop lets the request progress, but the test's own timers and events run
    // meanwhile too.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the loop as its context the timer dies with it. After 10 s without an end, whatever has
    // arrived is parsed; incomplete JSON gives null.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray out = reply->readAll();
    reply->deleteLater();
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return {};
}

void StandIn::script(const QJsonObject &reply) { control("POST", "script", reply); }

void StandIn::scriptJson(const QString &method, const QString &path, int status, const QJsonValue &json, int delayMs)
{
    script({{"method", method}, {"path", path}, {"status", status}, {"json", json}, {"delayMs", delayMs}});
}

// The body travels as text inside JSON, so it must be valid UTF-8; scriptBytes avoids this with
// Base64.
void StandIn::scriptRaw(const QString &method, const QString &path, int status, const QByteArray &body, int delayMs)
{
    script({{"method", method}, {"path", path}, {"status", status}, {"body", QString::fromUtf8(body)}, {"delayMs", delayMs}});
}

void StandIn::scriptBytes(const QString &method, const QString &path, int status, const QByteArray &body)
{
    script({{"method", method}, {"path", path}, {"status", status}, {"bodyBase64", QString::fromLatin1(body.toBase64())}});
}

void StandIn::scriptDrop(const QString &method, const QString &path, int times)
{
    script({{"method", method}, {"path", path}, {"drop", true}, {"times", times}});
}

void StandIn::reset() { control("POST", "reset"); }

// A failed call also gives an empty list.
QJsonArray StandIn::log() { return control("GET", "log").toArray(); }

QJsonArray StandIn::log(const QString &path)
{
    QJsonArray out;
    for (const QJsonValue &v : log())
        if (v.toObject().value("path").toString() == path)
            out.append(v);
    return out;
}

void StandIn::clearLog() { control("DELETE", "log"); }
