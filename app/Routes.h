#pragma once
// The screens that others open by name: screens that lead to each other (sign-in, home, sign-out) need
// not include each other. Each screen defines its own route when the program loads.
#include <functional>

class QString;
class QWidget;

enum class Route { home, login };

namespace Routes {

void define(Route route, std::function<QWidget *()> make);
// A new screen of that route; null when no screen defined it.
QWidget *make(Route route);

// The page that watches one live, by its id: the live screens open other lives through it.
void defineLive(std::function<QWidget *(const QString &liveId)> make);
QWidget *makeLive(const QString &liveId);

} // namespace Routes
