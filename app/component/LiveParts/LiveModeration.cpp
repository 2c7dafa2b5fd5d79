/*
 * Opens the menu for one member, waits for the pick and runs the matching action from the holder's
 * callbacks. The answer is true just when a kick or a block reports success, so the caller knows
 * to drop the member from its list; mute, mod and a dismissed menu answer false.
 */
#include "component/LiveParts/LiveModeration.h"
#include "component/SafeText.h"

#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/MenuSheet.h"
#include "util/Format.h"

#include <QPointer>

QCoro::Task<bool> LiveParts::moderationMenu(QWidget *context, LiveModeration moderation, QJsonObject user)
{
    // The widget may be destroyed while the menu waits; the guarded pointer then reads null and no
    // action is run.
    QPointer<QWidget> ctx(context);
    const bool muted = moderation.mutedOf(user);
    std::optional<bool> isMod;
    // Without a setMod callback isMod stays empty, which leaves the moderator row out of the menu.
    if (moderation.setMod)
        isMod = moderation.modOf(user);
    const QList<MenuRow> rows = LiveParts::moderationTiles(muted, true, isMod);
    const QString title = SafeText::name(user.value(u"nickname"));
    auto opened = MenuSheet::open(context, title, rows);
    const std::optional<QString> pick = co_await std::move(opened);
    if (!pick || !ctx)
        co_return false;
    if (*pick == u"mute" && moderation.mute) {
        // Flips the state read before the menu opened, the one its row was built from.
        auto t = moderation.mute(user, !muted);
        co_await std::move(t);
        co_return false;
    }
    if (*pick == u"kick" && moderation.kick) {
        auto t = moderation.kick(user);
        const bool removed = co_await std::move(t);
        co_return removed;
    }
    if (*pick == u"block" && moderation.report) {
        auto t = moderation.report(user);
        const bool blocked = co_await std::move(t);
        co_return blocked;
    }
    if (*pick == u"mod" && moderation.setMod) {
        // Asks for the state again, so the flip starts from what holds after the wait.
        auto t = moderation.setMod(user, !moderation.modOf(user));
        co_await std::move(t);
    }
    co_return false;
}

QCoro::Task<bool> LiveParts::ready(bool value)
{
    co_return value;
}

QCoro::Task<void> LiveParts::nothing()
{
    co_return;
}

QCoro::Task<void> LiveParts::awaitDropping(QCoro::Task<std::optional<bool>> task)
{
    co_await std::move(task);
}
