#include "activity/Splash.h"

#include "util/Api.h"
#include "util/Json.h"
#include "util/Session.h"

QCoro::Task<std::optional<QJsonObject>> SplashFlow::version()
{
    try {
        co_return Json::map(co_await Api::get(QStringLiteral("/version/windows")));
    } catch (...) {
    }
    co_return std::nullopt;
}

bool SplashFlow::forced(const std::optional<QJsonObject> &version, const QString &build)
{
    if (!version)
        return false;
    bool ok = false;
    const qint64 current = build.toLongLong(&ok);
    if (!ok || current <= 0)
        return false;
    const auto minimum = Json::integer(version->value(QStringLiteral("minimumBuild")));
    return minimum && current < *minimum;
}

QCoro::Task<SplashNext::Kind> SplashFlow::openApp()
{
    bool restored = false;
    bool failed = false;
    try {
        restored = co_await Session::restore();
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return restored ? SplashNext::Home : SplashNext::Login;
    if (Api::securityToken && Session::instance().user)
        co_return SplashNext::Home;
    // The login screen must not run with the token of a session that did not come back; the stored
    // copy stays for the next start (only a rejection removes it).
    Api::securityToken.reset();
    Session::instance().user.reset();
    co_return SplashNext::Login;
}

QCoro::Task<SplashNext> SplashFlow::run(std::function<QCoro::Task<void>()> optionalUpdate)
{
    const std::optional<QJsonObject> v = co_await version();
    if (forced(v, Api::build)) {
        SplashNext next;
        next.kind = SplashNext::UpdateRequired;
        next.storeUrl = Json::str(*v, QStringLiteral("storeUrl"));
        next.whatsNew = Json::str(*v, QStringLiteral("whatsNew"));
        co_return next;
    }
    if (optionalUpdate) {
        try {
            co_await optionalUpdate();
        } catch (...) {
        }
    }
    SplashNext next;
    next.kind = co_await openApp();
    co_return next;
}

namespace UpdateTarget {

QUrl publicSite()
{
    return QUrl(QStringLiteral(ZOMLY_PUBLIC_SITE));
}

QUrl of(const QString &storeUrl)
{
    const QUrl url(storeUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty())
        return url;
    return publicSite();
}

} // namespace UpdateTarget
