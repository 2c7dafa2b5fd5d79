#pragma once
// The screens that others open by name: screens that lead to each other (sign-in, home, sign-out) need
// not include each other. Each screen defines its own route when the program loads.
#include <functional>

class QWidget;

enum class Route { home, login };

namespace Routes {

void define(Route route, std::function<QWidget *()> make);
// A new screen of that route; null when no screen defined it.
QWidget *make(Route route);

} // namespace Routes
