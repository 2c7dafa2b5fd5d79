// The application's entry, run by the engine inside the host's view.
#include "main.h"

#include "AppHooks.h"
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Splash.h"
#include "component/FramePacer.h"
#include "component/GiftFx/GiftFx.h"
#include "util/Detach.h"
#include "util/AppTheme.h"
#include "util/DesktopMenu.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/LiveAudio.h"

#include <deeplink/DeepLinks.h>
#include <deeplink/DesktopEntry.h>
#include <engine/AppBinding.h>
#include <engine/EngineApi.h>

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

GlobalKey<QWidget> screenshotKey;

namespace {

QPointer<ZomlyApp> g_app;

// The root navigator, which stays while its screens come and go (a check may outlast the splash).
QWidget *rootNavigator()
{
    return navigatorKey.currentState();
}

QCoro::Task<void> run(QWidget *view)
{
    try {
        co_await ZomlyEntry::start(view);
    } catch (...) {
    }
}

void quitSoon()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace

ZomlyApp::ZomlyApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZomlyApp"));
    setWindowTitle(QStringLiteral("Zomly"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_root = new RootHost(true);
    screenshotKey.bind(m_root);
    lay->addWidget(m_root);
    m_root->navigator()->push(new Splash);
}

namespace ZomlyEntry {

QCoro::Task<ZomlyApp *> start(QWidget *view)
{
    QPointer<QWidget> host(view);
    co_await LiveAudio::init();
    detach(GiftFx::init());
    // The language and the theme are known before any text or colour is built.
    co_await I18n::init();
    co_await AppTheme::instance().init();
    AppHooks::installActions();
    // Deep links are listened to from here on.
    EmailVerify::init(rootNavigator);
    AppHooks::installPush();
    AppHooks::subscribeChat();
    DesktopMenu::init(rootNavigator);
    auto *app = new ZomlyApp;
    g_app = app;
    if (host) {
        if (host->layout())
            host->layout()->addWidget(app);
        else
            app->setParent(host);
        if (!host->isVisible()) {
            // The host's window appears with the first drawn frame of its view.
            QImage frame(host->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            host->render(&frame);
        }
    }
    co_return app;
}

void registerDesktopEntry()
{
    if (qEnvironmentVariableIsSet("ZOMLY_NO_DESKTOP_ENTRY") || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        return;
    deeplink::DesktopEntry::install(QCoreApplication::applicationFilePath());
}

void bindChannels(ZomlyMessengerRef messenger)
{
    if (messenger)
        engine::AppBinding::initialize(messenger);
    else
        engine::AppBinding::reset();
}

} // namespace ZomlyEntry

extern "C" __attribute__((visibility("default"))) int ZomlyAppMain(const ZomlyAppContext *context)
{
    if (!context || context->struct_size < sizeof(ZomlyAppContext))
        return 1;
    engine::AppBinding::initialize(context);
    QStringList args;
    for (int i = 0; i < context->argc && context->argv; ++i)
        args << QString::fromUtf8(context->argv[i] ? context->argv[i] : "");
    // One client per user: a second start hands its links to the running one and ends without a window.
    // An engine started again in the same process already owns the links.
    deeplink::DeepLinks &links = deeplink::DeepLinks::instance();
    if (!links.listening() && !links.claim(args)) {
        quitSoon();
        return 0;
    }
    ZomlyEntry::registerDesktopEntry();
    FramePacer::install();
    run(static_cast<QWidget *>(context->view));
    return 0;
}
