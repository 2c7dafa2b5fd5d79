#include "util/VideoCache.h"

#include "util/Prefs.h"

#include <QDir>

std::optional<QString> cacheFolder(const QString &name)
{
    const QString base = Paths::cache();
    if (base.isEmpty())
        return std::nullopt;
    const QString path = base + u'/' + name;
    if (!QDir().mkpath(path))
        return std::nullopt;
    return path;
}

QCoro::Task<std::optional<QString>> VideoCache::folder()
{
    static std::optional<QString> found;
    if (!found)
        found = cacheFolder(QStringLiteral("zomly-videos"));
    co_return std::optional<QString>(found); // a copy: returning the static itself moves it out
}
