#include "webview/HeadlessPage.h"

#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <QLatin1StringView>
#include <QLoggingCategory>

namespace {

// The engine's first start on a machine without a graphics driver (no GPU, offscreen, a virtual display)
// reports its fall-back to software drawing: a dump of its settings and two warnings, once per process.
// A page without a view draws nothing, so they tell nobody anything; every other message passes. Some come
// from the engine's own threads after the first load, so the filter stays for the process.
QtMessageHandler s_previousHandler = nullptr;

bool engineStartNoise(const QMessageLogContext &context, const QString &text)
{
    if (context.category && QLatin1StringView(context.category) == QLatin1StringView("qt.webenginecontext"))
        return true;
    const QString line = text.trimmed();
    return line == QLatin1StringView("No suitable graphics backend found") ||
           line == QLatin1StringView(
                       "WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed.");
}

void quietEngineStart(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (engineStartNoise(context, text))
        return;
    if (s_previousHandler)
        s_previousHandler(type, context, text);
}

} // namespace

class HeadlessPage::Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, QUrl origin) : QWebEnginePage(profile), m_origin(std::move(origin)) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return HeadlessPage::sameOrigin(url, m_origin);
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    QUrl m_origin;
};

HeadlessPage::HeadlessPage(QUrl url, QObject *parent) : QObject(parent), m_url(std::move(url))
{
    // No storage name: off the record. The engine starts with the first profile of the process.
    static const bool quiet = [] {
        s_previousHandler = qInstallMessageHandler(quietEngineStart);
        return true;
    }();
    Q_UNUSED(quiet);
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_page = new Page(m_profile, m_url);
    connect(m_page, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        error.rejectCertificate();
    });
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                m_page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    // loadFinished speaks for the main frame only: a failing embedded frame never reaches it.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        _settle(ok && atOrigin(), ok ? QStringLiteral("origin") : QStringLiteral("load"));
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { _settle(false, QStringLiteral("render")); });
}

HeadlessPage::~HeadlessPage()
{
    // The page goes before its profile.
    delete m_page;
    m_page = nullptr;
}

void HeadlessPage::start()
{
    m_page->load(m_url);
}

bool HeadlessPage::sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool HeadlessPage::atOrigin() const
{
    return m_page && sameOrigin(m_page->url(), m_url);
}

QUrl HeadlessPage::url() const
{
    return m_page ? m_page->url() : QUrl();
}

void HeadlessPage::run(const QString &script, std::function<void(const QVariant &)> done)
{
    m_page->runJavaScript(script, [done = std::move(done)](const QVariant &v) {
        if (done)
            done(v);
    });
}

void HeadlessPage::_settle(bool ok, const QString &why)
{
    if (m_settled)
        return;
    m_settled = true;
    if (ok)
        emit ready();
    else
        emit failed(why);
}
