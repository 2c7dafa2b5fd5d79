/*
 * Keeps screen factories in function-local statics, which are built on first use, so a define call
 * made while other files' globals are still being initialised finds its table ready. make and
 * makeLive return null when no factory was stored.
 */
#include "Routes.h"

#include <QHash>

namespace {

QHash<Route, std::function<QWidget *()>> &routes()
{
    static QHash<Route, std::function<QWidget *()>> table;
    return table;
}

std::function<QWidget *(const QString &)> &liveRoute()
{
    static std::function<QWidget *(const QString &)> make;
    return make;
}

} // namespace

void Routes::define(Route route, std::function<QWidget *()> make) { routes().insert(route, std::move(make)); }

QWidget *Routes::make(Route route)
{
    const auto make = routes().value(route);
    return make ? make() : nullptr;
}

void Routes::defineLive(std::function<QWidget *(const QString &liveId)> make) { liveRoute() = std::move(make); }

QWidget *Routes::makeLive(const QString &liveId) { return liveRoute() ? liveRoute()(liveId) : nullptr; }
