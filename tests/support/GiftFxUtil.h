#pragma once
// Gift effects ready in the cache without the network, for screen tests: the demo effect of a gift on disk and
// in the catalog, and a big-gift announcement.
#include "component/GiftFx/GiftAnnounce.h"
#include "component/GiftFx/GiftFx.h"
#include "component/GiftFx/GiftFxView.h"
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

// Plays gift `id`'s effect over the screen until it ends (ended turns true) and waits until it has shown `frames`
// frames; answers the effect's view.
inline GiftFxView *playShown(QWidget *screen, int id, bool *ended, int frames = 14)
{
    LiveEvent line;
    line.type = QStringLiteral("gift");
    line.gift = QJsonObject{{"id", id}};
    [](QWidget *c, LiveEvent l, bool *out) -> QCoro::Task<void> {
        auto t = GiftFx::play(c, l);
        co_await std::move(t);
        *out = true;
    }(screen, line, ended);
    GiftFxView *view = nullptr;
    waitUntil([&] {
        view = qobject_cast<GiftFxView *>(GiftFx::_entry());
        return view && view->framesShown() >= frames;
    });
    return view;
}

// Sends an announcement to the attached screens and waits until its bar has slid into place; null when none came.
inline AnnounceBar *showBar(const QJsonObject &announcement)
{
    GiftAnnounce::_on(announcement);
    AnnounceBar *bar = nullptr;
    waitUntil([&] {
        bar = qobject_cast<AnnounceBar *>(GiftAnnounce::bar());
        return bar && bar->slideOffset() == 0;
    });
    return bar && bar->slideOffset() == 0 ? bar : nullptr;
}

// Lets the shown bar slide out and waits until the show loop is idle, so that a detach after it leaves no
// removed bar whose 45 s bound the next announcement would wait for.
inline bool endBar()
{
    if (auto *bar = qobject_cast<AnnounceBar *>(GiftAnnounce::bar()))
        bar->leave();
    return waitUntil([] { return !GiftAnnounce::busy() && !GiftAnnounce::bar(); });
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
