#pragma once
// Gift effects ready in the cache without the network, for screen tests: the demo effect of a gift on disk and
// in the catalog, and a big-gift announcement.
#include "component/GiftFx/GiftFx.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/LiveEvent.h"
#include "support/TestUtil.h"
#include "support/WebpAnim.h"

#include <QFile>
#include <QJsonArray>

namespace test {

// Puts the effect of gift `id` on disk and the gift in the catalog; answers its animation URL.
inline QString readyEffect(int id, QColor colour = QColor(0xFF7A1A))
{
    const QString url = QStringLiteral("https://cdn.zomly.test/fx/shot-%1.webp").arg(id);
    QFile f(GiftFx::_folder().value_or(QString()) + "/" + GiftFx::_fileName(url));
    if (f.open(QIODevice::WriteOnly))
        f.write(encodeAnimation(demoEffect(360, 36, colour), 80));
    f.close();
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", id}, {"name", "Foguete"}, {"coins", 999}, {"animationUrl", url}}}, "-");
    await(GiftFx::_fetch(url));
    return url;
}

inline QJsonObject bigGift(const QString &sender, const QString &liveId)
{
    return QJsonObject{{"liveId", liveId},
                       {"gift", QJsonObject{{"id", 6}, {"name", "Foguete"}}},
                       {"user", QJsonObject{{"nickname", sender}}},
                       {"streamer", QJsonObject{{"nickname", "Luna Alves"}}},
                       {"quantity", 2}};
}

} // namespace test
