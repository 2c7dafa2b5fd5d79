/*
 * Gathers links from the command line and from later starts of the program. `claim` first tries to
 * send its links to a running instance; if none answers, it opens the server itself and passes the
 * links to `deliver`, where lines read from connections arrive too. `deliver` emits a link when
 * someone is connected to the signal and queues it otherwise.
 */
#include "deeplink/DeepLinks.h"

#include <QDir>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStandardPaths>
#include <utility>

namespace deeplink {

namespace {

// What one connection may send; more is a misbehaving peer, not a link.
constexpr qint64 kMaxMessage = 64 * 1024;

} // namespace

DeepLinks &DeepLinks::instance()
{
    static DeepLinks *self = new DeepLinks;
    return *self;
}

DeepLinks::DeepLinks(QObject *parent)
    : QObject(parent)
{
}

DeepLinks::~DeepLinks()
{
    stop();
}

QList<QUrl> DeepLinks::linksIn(const QStringList &arguments)
{
    // At least two characters must stand before the colon: `mailto:a` matches, while `C:/docs` and
    // `--flag` do not.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QList<QUrl> links;
    for (const QString &arg : arguments) {
        if (!scheme.match(arg).hasMatch())
            continue;
        const QUrl url(arg, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            links << url;
    }
    return links;
}

QString DeepLinks::defaultName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("zomly-links"));
}

// Blocks without an event loop. The connect, write and disconnect waits each get the full
// `timeoutMs`, so the call can take about three times as long. An empty list still returns true on
// a connection, which lets `claim` use it as a probe.
bool DeepLinks::send(const QList<QUrl> &links, const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    // An encoded URL holds no raw newline, so the newline can end each link.
    for (const QUrl &link : links)
        message += link.toEncoded() + '\n';
    if (!message.isEmpty()) {
        socket.write(message);
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool DeepLinks::claim(const QStringList &arguments, const QString &name)
{
    const QList<QUrl> links = linksIn(arguments);
    // Runs even without links, so a plain second start also gets false.
    if (send(links, name, 1000))
        return false;

    stop();
    m_server = new QLocalServer(this);
    // Only this user may hand links to the running client.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &DeepLinks::onConnection);
    if (!m_server->listen(name)) {
        // Nobody answered above, so a socket file left by a crashed run is stale.
        QLocalServer::removeServer(name);
        m_server->listen(name);
    }
    for (const QUrl &link : links)
        deliver(link);
    return true;
}

void DeepLinks::stop()
{
    // Deleting the server clears the guarded pointer, so repeated calls do nothing.
    if (m_server) {
        m_server->close();
        delete m_server;
    }
}

QList<QUrl> DeepLinks::takePending()
{
    return std::exchange(m_pending, {});
}

// Connecting to `received` does not replay the queue: a subscriber must also call `takePending`,
// which empties it.
void DeepLinks::deliver(const QUrl &link)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&DeepLinks::received)))
        emit received(link);
    else
        m_pending << link;
}

void DeepLinks::onConnection()
{
    while (QLocalSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Takes every complete line; an unfinished one stays buffered until more data comes.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxMessage).trimmed();
                if (line.isEmpty())
                    continue;
                const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
                if (url.isValid() && !url.scheme().isEmpty())
                    deliver(url);
            }
            // Only an unfinished line is left here, so the limit applies to that rest and not to
            // the connection's total.
            if (socket->bytesAvailable() > kMaxMessage)
                socket->abort();
        });
    }
}

} // namespace deeplink
