#include "util/LiveFx.h"

#include "util/Json.h"

#include <QJsonArray>

LiveFxState LiveFxState::fromMap(const std::optional<QJsonObject> &map)
{
    LiveFxState fx;
    if (!map)
        return fx;
    fx.filter = Json::str(*map, u"filter", fx.filter);
    fx.sticker = Json::str(*map, u"sticker", fx.sticker);
    fx.fit = Json::str(*map, u"fit", fx.fit);
    fx.faces = Json::maps(Json::list(*map, u"faces"));
    return fx;
}

QJsonObject LiveFxState::toMap() const
{
    QJsonArray list;
    for (const QJsonObject &f : faces)
        list.append(f);
    return QJsonObject{{"filter", filter}, {"sticker", sticker}, {"fit", fit}, {"faces", list}};
}
