#pragma once
// A screen's moderation actions, built once by the room or the studio and handed to the viewers sheet,
// the moderation menu and the mini profile. The service decides who may do what; these only ask.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

struct LiveModeration
{
    std::function<QCoro::Task<void>(QJsonObject user, bool muted)> mute;
    // Asks, then removes the member from the live; true when removed.
    std::function<QCoro::Task<bool>(QJsonObject user)> kick;
    // The safety sheet for the member and this live; true when blocked.
    std::function<QCoro::Task<bool>(QJsonObject user)> report;
    std::function<bool(const QJsonObject &user)> isMuted;
    // Only the streamer's holder has these two.
    std::function<bool(const QJsonObject &user)> isMod;
    std::function<QCoro::Task<void>(QJsonObject user, bool on)> setMod;

    bool modOf(const QJsonObject &user) const { return isMod && isMod(user); }
    bool mutedOf(const QJsonObject &user) const { return isMuted && isMuted(user); }
};

namespace LiveParts {
// The menu of one member: moderator (with setMod), mute, kick, block or report. True when the member
// should leave lists of viewers (removed, or blocked).
QCoro::Task<bool> moderationMenu(QWidget *context, LiveModeration moderation, QJsonObject user);
// Small adapters for holders: an answer ready at once, and a call whose result nobody reads.
QCoro::Task<bool> ready(bool value);
QCoro::Task<void> nothing();
QCoro::Task<void> awaitDropping(QCoro::Task<std::optional<bool>> task);
} // namespace LiveParts
