/*
 * Answers two calls from the host's menu, opening the About dialog or a manual update check, and
 * sends the translated menu texts back over the same channel. A call goes through answer(), which
 * takes the current screen from the navigator and awaits the matching coroutine; About can lead on
 * into the check. The dialogs are reached through the functions in DesktopUpdate::screens, which
 * are tested before use because they may be unset. g_checking keeps a second check from starting
 * while one is running.
 */
#include "util/DesktopMenu.h"

#include "util/DesktopUpdate.h"
#include "util/I18n.h"
#include "util/WidgetRef.h"

#include <engine/AppBinding.h>
#include <engine/MethodChannel.h>

#include <QJsonObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace {

DesktopMenu::Navigator g_navigator;
bool g_checking = false;
// Never destroyed at exit: the messenger it uses may be gone by then.
engine::MethodChannel *g_channel = nullptr;

bool shown(const WidgetRef &w) { return w.visible(); }

// Both parameters are taken by value because the coroutine outlives the handler call that started
// it. An unknown method, a missing screen or an exception from either dialog still ends in
// success(), which is sent once the dialogs are done.
QCoro::Task<void> answer(QString method, std::shared_ptr<engine::MethodResult> result)
{
    QWidget *screen = g_navigator ? g_navigator() : nullptr;
    WidgetRef context(screen);
    if (context) {
        try {
            if (method == QLatin1String("about"))
                co_await DesktopMenu::showAbout(context);
            else if (method == QLatin1String("checkUpdates") && shown(context))
                co_await DesktopMenu::checkUpdates(context);
        } catch (...) {
        }
    }
    result->success();
}

} // namespace

void DesktopMenu::init(Navigator navigator)
{
    g_navigator = std::move(navigator);
    // A repeated init() drops the old channel first. The pointer stays null when there is no
    // messenger, and labels() then sends nothing.
    delete g_channel;
    g_channel = nullptr;
    if (engine::BinaryMessenger *messenger = engine::AppBinding::messenger()) {
        g_channel = new engine::MethodChannel(messenger, "zomly/menu");
        g_channel->setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            answer(QString::fromStdString(call.method), std::shared_ptr<engine::MethodResult>(std::move(r)));
        });
    }
    labels();
    // The signal is connected once however often init() runs, or each language change would send
    // the labels several times.
    static bool listening = false;
    if (!listening) {
        listening = true;
        QObject::connect(&I18n::instance(), &I18n::changed, &I18n::instance(), [] { labels(); });
    }
}

void DesktopMenu::labels()
{
    if (!g_channel)
        return;
    g_channel->invokeMethod("labels", engine::EncodableMap{
                                          {"help", I18n::t(QStringLiteral("Ajuda")).toStdString()},
                                          {"about", I18n::t(QStringLiteral("Sobre o Zomly")).toStdString()},
                                          {"check", I18n::t(QStringLiteral("Verificar se há atualizações...")).toStdString()},
                                      });
}

bool DesktopMenu::checking()
{
    return g_checking;
}

QCoro::Task<void> DesktopMenu::showAbout(QWidget *context)
{
    WidgetRef ctx(context);
    const DesktopUpdate::Version version = DesktopUpdate::running();
    if (!shown(ctx) || !DesktopUpdate::screens.about)
        co_return;
    auto task = DesktopUpdate::screens.about(ctx, version);
    const bool wantsCheck = co_await std::move(task);
    // The screen may have gone while the dialog was open, so it is tested again.
    if (wantsCheck && shown(ctx))
        co_await checkUpdates(ctx);
}

QCoro::Task<void> DesktopMenu::checkUpdates(QWidget *context)
{
    if (DesktopUpdate::fromStore()) {
        co_await DesktopUpdate::openStore();
        co_return;
    }
    // Nothing suspends between this test and setting the flag, so two quick clicks cannot both get
    // through.
    if (g_checking || DesktopUpdate::dialogShown())
        co_return;
    g_checking = true;
    WidgetRef ctx(context);
    const DesktopUpdate::Screens &screens = DesktopUpdate::screens;
    std::function<void()> closeProgress = screens.progress && shown(ctx) ? screens.progress(ctx) : nullptr;

    const DesktopUpdate::Version version = DesktopUpdate::running();
    std::optional<QJsonObject> result;
    QString error;
    try {
        // Errors are asked for here because without them a failed check and an up-to-date program
        // would both come back as no result.
        auto task = DesktopUpdate::check(true);
        result = co_await std::move(task);
    } catch (...) {
        error = I18n::t(QStringLiteral("Não foi possível verificar agora. Confira a conexão e tente de novo."));
    }
    // Only the progress dialog itself, never whatever the member has on top by now.
    if (closeProgress)
        closeProgress();
    // Cleared before the returns below, so a screen closed during the check does not block the
    // next one.
    g_checking = false;

    if (!shown(ctx))
        co_return;
    if (result) {
        auto offer = DesktopUpdate::show(ctx, *result);
        co_await std::move(offer);
        co_return;
    }
    if (!DesktopUpdate::screens.result)
        co_return;
    // With no result, an empty error means there is nothing newer to offer, and the message names
    // the running version.
    const QString title = error.isEmpty() ? I18n::t(QStringLiteral("Você está em dia"))
                                          : I18n::t(QStringLiteral("Verificar se há atualizações"));
    const QString message =
        error.isEmpty() ? I18n::t(QStringLiteral("O Zomly já está na versão mais recente ({0})."), {version.version}) : error;
    auto task = DesktopUpdate::screens.result(ctx, title, message);
    co_await std::move(task);
}
