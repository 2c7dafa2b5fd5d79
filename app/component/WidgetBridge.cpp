// What the services of util/ ask of the widgets they are handed (see util/WidgetRef.h).
#include "util/WidgetRef.h"

#include <QWidget>

namespace {

[[maybe_unused]] const bool g_widgetBridge = (WidgetRef::install({
                                                  [](const QWidget *w) { return const_cast<QObject *>(static_cast<const QObject *>(w)); },
                                                  [](const QWidget *w) { return w->isVisible(); },
                                              }),
                                              true);

} // namespace
