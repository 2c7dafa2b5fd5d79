#include "Routes.h"

#include <QHash>

namespace {

QHash<Route, std::function<QWidget *()>> &routes()
{
    static QHash<Route, std::function<QWidget *()>> table;
    return table;
}

} // namespace

void Routes::define(Route route, std::function<QWidget *()> make) { routes().insert(route, std::move(make)); }

QWidget *Routes::make(Route route)
{
    const auto make = routes().value(route);
    return make ? make() : nullptr;
}
