#pragma once
// Incoming deep links. The first start of the program owns a local socket in the user's runtime
// directory; a later start with a link hands the link to it and exits instead of opening a window.
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace deeplink {

class DeepLinks : public QObject
{
    Q_OBJECT
public:
    static DeepLinks &instance();

    // The links among the program's arguments (anything that parses as a URL with a scheme of two or
    // more letters, so option flags and local paths are not taken for links).
    static QList<QUrl> linksIn(const QStringList &arguments);

    // The socket name: per user, inside XDG_RUNTIME_DIR when the session has one.
    static QString defaultName();

    // At start-up. When another instance already listens under name, the links go to it and the answer
    // is false: the caller exits. Otherwise this instance listens, keeps the links for the first
    // subscriber and the answer is true.
    bool claim(const QStringList &arguments, const QString &name = defaultName());

    // Links received so far and not yet taken; a subscriber takes them and then gets `received`.
    QList<QUrl> takePending();

    // Hands links to a running instance; false when none answers.
    static bool send(const QList<QUrl> &links, const QString &name = defaultName(), int timeoutMs = 2000);

    bool listening() const { return m_server && m_server->isListening(); }
    void stop();

    explicit DeepLinks(QObject *parent = nullptr);
    ~DeepLinks() override;

signals:
    void received(const QUrl &link);

private:
    void deliver(const QUrl &link);
    void onConnection();

    QPointer<QLocalServer> m_server;
    QList<QUrl> m_pending;
};

} // namespace deeplink
