#pragma once
// A member's mini profile over a live screen, and the moderation callbacks it may offer.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

struct LiveModeration
{
    std::function<void(const QJsonObject &user, bool muted)> mute;
    std::function<void(const QJsonObject &user)> kick;
    std::function<void(const QJsonObject &user)> report;
    std::function<bool(const QJsonObject &user)> isMuted;
    std::function<bool(const QJsonObject &user)> isMod;
    std::function<void(const QJsonObject &user, bool on)> setMod;
};

class MiniProfile
{
public:
    // Opens nothing and answers false without a "username".
    static QCoro::Task<bool> open(QWidget *context, QString liveId, QJsonObject user,
                                  std::optional<LiveModeration> moderation = std::nullopt,
                                  std::function<void(bool following)> onFollow = {},
                                  std::function<void(const QString &username)> onMention = {},
                                  std::function<void()> onWatch = {});
    // The rows the sheet offers for that user (tests read them).
    static QList<struct MenuRow> rowsFor(const QJsonObject &user, const std::optional<LiveModeration> &moderation,
                                         bool canFollow, bool canMention, bool canWatch);
};
