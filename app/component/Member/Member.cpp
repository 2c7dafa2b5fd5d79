/*
 * Reads club membership from user records, maps levels to colours and holds the open live's club
 * name. gradientOf picks its colours through colorsOf and tierOf, while LiveClub::setName signals
 * listeners.
 */
#include "component/Member/Member.h"

#include "component/Level/Level.h"
#include "util/Json.h"

#include <algorithm>

std::optional<QJsonObject> Member::memberOf(const QJsonObject &user)
{
    return Json::map(user.value(u"member"));
}

qint64 Member::levelOf(const QJsonObject &member)
{
    return Json::integer(member, u"level", 1);
}

bool Member::litOf(const QJsonObject &member)
{
    const QJsonValue v = member.value(u"lit");
    // Only a real false turns it off; a missing value, null or 0 still counts as lit.
    return !(v.isBool() && !v.toBool());
}

int MemberLevel::tierOf(qint64 level)
{
    // Levels 1 to 9 give 0, 10 to 19 give 1, and 50 or more give 5, so the result always indexes
    // the six pairs in colorsOf.
    return static_cast<int>(std::clamp<qint64>(level, 1, 50) / 10);
}

MemberLevel::Pair MemberLevel::colorsOf(qint64 level)
{
    static const Pair pairs[] = {
        {QColor(0xFF8FC8), QColor(0xFF4FA3)}, {QColor(0xB98BFF), QColor(0x7A45F0)},
        {QColor(0x5FD0FF), QColor(0x2A7BEA)}, {QColor(0x3BE8B0), QColor(0x13A375)},
        {QColor(0xFFB25C), QColor(0xFF6A1F)}, {QColor(0xFFE3A3), QColor(0xFF2E93)},
    };
    return pairs[tierOf(level)];
}

QLinearGradient MemberLevel::gradientOf(qint64 level, bool lit)
{
    if (lit)
        return level >= 50 ? LevelGradient::sweep() : LevelGradient::diagonal(colorsOf(level));
    QLinearGradient g;
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setStart(0, 0.5);
    g.setFinalStop(1, 0.5);
    g.setColorAt(0, QColor(0x6E6880));
    g.setColorAt(1, QColor(0x45404F));
    return g;
}

LiveClub &LiveClub::instance()
{
    static LiveClub *self = new LiveClub;
    return *self;
}

void LiveClub::setName(const std::optional<QString> &name)
{
    LiveClub &self = instance();
    if (self.m_name == name)
        return;
    // Stored before the signal, so listeners calling name() read the new value.
    self.m_name = name;
    emit self.changed();
}
