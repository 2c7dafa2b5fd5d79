#pragma once
// The stand-in service as a test fixture: one Node.js process per test binary on a free loopback port,
// scripted through its control API.
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

class StandIn
{
public:
    // The binary's shared instance, started on first use with --control and stopped at exit.
    static StandIn &shared();

    StandIn();
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    bool start(const QStringList &extraArgs = {});
    void stop();
    bool running() const;

    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QUrl url(const QString &path) const;

    // Queues a scripted reply: {method, path, status, json | body | bodyBase64, headers, delayMs, drop, times}.
    void script(const QJsonObject &reply);
    // Shorthands for the common cases.
    void scriptJson(const QString &method, const QString &path, int status, const QJsonValue &json, int delayMs = 0);
    void scriptRaw(const QString &method, const QString &path, int status, const QByteArray &body, int delayMs = 0);
    // A binary body, sent byte for byte.
    void scriptBytes(const QString &method, const QString &path, int status, const QByteArray &body);
    // Closes the connection without a reply, `times` requests in a row.
    void scriptDrop(const QString &method, const QString &path, int times = 1);

    void reset();                   // scripts, log and state back to the seed
    QJsonArray log();               // every request received: {method, path, url, query, headers, body, size}
    QJsonArray log(const QString &path); // only those of one path
    void clearLog();

    // Any control call of a module: POST/GET /__control/<path> with a JSON body; returns the JSON reply.
    QJsonValue control(const QByteArray &verb, const QString &path, const QJsonValue &body = {});
    // A call of the service itself (path from the root) as the member whose token is given; the JSON reply.
    QJsonValue call(const QByteArray &verb, const QString &path, const QJsonValue &body = {}, const QByteArray &token = {});

private:
    std::unique_ptr<QProcess> m_proc;
    std::unique_ptr<QNetworkAccessManager> m_net;
    int m_port = 0;
};
