// The malformed-payload table through every handler of a viewer's room, with its view applied and painted after
// each case: nothing throws or crashes, no widget holds unbounded text, and counts stay in what the screen shows.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveEvents.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Session.h"

#include "support/RoomPayloads.h"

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
