#pragma once
// One line of a live's chat: a message, a gift, a level-up, a club line or a room notice.
#include "component/LiveParts/LiveText.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class LiveEvent;
// Lines are shared between a screen's list, its gift queue and its banner, so a merge shows everywhere.
using LiveEventPtr = std::shared_ptr<LiveEvent>;

class LiveEvent
{
public:
    QString id;
    QString type = QStringLiteral("chat");
    QString text;
    bool streamer = false;
    QJsonObject user;
    std::optional<QJsonObject> gift;
    qint64 quantity = 1;
    qint64 lineLevel = 0;
    bool mod = false;
    std::optional<QJsonObject> to;
    bool joined = false;
    qint64 count = 1;
    QDateTime at;
    // Monotonic milliseconds at build time: the gift merge window is measured on this, not on `at`.
    qint64 atMs = 0;

    // Builds a line from a payload; null when the payload is malformed ("user" not a map,
    // "quantity" or "level" not a number).
    static LiveEventPtr from(const QJsonObject &payload);

    // A room notice with a process-wide unique id "system-N".
    static LiveEventPtr system(const QString &text);
    // The payload of such a line, for callers that build the map themselves; takes the next number.
    static QJsonObject systemMap(const QString &text);

    // The clock the merge window reads, in milliseconds; empty restores the monotonic default.
    static void setClock(std::function<qint64()> clock);
    static qint64 nowMs();

    bool sameGiftAs(const LiveEvent &other) const;

    QString userId() const;
    QString toId() const;
    QString toName() const;
    QString nickname() const;
    qint64 coins() const;
    std::optional<QJsonObject> member() const;
    qint64 level() const;
    QString giftName() const;

    bool isGift() const { return type == u"gift"; }
    bool isSystem() const { return type == u"system"; }
    bool isLevelUp() const { return type == u"levelup"; }
    bool isMemberLine() const { return type == u"member"; }
    bool isNotice() const { return isLevelUp() || isMemberLine(); }
};

namespace LiveParts {

inline constexpr int kMaxLines = 300;
inline constexpr qint64 kGiftMergeSeconds = 6;

// Appends the line, or merges an equal gift into the last line (false); keeps the newest 300.
bool addLiveEvent(QList<LiveEventPtr> &lines, const LiveEventPtr &line);

} // namespace LiveParts
