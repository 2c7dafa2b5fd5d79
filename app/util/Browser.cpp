#include "util/Browser.h"

#include <QDesktopServices>

bool Browser::allowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool Browser::open(const QUrl &url)
{
    if (!allowed(url))
        return false;
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}
