/*
 * Reads levels and top lists out of JSON records and derives from a gifter level what the
 * interface shows for it. A level is first reduced to a tier by tierOf(), which picks the colour
 * pair, and the gradients and the name colour build on that pair. rangeOf() and perksOf() go the
 * other way, from a tier back to the levels it spans. There is no state here beyond a constant
 * colour table.
 */
#include "component/Level/Level.h"

#include "util/I18n.h"
#include "util/Json.h"

#include <QJsonArray>
#include <algorithm>

qint64 Level::levelOf(const std::optional<QJsonObject> &user)
{
    if (!user)
        return 0;
    return Json::integer(*user, u"level", 0);
}

void Level::setTop(QList<QJsonObject> &list, const QJsonObject &payload, const std::function<void(qint64)> &onCount)
{
    const auto top = Json::list(payload.value(u"top"));
    if (!top)
        return;
    list.clear();
    // Elements that are not maps become empty maps so the count of entries stays as sent.
    for (const QJsonValue &v : *top)
        list.append(v.toObject());
    // The payload's own count is preferred, as it may differ from the number of entries listed;
    // without one, the list's size is reported.
    const qint64 count = Json::integer(payload, u"count", list.size());
    if (onCount)
        onCount(count);
}

int GifterLevel::tierOf(qint64 level)
{
    // Five levels make a tier: 0 to 4 give 0, 37 gives 7, and 50 or more gives 10. The clamp keeps
    // the result a valid index into the eleven pairs of colorsOf().
    return static_cast<int>(std::clamp<qint64>(level, 0, 50) / 5);
}

QString GifterLevel::rangeOf(int tier)
{
    if (tier >= 10)
        return QStringLiteral("50");
    // Tier 0 starts at 1 instead of 0, so it reads 1–4, while tier 7 reads 35–39. Negative tiers
    // read like tier 0.
    const int low = tier <= 0 ? 1 : 5 * tier;
    return QStringLiteral("%1\u2013%2").arg(low).arg(5 * std::max(tier, 0) + 4);
}

GifterLevel::Pair GifterLevel::colorsOf(qint64 level)
{
    static const Pair pairs[] = {
        {QColor(0x9AA3B5), QColor(0x5E6778)}, {QColor(0x2EE59D), QColor(0x12A36A)},
        {QColor(0x38D6F5), QColor(0x1A8FD1)}, {QColor(0x6B9BFF), QColor(0x3550D9)},
        {QColor(0xA77BFF), QColor(0x6A3BE0)}, {QColor(0xD86BFF), QColor(0x9B2FD6)},
        {QColor(0xFF6FC0), QColor(0xFF2E93)}, {QColor(0xFF7272), QColor(0xFF2D3D)},
        {QColor(0xFFA64D), QColor(0xFF7A1A)}, {QColor(0xFFDD70), QColor(0xFFB020)},
        {QColor(0xFFE3A3), QColor(0xFF2E93)},
    };
    return pairs[tierOf(level)];
}

QLinearGradient LevelGradient::sweep()
{
    QLinearGradient g;
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setStart(0, 0.5);
    g.setFinalStop(1, 0.5);
    const QColor stops[] = {QColor(0xFFC24A), QColor(0xFF7A1A), QColor(0xFF2D3D), QColor(0xFF2E93)};
    // Dividing by 3.0 keeps the positions fractional: 0, 1/3, 2/3 and 1.
    for (int i = 0; i < 4; ++i)
        g.setColorAt(i / 3.0, stops[i]);
    return g;
}

QLinearGradient LevelGradient::diagonal(const std::pair<QColor, QColor> &colors)
{
    QLinearGradient g;
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setStart(0, 0);
    g.setFinalStop(1, 1);
    g.setColorAt(0, colors.first);
    g.setColorAt(1, colors.second);
    return g;
}

QLinearGradient GifterLevel::gradientOf(qint64 level)
{
    return level >= kExclusive ? LevelGradient::sweep() : LevelGradient::diagonal(colorsOf(level));
}

std::optional<QColor> GifterLevel::nameColor(qint64 level)
{
    if (level < kColouredName)
        return std::nullopt;
    return colorsOf(level).first;
}

QList<Perk> GifterLevel::perksOf(int tier, qint64 entryLevel)
{
    const qint64 low = tier <= 0 ? 1 : 5 * qint64(tier);
    const qint64 high = tier >= 10 ? 50 : 5 * qint64(tier) + 4;
    // A perk is listed only for the tier in which its level falls, not for the tiers above it.
    // Tier 7 spans 35 to 39, so it gets the animated entry (35) but not the coloured name (40),
    // which belongs to tier 8.
    const auto within = [&](qint64 v) { return low <= v && v <= high; };
    QList<Perk> perks;
    perks.append({QStringLiteral("diamond"), I18n::t("Selo com a cor da faixa")});
    if (within(entryLevel))
        perks.append({QStringLiteral("waving_hand"), I18n::t("Aviso de entrada na live para todos")});
    if (within(kEntryShine))
        perks.append({QStringLiteral("auto_awesome"), I18n::t("Entrada com efeito animado")});
    if (within(kColouredName))
        perks.append({QStringLiteral("format_color_text"), I18n::t("Nome colorido no chat")});
    if (within(kPhotoFrame))
        perks.append({QStringLiteral("portrait"), I18n::t("Moldura na foto")});
    if (tier >= 10)
        perks.append({QStringLiteral("workspace_premium"), I18n::t("Selo e entrada exclusivos")});
    return perks;
}
