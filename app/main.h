#pragma once
// The root view and the start-up order of the entry.
#include "GlobalKey.h"

#include <engine/EngineApi.h>

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class RootHost;

// The widget that encloses every page (the root host): what a screenshot of the whole client grabs.
extern GlobalKey<QWidget> screenshotKey;

// The root view: the route stack bound to navigatorKey and the notice host bound to messengerKey; its
// first screen is Splash. The root host it holds re-translates and re-themes every screen on a change.
class ZomlyApp : public QWidget
{
    Q_OBJECT
public:
    explicit ZomlyApp(QWidget *parent = nullptr);
    RootHost *root() const { return m_root; }

private:
    RootHost *m_root;
};

namespace ZomlyEntry {

// The services in their order, then ZomlyApp in view (when a view is given). Completes once the root
// view shows; no step reports a failure of its own.
QCoro::Task<ZomlyApp *> start(QWidget *view);

// The program's own desktop entry for "zomly:" links; off for tests and when ZOMLY_NO_DESKTOP_ENTRY is set.
void registerDesktopEntry();

// The application's side of an engine's channels, bound as the entry binds it but without running the
// application: tests bind a viewless engine's with it; null unbinds.
void bindChannels(ZomlyMessengerRef messenger);

} // namespace ZomlyEntry
