#pragma once
// The members' club: the member map of a user record, its level tiers and colours,
// and the club name of the live that is open.
#include <QColor>
#include <QJsonObject>
#include <QLinearGradient>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class Member
{
public:
    // A copy of the record's "member" map; none unless it is a map.
    static std::optional<QJsonObject> memberOf(const QJsonObject &user);

    // The member's level (1 when absent or not a number) and lit flag (lit unless exactly false).
    static qint64 levelOf(const QJsonObject &member);
    static bool litOf(const QJsonObject &member);
};

class MemberLevel
{
public:
    using Pair = std::pair<QColor, QColor>;

    static int tierOf(qint64 level);
    static Pair colorsOf(qint64 level);
    // In object coordinates (0..1 of the badge box).
    static QLinearGradient gradientOf(qint64 level, bool lit);
};

// The club name of the open live, one value for the whole process. Badges that follow the
// current name listen to changed().
class LiveClub : public QObject
{
    Q_OBJECT
public:
    static LiveClub &instance();

    static std::optional<QString> name() { return instance().m_name; }
    static void setName(const std::optional<QString> &name);

signals:
    void changed();

private:
    LiveClub() = default;
    std::optional<QString> m_name;
};
