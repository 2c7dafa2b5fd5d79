#pragma once
// One web page without a view, in an off-the-record profile (no cache, cookies or storage). It stays on the
// origin it was opened on: other origins, new windows, permissions and bad certificates are refused, and
// the page's console goes nowhere (a page could echo what it was given).
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWebEngineProfile;

class HeadlessPage : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessPage(QUrl url, QObject *parent = nullptr);
    ~HeadlessPage() override;

    // Loads the address; ready() or failed() follows, once.
    void start();
    // The page's address has exactly the origin (scheme, host, port) it was opened on.
    bool atOrigin() const;
    QUrl url() const;
    // Runs a script in the page; done gets its value (an empty variant when it gave none).
    void run(const QString &script, std::function<void(const QVariant &)> done);
    static bool sameOrigin(const QUrl &a, const QUrl &b);

signals:
    void ready();
    void failed(const QString &why);

private:
    class Page;
    void _settle(bool ok, const QString &why);
    QUrl m_url;
    QWebEngineProfile *m_profile = nullptr;
    Page *m_page = nullptr;
    bool m_settled = false;
};
