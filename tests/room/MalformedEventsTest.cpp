// The malformed-payload table through every handler of a viewer's room, of the streamer's studio and of the
// listeners heard in any live (the big-gift bar, the live ring registry), with the screen painted after each
// case: nothing throws or crashes, and no widget holds unbounded text.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveEvents.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"
#include "activity/live/LiveStudio.h"
#include "activity/live/LiveStudioClock.h"
#include "activity/live/LiveStudioState.h"
#include "component/GiftFx/GiftAnnounce.h"
#include "component/LiveRing.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/KeepAwake.h"
#include "util/Message.h"
#include "util/Session.h"

#include "support/RoomPayloads.h"
#include "support/TestUtil.h"
#include "live/ManualTimers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The longest text any widget of the window holds to draw or name.
std::pair<qsizetype, QString> longestText(QWidget *top)
{
    std::pair<qsizetype, QString> worst{0, {}};
    const auto seen = [&](qsizetype n, QWidget *w, const char *kind) {
        if (n > worst.first)
            worst = {n, QString::fromLatin1(w->metaObject()->className()) + " " + kind + " " + w->objectName()};
    };
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (auto *s = qobject_cast<SafeText *>(w))
            seen(s->shown().size(), w, "shown");
        if (auto *l = qobject_cast<QLabel *>(w))
            seen(l->text().size(), w, "label");
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            seen(b->text().size(), w, "button");
        seen(w->accessibleName().size(), w, "accessible name");
        seen(w->toolTip().size(), w, "tooltip");
    }
    return worst;
}

} // namespace

TEST(MalformedRoomEvents, EveryHandlerTakesTheTableAndTheRoomStaysBounded)
{
    // Whatever a handler asks of the network fails at once.
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    LiveRoom::setInviteDialog([](QWidget *, QJsonObject) -> QCoro::Task<bool> { co_return false; });
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 6}, {"name", "Foguete"}, {"coins", 999}}}, I18n::instance().lang());

    roompayloads::StillRoom r;
    r.fresh();
    QStringList events;
    int cases = 0;
    QStringList threw, unbounded;
    roompayloads::forEachCase([&](const roompayloads::Case &c) {
        if (r.closed())
            r.fresh();
        if (!events.contains(c.event))
            events << c.event;
        ++cases;
        // The guest record's reader refuses a malformed record by throwing before the room changes; the
        // dispatcher drops that event. Any other handler that throws is a fault.
        if (!r.room->handle(c.event, c.payload) && c.event != QLatin1String("live:guests"))
            threw << c.event + " " + c.what;
        r.room->view()->applyNow();
        QApplication::processEvents();
        // Names are cut to 60 and texts to 500 units; the mark filter may add a separator per mark.
        const auto [longest, where] = longestText(r.root.get());
        if (longest > 2 * SafeText::kText + 2)
            unbounded << c.event + " " + c.what + ": " + where + " holds " + QString::number(longest);
    });
    EXPECT_EQ(events, LiveEvents::viewerEvents()) << "the table misses an event the room handles";
    EXPECT_GT(cases, 3000);
    EXPECT_TRUE(threw.isEmpty()) << threw.size() << " cases threw, first: " << qPrintable(threw.value(0));
    EXPECT_TRUE(unbounded.isEmpty()) << unbounded.size() << " cases, first: " << qPrintable(unbounded.value(0));
    r.root.reset();
    Session::instance().user.reset();
    LiveRoom::setInviteDialog({});
}

TEST(MalformedRoomEvents, TheStudiosHandlersTakeTheTable)
{
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    KeepAwake::setPlatform([](bool) {});
    Session::instance().user = QJsonObject{{"id", 2}, {"nickname", "Bruno"}, {"username", "bruno"}};
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 6}, {"name", "Foguete"}, {"coins", 999}}}, I18n::instance().lang());
    auto root = std::make_unique<RootHost>(false);
    root->resize(420, 860);
    root->navigator()->push(new QWidget);
    root->show();
    ::ManualClock clock;
    QPointer<LiveStudio> studio;
    // On air on live 9001, so that every handler, the battle answers too, reads its payload.
    const auto fresh = [&] {
        if (studio)
            Navigator::close(studio);
        test::waitUntil([&] { return !studio; }, 3000);
        studio = new LiveStudio(&clock);
        root->navigator()->push(studio);
        test::waitUntil([&] { return studio->state()->cameraReady || studio->state()->cameraError; }, 10000);
        studio->state()->live = QJsonObject{{"id", 9001}};
        studio->state()->starting = false;
        emit studio->state()->changed();
        QApplication::processEvents();
    };
    fresh();
    QStringList events, threw, unbounded;
    int cases = 0;
    roompayloads::forEachCaseOf(LiveStudioState::studioEvents(), [&](const roompayloads::Case &c) {
        if (!studio || studio->state()->ended || root->navigator()->top() != studio) {
            // A battle invitation's dialog, or an ended live's summary: the next case needs the studio again.
            while (root->navigator()->top() != studio && root->navigator()->top() && studio)
                Navigator::close(root->navigator()->top());
            if (!studio || studio->state()->ended)
                fresh();
        }
        if (!events.contains(c.event))
            events << c.event;
        ++cases;
        if (!studio->state()->handle(c.event, c.payload))
            threw << c.event + " " + c.what;
        emit studio->state()->changed();
        QApplication::processEvents();
        const auto [longest, where] = longestText(root.get());
        if (longest > 2 * SafeText::kText + 2)
            unbounded << c.event + " " + c.what + ": " + where + " holds " + QString::number(longest);
    });
    EXPECT_EQ(events, LiveStudioState::studioEvents());
    for (const QString &event : events)
        EXPECT_FALSE(roompayloads::wellFormedOf(event).isEmpty()) << qPrintable(event) << " has no payload in the table";
    EXPECT_GT(cases, 2000);
    EXPECT_TRUE(threw.isEmpty()) << threw.size() << " cases threw, first: " << qPrintable(threw.value(0));
    EXPECT_TRUE(unbounded.isEmpty()) << unbounded.size() << " cases, first: " << qPrintable(unbounded.value(0));
    if (studio)
        Navigator::close(studio);
    test::waitUntil([&] { return !studio; }, 3000);
    root.reset();
    Session::instance().user.reset();
}

TEST(MalformedRoomEvents, TheGiftBarAndTheLiveRingTakeTheTable)
{
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    ManualTimers timers; // the bar's own timing waits for the test
    roompayloads::StillRoom r;
    r.fresh();
    GiftAnnounce::attach(r.room, QStringLiteral("9001"), [](QString) {});
    QStringList unbounded, stored;
    int cases = 0;
    roompayloads::forEachCaseOf({"live:announce", "live:status"}, [&](const roompayloads::Case &c) {
        ++cases;
        if (c.event == QLatin1String("live:status")) {
            LiveStatus::handle(c.payload);
            // Whatever id the case carried, the registry holds only short ones.
            const QJsonObject o = c.payload.toObject();
            for (const char *key : {"UserId", "liveId"}) {
                const QString id = o.value(QLatin1String(key)).toString();
                if (id.size() > LiveStatus::kMaxIdLength && (LiveStatus::knows(id) || LiveStatus::liveOf("7") == id))
                    stored << c.what;
            }
            return;
        }
        GiftAnnounce::_on(c.payload);
        // The queued announcement's bar, drawn as the show loop draws it.
        if (c.payload.isObject()) {
            AnnounceBar bar(c.payload.toObject(), [] {}, [] { return true; }, [] {}, r.root.get());
            bar.setGeometry(10, 92, 400, 36);
            bar.show();
            bar.grab();
            const auto [longest, where] = longestText(r.root.get());
            if (longest > 2 * SafeText::kText + 2 || bar.text().size() > 4 * SafeText::kName + 200)
                unbounded << c.what + ": " + where + " holds " + QString::number(std::max<qsizetype>(longest, bar.text().size()));
        }
        EXPECT_LE(GiftAnnounce::waiting(), GiftAnnounce::kMaxWaiting);
    });
    EXPECT_GT(cases, 200);
    EXPECT_LE(LiveStatus::size(), LiveStatus::maxEntries);
    EXPECT_TRUE(stored.isEmpty()) << "the registry stored a huge id: " << qPrintable(stored.join(", "));
    EXPECT_TRUE(unbounded.isEmpty()) << unbounded.size() << " cases, first: " << qPrintable(unbounded.value(0));
    GiftAnnounce::detach(r.room);
    r.root.reset();
    // The removed bar's bound passes, so the next test starts idle.
    timers.advance(GiftAnnounce::kBoundMs);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    Session::instance().user.reset();
}

TEST(MalformedRoomEvents, AFlappingModeratorBurstTellsOnlyTheStateItEndsIn)
{
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    const struct
    {
        int changes;
        QString notice;
    } cases[] = {{301, "Você agora é moderador desta live."}, {300, ""}, {1, "Você agora é moderador desta live."}};
    for (const auto &c : cases) {
        roompayloads::StillRoom r;
        r.fresh();
        // In a live, notices show at the top.
        const auto said = [] {
            QWidget *top = Message::topEntry();
            const auto texts = top ? top->findChildren<SafeText *>() : QList<SafeText *>();
            return texts.isEmpty() ? QString() : texts.first()->text();
        };
        ASSERT_EQ(said(), "");
        for (int i = 0; i < c.changes; ++i)
            r.room->handle("live:mod", QJsonObject{{"liveId", "9001"}, {"mod", i % 2 == 0}});
        QTest::qWait(300);
        EXPECT_EQ(r.room->isMod(), c.changes % 2 == 1) << c.changes;
        EXPECT_EQ(said(), c.notice) << c.changes;
    }
    Session::instance().user.reset();
}
