#include "util/VideoCache.h"

#include "util/Prefs.h"

#include <QDir>

QCoro::Task<std::optional<QString>> VideoCache::folder()
{
    static std::optional<QString> found;
    if (found)
        co_return std::optional<QString>(found); // a copy: returning the static itself moves it out
    const QString base = Paths::cache();
    if (base.isEmpty())
        co_return std::nullopt;
    const QString path = base + QStringLiteral("/zomly-videos");
    if (!QDir().mkpath(path))
        co_return std::nullopt;
    found = path;
    co_return std::optional<QString>(found); // a copy: returning the static itself moves it out
}
