// Sending gifts against the stand-in: the confirmation and its memory, the gift sheet, the quick gift
// combo, the goals editor and the gifters sheet, checked in what they show and what the service received.
#include "Navigator.h"
#include "RootHost.h"
#include "component/Level/TopGifters.h"
#include "component/LiveExtras/GiftSend.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveExtras/QuickGift.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftSheet.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Prefs.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

const QJsonObject kAna{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}, {"level", 7}};
const QJsonObject kDiego{{"id", 4}, {"nickname", "Diego Rocha"}, {"username", "diego"}, {"level", 15}};
const QJsonObject kCarla{{"id", 3}, {"nickname", "Carla Mendes"}, {"username", "carla"}, {"level", 12}};
const QJsonObject kBruno{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}, {"level", 23}};

// A signed-in member over a dark page, with the stand-in reset to its seed.
struct Host
{
    // Members are set up in this order before the constructor's body runs, so the service is reset
    // before any widget exists. The pointer can be null; that is why the tests assert it right
    // after making a Host.
    StandIn *svc = test::freshService();
    std::unique_ptr<RootHost> root = std::make_unique<RootHost>(false);
    QWidget *page = new QWidget;
    int recharges = 0;
    // The shared state is put in order before the page is pushed and shown, so whatever the
    // screens ask at start goes out with the right token and member.
    Host(const QJsonObject &me = kAna, const QString &token = "demo-member-ana", QSize size = {420, 820})
    {
        Api::init();
        Api::securityToken = token;
        Session::instance().user = me;
        // What a member answered is kept for the whole process. Without this, a "never ask" from
        // an earlier test would hide the question in the next one.
        GiftConfirm::forget();
        GiftCombo::current().clear();
        // Other tests leave their own catalogs behind: the next load fetches the seed.
        GiftCatalog::store(QJsonArray{}, "xx");
        // The sheet's order outlives a sheet in the preferences, so a test that chose one would
        // change the tile order of the next.
        Prefs::remove(GiftSheet::kOrderKey);
        page->setStyleSheet("background:#101018;");
        root->resize(size);
        root->navigator()->push(page);
        root->show();
        // Cleared last: the tests count requests by path, and anything sent while the screen came
        // up would shift those counts.
        if (svc)
            svc->clearLog();
    }
    // The widgets go while the token and the user are still set, so nothing they do on the way out
    // meets a half-cleared session. The combo is cleared before them, as it is shared and not
    // owned by a button.
    ~Host()
    {
        GiftCombo::current().clear();
        root.reset();
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    std::function<void()> recharge()
    {
        // The handler holds this Host, so it must not be called after the Host is gone. The tests
        // read the counter to tell whether the recharge was offered.
        return [this] { ++recharges; };
    }
    QJsonArray log(const QString &path) { return svc->log(path); }
    // The requests to one path come oldest first, so index 1 is the body of the second one since
    // the log was cleared.
    QJsonObject body(const QString &path, int i = 0) { return test::loggedBody(log(path).at(i)); }
    template<class T>
    T *find()
    {
        // Screens open after a round trip or an event, so this polls for up to five seconds. It
        // answers null on a timeout, which callers have to check, and takes the first match in the
        // tree, so an older screen of the same type must be gone before.
        T *w = nullptr;
        test::waitUntil([&] { return (w = root->findChild<T *>()) != nullptr; }, 5000);
        return w;
    }
    GiftSheet *openSheet(std::optional<QString> giftId = std::nullopt, QList<QJsonObject> recipients = {},
                         QString to = "2", QString liveId = "9001")
    {
        // Opening is not awaited: the test has to go on and work the sheet while it is up, so the
        // pending result is let go and the widget is looked up in the tree.
        detach(GiftSheet::open(page, giftId, liveId, recharge(), recipients, to));
        return find<GiftSheet>();
    }
    // Loaded, and its tiles laid out where a click lands on them.
    bool ready(GiftSheet *s)
    {
        // A tile counts as placed when it is visible and its bottom right corner, mapped to the
        // root, lies inside the root. With no tiles the loop finds nothing to object to, so an
        // empty catalog is ready as soon as loading ends.
        return test::waitUntil([&] {
            if (s->loading())
                return false;
            // The sheet is placed again once its layouts took the loaded content in.
            for (QWidget *t : s->tiles() + s->favoriteTiles())
                if (!t->isVisible() || !root->rect().contains(t->mapTo(root.get(), t->rect().bottomRight())))
                    return false;
            return true;
        }, 5000);
    }
    // The confirmation in front, answered with its send button ("never ask" as ticked) or its cancel.
    bool answer(bool send, bool tick = true)
    {
        GiftConfirmBox *box = find<GiftConfirmBox>();
        if (!box)
            return false;
        // The tick is set before the click, because the click is what makes the box act on it.
        box->setTicked(tick);
        (send ? box->sendButton() : box->cancelButton())->click();
        // Waits for the box to be gone, so the next find() cannot pick up the one just answered.
        return test::waitUntil([&] { return !root->findChild<GiftConfirmBox *>(); }, 3000);
    }
    QString notice() { return test::noticeText(*root); }
    // The member switched the question off on the service.
    void confirmOff()
    {
        const QJsonObject off{{"confirm", false}};
        // Goes straight to the service and past GiftConfirm, which then learns of it through its
        // own look-up. The log is cleared so that this PUT is not taken for one the UI sent.
        test::await(Api::put("/wallet/gifts/confirm", off));
        svc->clearLog();
    }
    void shot(const QString &name)
    {
        QTest::qWait(60); // pictures and layouts of the last change settle
        test::saveShot(*root, "gifts", name);
    }
    // A small piece of the screen around w, three times as large.
    void closeUp(QWidget *w, const QString &name, int margin = 40)
    {
        QTest::qWait(60);
        // The widget's place is taken in root coordinates, since the root is what gets drawn. That
        // way the picture also shows what lies around and over the widget.
        const QRect area = QRect(w->mapTo(root.get(), QPoint()), w->size()).adjusted(-margin, -margin, margin, margin);
        const QPixmap pm = root->grab(area);
        const QDir dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/gifts"));
        QDir().mkpath(dir.path());
        pm.scaled(pm.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(dir.filePath(name + ".png"));
    }
};

QWidget *tileOf(const QList<QWidget *> &tiles, const QString &id)
{
    // Tiles carry their gift id as a property, so a test can name a gift without knowing its place
    // in the grid. An id with no tile gives null.
    for (QWidget *t : tiles)
        if (t->property("giftId").toString() == id)
            return t;
    return nullptr;
}

// The ids in the order of the tiles, so one comparison checks both which gifts are shown and how
// they are sorted.
QStringList tileIds(const QList<QWidget *> &tiles)
{
    QStringList out;
    for (QWidget *t : tiles)
        out << t->property("giftId").toString();
    return out;
}

void click(QWidget *w, QPoint at = {})
{
    // A null widget is reported as a failure, but the assert leaves just this helper; the calling
    // test runs on. A null point stands for the centre, so the corner (0, 0) cannot be asked for.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

// Dereferences the look-up without a check, so a catalog holding gift 1 must be loaded before the
// call.
QJsonObject rosa() { return *GiftCatalog::byId(1); }

// Takes plain JSON values and not arrays, so a test can also script favourites or recent gifts of
// the wrong type.
QJsonObject scriptedMine(const QJsonValue &favorites, const QJsonValue &recent, bool confirm = true)
{
    return QJsonObject{{"confirm", confirm}, {"favorites", favorites}, {"recent", recent}};
}

} // namespace

TEST(GiftConfirmation, AskedOnceTickedThenNeverForThatMember)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    // A failed look-up means ask, and that stays known for the member.
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    auto first = GiftConfirm::confirm(h.page, rosa());
    // The question is left pending above and answered through its box here; awaiting it first
    // would wait for an answer nobody gives.
    GiftConfirmBox *box = h.find<GiftConfirmBox>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->ticked()) << "the tick starts set";
    EXPECT_EQ(box->findChild<SafeText *>("question")->text(), "Enviar Rosa?");
    EXPECT_EQ(box->findChild<SafeText *>("price")->text(), "1 moeda");
    h.shot("confirm-narrow");
    ASSERT_TRUE(h.answer(false));
    // Cancelling answers false. No PUT follows even though the tick was set, as the count of one
    // further down shows.
    EXPECT_FALSE(test::await(std::move(first)));

    auto second = GiftConfirm::confirm(h.page, rosa(), QString("Gi"));
    box = h.find<GiftConfirmBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->findChild<SafeText *>("question")->text(), "Enviar Rosa para Gi?");
    ASSERT_TRUE(h.answer(true, true));
    EXPECT_TRUE(test::await(std::move(second)));
    EXPECT_EQ(h.log("/wallet/gifts/mine").size(), 1) << "the failed answer was kept";
    // The answer does not wait for this PUT, so the request may arrive a little after the gift was
    // allowed.
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gifts/confirm").size() == 1; }));
    EXPECT_EQ(h.body("/wallet/gifts/confirm"), (QJsonObject{{"confirm", false}}));
    EXPECT_EQ(h.log("/wallet/gifts/confirm").at(0)["method"].toString(), "PUT");

    // No dialog for the next gift of the same member.
    EXPECT_TRUE(test::await(GiftConfirm::confirm(h.page, rosa())));
    EXPECT_FALSE(h.root->findChild<GiftConfirmBox *>());
    EXPECT_EQ(h.log("/wallet/gifts/mine").size(), 1);

    // Another member is asked the service again; unticking keeps the question.
    Session::instance().user = kCarla;
    // The token has to change along with the session user, because the service tells members apart
    // by it.
    Api::securityToken = "demo-admin-carla";
    auto other = GiftConfirm::confirm(h.page, rosa());
    ASSERT_TRUE(h.answer(true, false));
    // Sending without the tick still allows this gift; the tick decides about later ones.
    EXPECT_TRUE(test::await(std::move(other)));
    EXPECT_EQ(h.log("/wallet/gifts/mine").size(), 2);
    auto again = GiftConfirm::confirm(h.page, rosa());
    ASSERT_TRUE(h.find<GiftConfirmBox>()) << "unticked: asked again";
    ASSERT_TRUE(h.answer(false));
    EXPECT_FALSE(test::await(std::move(again)));
    // This counts both members together: Ana's one PUT is still the only one after Carla's two
    // questions.
    EXPECT_EQ(h.log("/wallet/gifts/confirm").size(), 1) << "no PUT without the tick";

    // The service's own switch is read: a member who turned it off is not asked.
    GiftConfirm::forget();
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 200, scriptedMine(QJsonArray{}, QJsonArray{}, false));
    // Allowed without a box: the look-up said no question is wanted, so the answer comes from the
    // service alone.
    EXPECT_TRUE(test::await(GiftConfirm::confirm(h.page, rosa())));
    EXPECT_FALSE(h.root->findChild<GiftConfirmBox *>());
}

TEST(GiftConfirmation, ClosedScreenIsNotAsked)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    auto *gone = new QWidget;
    h.root->navigator()->push(gone);
    // The reply is held back 300 milliseconds so that the screen is popped while the look-up is
    // still out.
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 200, scriptedMine(QJsonArray{}, QJsonArray{}), 300);
    auto asked = GiftConfirm::confirm(gone, rosa());
    h.root->navigator()->pop();
    // With its screen gone, the question counts as refused. A false here keeps the caller from
    // sending a gift nobody agreed to.
    EXPECT_FALSE(test::await(std::move(asked)));
    EXPECT_FALSE(h.root->findChild<GiftConfirmBox *>());
}

TEST(GiftSheetView, LoadsRecipientsFavouritesAndOrder)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    // Stored before the sheet opens, because the sheet reads its order at that point.
    Prefs::setString(GiftSheet::kOrderKey, "recent");
    // The wallet answers late, which leaves time to see and photograph the loading state.
    h.svc->scriptJson("GET", "/wallet", 200, QJsonObject{{"coins", 1234}}, 400);
    // The favourites mix a text id, a number and an id no gift has. All three are kept in the
    // list, which is why its size is 3 below while two tiles appear.
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 200, scriptedMine(QJsonArray{"3", 7, "404"}, QJsonArray{"5", "2"}));
    const QList<QJsonObject> recipients{kBruno, QJsonObject{{"id", "7"}, {"nickname", "Gi Duarte"}}};
    GiftSheet *s = h.openSheet(std::nullopt, recipients, "7");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->loading());
    h.shot("sheet-loading-narrow");
    ASSERT_TRUE(h.ready(s));
    // The favourites arrive separately from the wallet and the catalog, so a ready sheet does not
    // yet mean they are in.
    ASSERT_TRUE(test::waitUntil([&] { return s->favorites().size() == 3; }));
    EXPECT_EQ(s->balance(), 1234);
    EXPECT_EQ(s->order(), "recent") << "the stored order";
    EXPECT_EQ(s->hintText(), "Toque num presente para enviar para Gi Duarte.");
    ASSERT_EQ(s->recipientViews().size(), 2);
    EXPECT_FALSE(s->recipientViews()[0]->property("current").toBool());
    EXPECT_TRUE(s->recipientViews()[1]->property("current").toBool()) << "opened from the guest's card";
    EXPECT_EQ(s->recipientViews()[0]->accessibleName(), "Streamer");
    EXPECT_EQ(tileIds(s->favoriteTiles()), QStringList({"3", "7"})) << "in favourite order, unknown ids skipped";
    // Recent first in the service's order, then the others cheapest first.
    EXPECT_EQ(tileIds(s->tiles()), QStringList({"5", "2", "1", "3", "8", "4", "6", "7"}));
    // The grid may take a fixed share of the window's height, cut to whole pixels, and scrolls
    // beyond that.
    EXPECT_LE(s->grid()->height(), int(h.root->height() * GiftSheet::kGridShare));
    h.shot("sheet-recipients-narrow");

    // Changing the receiver changes the hint at once, so the member can see who the next tap would
    // send to.
    s->setRecipient("2");
    EXPECT_EQ(s->hintText(), "Toque num presente para enviar para Bruno Lima.");
    click(s->orderChips()[1]);
    EXPECT_EQ(s->order(), "desc");
    EXPECT_EQ(tileIds(s->tiles()).first(), "7");
    // The choice is written when the chip is clicked and not when the sheet closes.
    EXPECT_EQ(Prefs::string(GiftSheet::kOrderKey), std::optional<QString>("desc"));
    EXPECT_TRUE(s->orderChips()[1]->property("selected").toBool());
}

TEST(GiftSheetView, UnknownOrderSelectsNoChipAndOneRecipientNamesNobody)
{
    Host h(kAna, "demo-member-ana", {1280, 720});
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    // An order the sheet does not offer, as an old or damaged preference could hold. It is kept as
    // it stands, lights no chip and sorts like the cheapest-first order.
    Prefs::setString(GiftSheet::kOrderKey, "cheapest");
    GiftSheet *s = h.openSheet("4");
    ASSERT_TRUE(s && h.ready(s));
    EXPECT_EQ(s->order(), "cheapest");
    for (QWidget *chip : s->orderChips())
        EXPECT_FALSE(chip->property("selected").toBool());
    EXPECT_EQ(tileIds(s->tiles()).first(), "1") << "cheapest first";
    EXPECT_TRUE(s->recipientViews().isEmpty());
    EXPECT_EQ(s->hintText(), "Toque num presente para enviar.");
    EXPECT_EQ(s->selected(), std::optional<QString>("4")) << "preselected, nothing sent";
    // Waits for the last request of the opening and then a little more, so that a send triggered
    // by the preselection would have had time to show up in the log.
    ASSERT_TRUE(test::waitUntil([&] { return !h.log("/wallet/gifts/mine").isEmpty(); }));
    QTest::qWait(50);
    EXPECT_TRUE(h.log("/wallet/gift").isEmpty());
    EXPECT_TRUE(s->favoriteTiles().isEmpty());
    h.shot("sheet-wide");
}

TEST(GiftSheetView, FavouritesPinRefuseAndRollBack)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 200, scriptedMine(QJsonArray{"1", "2", "gone", "4"}, QJsonArray{}));
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    ASSERT_TRUE(test::waitUntil([&] { return s->favorites().size() == 4; }));
    // Four ids but three tiles, as "gone" has no gift. The limit of four goes by the ids, so the
    // next pin is refused although only three are visible.
    EXPECT_EQ(s->favoriteTiles().size(), 3);
    h.shot("sheet-favourites-narrow");

    s->toggleFavorite("5");
    EXPECT_EQ(h.notice(), "Você já tem 4 favoritos. Tire um para colocar outro.");
    EXPECT_EQ(s->favorites().size(), 4);
    QTest::qWait(50);
    EXPECT_TRUE(h.log("/wallet/gifts/favorites").isEmpty()) << "a fifth sends nothing";

    // Unpinning through the star of a tile sends the whole list, the unknown id included.
    QWidget *star = tileOf(s->tiles(), "2")->findChild<QWidget *>("star");
    // The star lies inside the tile, so this also shows that a click on it does not count as a tap
    // on the gift, which would start a send.
    click(star);
    // The three others keep their order, and "gone" stays in the list so that saving does not drop
    // an id this catalog happens not to know.
    EXPECT_EQ(s->favorites(), QStringList({"1", "gone", "4"}));
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gifts/favorites").size() == 1; }));
    EXPECT_EQ(h.body("/wallet/gifts/favorites"), (QJsonObject{{"favorites", QJsonArray{"1", "gone", "4"}}}));

    // A failed update puts the copy back, silently.
    h.svc->scriptJson("PUT", "/wallet/gifts/favorites", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}}, 100);
    // Three favourites leave room for a fourth, so this one is accepted. The 100 millisecond delay
    // of the scripted failure leaves time to see it in the list before it is taken back.
    s->toggleFavorite("6");
    EXPECT_EQ(s->favorites(), QStringList({"1", "gone", "4", "6"})) << "shown at once";
    ASSERT_TRUE(test::waitUntil([&] { return s->favorites() == QStringList({"1", "gone", "4"}); }));
    // The tiles have to follow the list back as well, so no tile is left for a favourite the
    // service refused.
    EXPECT_EQ(tileIds(s->favoriteTiles()), QStringList({"1", "4"}));
}

TEST(GiftSheetView, EmptyFavouritesShowTheHint)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    // Text in place of the favourites and a map in place of the recent gifts: both have to read as
    // empty lists.
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 200, scriptedMine("1,2", QJsonObject{}));
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    ASSERT_TRUE(test::waitUntil([&] { return !h.log("/wallet/gifts/mine").isEmpty(); }));
    QTest::qWait(50);
    EXPECT_TRUE(s->favorites().isEmpty()) << "favourites that are not a list";
    EXPECT_TRUE(s->favoriteTiles().isEmpty());
    h.shot("sheet-no-favourites-narrow");
}

TEST(GiftSheetView, SendConfirmsOncePostsInOrderAndStartsTheCombo)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    const QList<QJsonObject> recipients{kBruno, QJsonObject{{"id", "7"}, {"nickname", "Gi"}}};
    GiftSheet *s = h.openSheet(std::nullopt, recipients, "7");
    ASSERT_TRUE(s && h.ready(s));
    // Turns null once the sheet is deleted, which is how the test sees it close. The plain pointer
    // s must not be used after that.
    QPointer<GiftSheet> sheet(s);
    click(tileOf(s->tiles(), "3"));
    GiftConfirmBox *box = h.find<GiftConfirmBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->findChild<SafeText *>("question")->text(), "Enviar Café para Gi?");
    EXPECT_EQ(box->findChild<SafeText *>("price")->text(), "10 moedas");
    ASSERT_TRUE(h.answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return !sheet; })) << "a successful send closes the sheet";
    const QJsonArray posts = h.log("/wallet/gift");
    ASSERT_EQ(posts.size(), 1);
    // Compared as raw text, so the order of the fields and their types count: the gift id and
    // quantity go as numbers, the receiver and the live as text.
    EXPECT_EQ(posts[0]["body"].toString(), R"({"GiftId":3,"StreamerId":"7","LiveId":"9001","quantity":1})");
    ASSERT_TRUE(GiftCombo::current().value());
    EXPECT_EQ(GiftCombo::current().value()->to, "7");
    EXPECT_EQ(GiftCombo::current().value()->liveId, "9001");
    // The gift sent from the sheet is the combo's first, so a quick-gift tap that follows would
    // make it 2.
    EXPECT_EQ(GiftCombo::current().value()->count, 1);
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gifts/confirm").size() == 1; }));

    // The next sheet sends without asking.
    GiftCombo::current().clear();
    // Opened without a receiver list, so the gift goes to Host's default, "2", as the second body
    // shows.
    s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    sheet = s;
    click(tileOf(s->tiles(), "1"));
    ASSERT_TRUE(test::waitUntil([&] { return !sheet; }));
    EXPECT_FALSE(h.root->findChild<GiftConfirmBox *>());
    ASSERT_EQ(h.log("/wallet/gift").size(), 2);
    EXPECT_EQ(h.body("/wallet/gift", 1)["StreamerId"].toString(), "2");
    const QJsonObject kept = h.svc->control("GET", "wallet/mine/1").toObject();
    // Newest first: gift 3 was sent before gift 1, so 1 leads. The service keeps this list itself;
    // the sheet did not send it.
    EXPECT_EQ(kept["recent"].toArray(), (QJsonArray{"1", "3"}));
    EXPECT_FALSE(kept["confirm"].toBool());
}

TEST(GiftSheetView, CancelledConfirmationLeavesTheSheetIdle)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    click(tileOf(s->tiles(), "2"));
    ASSERT_TRUE(h.answer(false));
    // Gives a send that ignored the cancel time to reach the log.
    QTest::qWait(30);
    EXPECT_TRUE(h.root->findChild<GiftSheet *>());
    EXPECT_FALSE(s->busy());
    // The tapped gift stays highlighted, but the sheet is free again, so the next tap can choose
    // another one.
    EXPECT_EQ(s->selected(), std::optional<QString>("2"));
    EXPECT_TRUE(h.log("/wallet/gift").isEmpty());
}

TEST(GiftSheetView, BusyWhileSendingIgnoresTaps)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    h.confirmOff();
    // Half a second of delay keeps the send open long enough for a second tap. The level in the
    // reply is one above Ana's 7.
    h.svc->scriptJson("POST", "/wallet/gift", 200, QJsonObject{{"level", 8}}, 500);
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    QPointer<GiftSheet> sheet(s);
    click(tileOf(s->tiles(), "2"));
    ASSERT_TRUE(test::waitUntil([&] { return s->busy(); }));
    h.shot("sheet-sending-narrow");
    click(tileOf(s->tiles(), "3"));
    EXPECT_EQ(s->selected(), std::optional<QString>("2")) << "taps during a send do nothing";
    ASSERT_TRUE(test::waitUntil([&] { return !sheet; }));
    EXPECT_EQ(h.log("/wallet/gift").size(), 1);
    // The sheet writes the level from the reply into the session, so the rest of the UI shows it
    // without asking again: 7 becomes 8.
    EXPECT_EQ(Session::instance().user->value("level").toInteger(), 8) << "the reply's level";
}

TEST(GiftSheetView, ShortageLocalAndFromTheService)
{
    // Diego has 6 coins: the Café (10) is refused before any question.
    Host h(kDiego, "demo-agency-diego");
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    EXPECT_EQ(s->balance(), 6);
    click(tileOf(s->tiles(), "3"));
    EXPECT_EQ(h.notice(), "Moedas insuficientes. Recarregue para enviar.");
    // A shortage found in the sheet offers the recharge at once, with no question and no request.
    EXPECT_EQ(h.recharges, 1);
    EXPECT_EQ(s->selected(), std::optional<QString>("3")) << "highlighted";
    QTest::qWait(30);
    EXPECT_FALSE(h.root->findChild<GiftConfirmBox *>());
    EXPECT_TRUE(h.log("/wallet/gift").isEmpty());

    // The service refuses what the balance read at opening allowed.
    h.svc->control("POST", "wallet/coins", QJsonObject{{"userId", 4}, {"coins", 0}});
    // The sheet still goes by the 6 coins it read at opening, so this gift passes its own check
    // and is asked about; the service, which now has 0, is the one to refuse.
    click(tileOf(s->tiles(), "2"));
    ASSERT_TRUE(h.answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return h.recharges == 2; }));
    EXPECT_EQ(h.log("/wallet/gift").size(), 1);
    EXPECT_FALSE(s->busy()) << "idle again";
    // A combo starts after a successful send, so a refused first gift leaves none behind.
    EXPECT_FALSE(GiftCombo::current().value());
    EXPECT_TRUE(h.root->findChild<GiftSheet *>());
}

TEST(GiftSheetView, ServiceErrorsAndShortageInAnotherLanguage)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    h.confirmOff();
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    // The English text is not the Portuguese UI's shortage: shown as it came, no recharge.
    h.svc->scriptJson("POST", "/wallet/gift", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Not enough coins"}}}});
    click(tileOf(s->tiles(), "1"));
    // The request in the log is not enough, since it is written before the reply is handled. The
    // sheet being idle again shows that the error has been dealt with.
    ASSERT_TRUE(test::waitUntil([&] { return !h.log("/wallet/gift").isEmpty() && !s->busy(); }));
    ASSERT_TRUE(test::waitUntil([&] { return h.notice() == "Not enough coins"; }));
    EXPECT_EQ(h.recharges, 0);
    // The stand-in refuses more than one gift a call.
    const QJsonObject body{{"GiftId", 1}, {"StreamerId", "2"}, {"LiveId", "9001"}, {"quantity", 2}};
    // One gift a call is the rule behind the combo too, where every tap posts on its own.
    EXPECT_THROW(test::await(Api::post("/wallet/gift", body)), ApiException);
}

TEST(GiftSheetView, LoadFailureKeepsTheSpinnerAndEmptyCatalogSaysSo)
{
    {
        Host h;
        ASSERT_TRUE(h.svc);
        // The first of the sheet's loads fails, so loading never ends. The favourites are not
        // asked for, because their tiles could not be drawn without the catalog.
        h.svc->scriptJson("GET", "/wallet", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Carteira fora do ar."}}}});
        GiftSheet *s = h.openSheet();
        ASSERT_TRUE(s);
        ASSERT_TRUE(test::waitUntil([&] { return h.notice() == "Carteira fora do ar."; }));
        QTest::qWait(50);
        EXPECT_TRUE(s->loading());
        EXPECT_TRUE(s->findChild<ToolSpinner *>()->isVisible());
        EXPECT_TRUE(h.log("/wallet/gifts/mine").isEmpty()) << "favourites wait for the catalog";
    }
    {
        // A second Host in its own block: the first one has been destroyed by then, so the two do
        // not share the session, the combo or the log.
        Host h;
        ASSERT_TRUE(h.svc);
        // Stored under the current language, an empty catalog counts as loaded and is not fetched
        // again. The stores under "xx" elsewhere have the opposite effect, because that language
        // does not match.
        GiftCatalog::store(QJsonArray{}, I18n::instance().lang());
        GiftSheet *s = h.openSheet();
        ASSERT_TRUE(s && h.ready(s));
        // The text is looked for among the visible labels, since one that exists but is hidden
        // would not tell the member anything.
        bool shown = false;
        for (auto *t : s->findChildren<SafeText *>())
            shown |= t->isVisible() && t->text() == "Nenhum presente disponível agora";
        EXPECT_TRUE(shown);
        EXPECT_TRUE(s->tiles().isEmpty());
        GiftCatalog::store(QJsonArray{}, "xx"); // the next load fetches the seed again
    }
}

TEST(GiftSheetView, BadCatalogAndWalletDoNotBreakIt)
{
    Host h;
    ASSERT_TRUE(h.svc);
    // A price as text, a price beyond any integer, a gift without an id and one with a null id.
    // The text price sorts below 5 and the huge one last, which gives 1, 3, 2.
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 1}, {"name", "Texto"}, {"coins", "50"}},
                                  QJsonObject{{"id", 2}, {"name", "Enorme"}, {"coins", 1e300}},
                                  QJsonObject{{"name", "Sem id"}, {"coins", 3}}, QJsonObject{{"id", QJsonValue()}},
                                  QJsonObject{{"id", 3}, {"name", "Certo"}, {"coins", 5}}},
                       I18n::instance().lang());
    h.svc->scriptJson("GET", "/wallet", 200, QJsonObject{{"coins", "abc"}});
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s && h.ready(s));
    EXPECT_EQ(s->balance(), 0) << "coins as text count as none";
    EXPECT_EQ(tileIds(s->tiles()), QStringList({"1", "3", "2"})) << "gifts without an id are left out";
    // The balance reads as 0, so the huge price has to come out as a shortage and not wrap round
    // to something affordable.
    click(tileOf(s->tiles(), "2"));
    EXPECT_EQ(h.notice(), "Moedas insuficientes. Recarregue para enviar.");
    h.shot("sheet-bad-input-narrow");
    Navigator::close(s);
    GiftCatalog::store(QJsonArray{}, "xx");
}

TEST(GiftSheetView, ClosedBeforeTheReplyShowsNothing)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    h.svc->scriptJson("GET", "/wallet", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Tarde demais."}}}}, 300);
    GiftSheet *s = h.openSheet();
    ASSERT_TRUE(s);
    // Closed right after opening, while the wallet's error is still 300 milliseconds away.
    Navigator::close(s);
    ASSERT_TRUE(test::waitUntil([&] { return !h.log("/wallet").isEmpty(); }));
    // Longer than the scripted delay, so the failed reply has come in by the time the notice is
    // read.
    QTest::qWait(400);
    EXPECT_NE(h.notice(), "Tarde demais.");

    // A send whose screen went away is silent too.
    auto *gone = new QWidget;
    h.root->navigator()->push(gone);
    h.svc->scriptJson("POST", "/wallet/gift", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Moedas insuficientes"}}}}, 300);
    // sendGift asks no question of its own, so the post leaves at once and the pop below comes
    // while it is out.
    auto sent = LiveExtras::sendGift(gone, rosa(), "9001", h.recharge(), "2");
    h.root->navigator()->pop();
    EXPECT_FALSE(test::await(std::move(sent)));
    // The shortage did come back, but with its screen gone it may neither open the recharge nor
    // show a notice over another screen.
    EXPECT_EQ(h.recharges, 0);
    EXPECT_NE(h.notice(), "Moedas insuficientes. Recarregue para enviar.");
}

TEST(QuickGift, ComboOfTapsSendsOneGiftEach)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    auto *button = new QuickGiftButton("2", "9001", h.recharge(), h.page);
    button->move(300, 600);
    // The button picks its gift once the catalog is available, so it has nothing to show until
    // then.
    ASSERT_TRUE(test::waitUntil([&] { return button->idleGift().has_value(); }));
    EXPECT_EQ(button->idleGift()->value("id").toInt(), 1) << "the cheapest, the club gift left out";
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), "Enviar Rosa com um toque");
    h.closeUp(button, "quick-idle");

    // The first tap asks; ticked, the next ones never do.
    button->tap();
    // Busy from the tap until the question is answered. That is what makes the second tap below
    // count for nothing.
    EXPECT_TRUE(button->busy());
    button->tap(); // ignored while asking
    ASSERT_TRUE(h.answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return button->combo().has_value(); }));
    EXPECT_EQ(button->combo()->count, 1);
    EXPECT_EQ(button->countText(), "") << "no badge at 1";
    EXPECT_DOUBLE_EQ(button->ringShown(), 1.0) << "a full ring right after the tap";
    click(button);
    button->tap();
    // One from the confirmed tap, one from the click and one from tap() make 3, before their
    // replies are in.
    EXPECT_EQ(button->combo()->count, 3) << "counted before the service answers";
    EXPECT_EQ(button->countText(), "x3");
    // Three taps have to give three posts of quantity 1. They are not gathered into one, because
    // the service takes one gift a call.
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gift").size() == 3; }));
    for (const QJsonValue &post : h.log("/wallet/gift"))
        EXPECT_EQ(post["body"].toString(), R"({"GiftId":1,"StreamerId":"2","LiveId":"9001","quantity":1})");
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gifts/confirm").size() == 1; }));
    EXPECT_EQ(h.log("/wallet/gifts/mine").size(), 1);
    // The animations are set to chosen moments by hand: the ring partly run down, the bump and the
    // pop at their ends. This keeps the picture the same on a slow machine.
    button->ring().setCurrentTime(1400);
    button->bump().setCurrentTime(QuickGiftButton::kBumpMs);
    button->pop().setCurrentTime(QuickGiftButton::kPopMs);
    h.closeUp(button, "quick-combo");

    // Each tap restarts the ring; four quiet seconds end the combo.
    button->ring().setCurrentTime(3000);
    // The ring runs down over four seconds, so at 3000 milliseconds 1 − 3000 / 4000 = 0.25 of it
    // is left.
    EXPECT_NEAR(button->ringShown(), 0.25, 0.01);
    button->tap();
    EXPECT_EQ(button->ring().currentTime(), 0);
    EXPECT_EQ(button->combo()->count, 4);
    // Jumping to the end finishes the animation, and its finish is what ends the combo, so no four
    // seconds have to pass here.
    button->ring().setCurrentTime(QuickGiftButton::kRingMs);
    EXPECT_FALSE(GiftCombo::current().value());
    EXPECT_FALSE(button->combo());
    EXPECT_EQ(button->shownGift()->value("id").toInt(), 1) << "idle again";
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gift").size() == 4; }));
}

TEST(QuickGift, FailureOtherLiveAndLeaving)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    h.svc->scriptJson("GET", "/wallet/gifts/mine", 200, scriptedMine(QJsonArray{}, QJsonArray{}, false));
    // Guarded, as the test deletes the button by hand and later points the same variable at a new
    // one.
    QPointer<QuickGiftButton> button = new QuickGiftButton("2", "9001", h.recharge(), h.page);
    ASSERT_TRUE(test::waitUntil([&] { return button->idleGift().has_value(); }));

    // Switched off: the first tap shows the combo at once and posts.
    button->tap();
    ASSERT_TRUE(test::waitUntil([&] { return button->combo().has_value(); }));
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gift").size() == 1; }));
    EXPECT_FALSE(h.root->findChild<GiftConfirmBox *>());

    // A shortage ends the combo and runs the recharge.
    h.svc->scriptJson("POST", "/wallet/gift", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Moedas insuficientes"}}}});
    // The combo is already running, so this tap is counted first and then refused. The refusal
    // clears the whole combo and not just the last step.
    button->tap();
    ASSERT_TRUE(test::waitUntil([&] { return h.recharges == 1; }));
    EXPECT_FALSE(GiftCombo::current().value());
    EXPECT_EQ(h.notice(), "Moedas insuficientes. Recarregue para enviar.");

    // Another live's combo does not show here, and leaving this room leaves it alone.
    GiftCombo::start(rosa(), "9002", "5");
    // There is one combo for the whole app. A button shows it only when the live matches, and
    // "9002" is not this button's "9001".
    EXPECT_FALSE(button->combo());
    EXPECT_EQ(button->ringShown(), 0.0);
    delete button.data();
    EXPECT_TRUE(GiftCombo::current().value());

    // A combo started from the sheet shows on a button built after it and sends to the sheet's recipient.
    GiftCombo::start(*GiftCatalog::byId(3), "9001", "7");
    // The combo was there before the button, so the button has to pick it up when it is built,
    // with its ring already running.
    button = new QuickGiftButton("2", "9001", h.recharge(), h.page);
    EXPECT_EQ(button->combo()->gift.value("id").toInt(), 3);
    EXPECT_EQ(button->ring().state(), QAbstractAnimation::Running);
    button->tap();
    EXPECT_EQ(button->combo()->count, 2);
    // Counts from the start of the test: the first gift, the one refused for lack of coins, and
    // this one.
    ASSERT_TRUE(test::waitUntil([&] { return h.log("/wallet/gift").size() == 3; }));
    // The combo's receiver wins over the button's own: "7" came from the sheet, while the button
    // was made for "2".
    EXPECT_EQ(h.body("/wallet/gift", 2)["StreamerId"].toString(), "7");
    EXPECT_EQ(h.body("/wallet/gift", 2)["GiftId"].toInt(), 3);
    // Leaving the room in combo ends it.
    delete button.data();
    // This combo belongs to the button's live, unlike the earlier one for "9002", so it goes with
    // the button.
    EXPECT_FALSE(GiftCombo::current().value());
}

TEST(QuickGift, ClubOnlyCatalogShowsNoButton)
{
    Host h;
    ASSERT_TRUE(h.svc);
    // The catalog's one gift is marked for club members. The quick button leaves such gifts out,
    // so it has nothing to offer.
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 8}, {"name", "Fã-clube"}, {"coins", 29}, {"member", true}}},
                       I18n::instance().lang());
    auto *button = new QuickGiftButton("2", "9001", h.recharge(), h.page);
    // Asks for visibility outright, as a layout or a parent would, and the button still has to
    // stay hidden without a gift.
    button->show();
    QTest::qWait(50);
    EXPECT_FALSE(button->idleGift());
    EXPECT_FALSE(button->isVisible()) << "no gift, no room taken";
    button->tap(); // nothing happens
    QTest::qWait(30);
    EXPECT_FALSE(GiftCombo::current().value());
    GiftCatalog::store(QJsonArray{}, "xx");
}

TEST(GoalsEditorView, RowsPickerQuantitiesAndSave)
{
    Host h(kBruno, "demo-streamer-bruno");
    ASSERT_TRUE(h.svc);
    GiftCatalog::store(QJsonArray{}, "xx"); // the picker waits for a fetch
    // Out of price order on purpose, so that the sorted picker proves something, and late enough
    // that the spinner can be seen.
    h.svc->scriptJson("GET", "/wallet/gifts", 200,
                      QJsonDocument::fromJson(QByteArray(R"([{"id":7,"name":"Castelo","coins":4999},{"id":1,"name":"Rosa","coins":1},
                          {"id":3,"name":"Café","coins":10},{"id":2,"name":"Coração","coins":5},{"id":4,"name":"Microfone","coins":49}])"))
                          .array(),
                      400);
    QJsonArray goals;
    // The goals come in different shapes: with a gift map, with a bare gift id and no target,
    // without a count, and one entry that is no map at all.
    goals.append(QJsonObject{{"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}}}, {"target", 3}, {"count", 1}});
    goals.append(QJsonObject{{"GiftId", 2}, {"count", 1}});
    goals.append(QJsonObject{{"gift", QJsonObject{{"id", 3}, {"name", "Café"}}}, {"target", 25}});
    goals.append(QJsonObject{{"gift", QJsonObject{{"id", 4}, {"name", "Microfone"}}}, {"target", 2}});
    goals.append("not a goal");
    detach(GoalsEditor::open(h.page, goals, "9001"));
    GoalsEditor *e = h.find<GoalsEditor>();
    ASSERT_TRUE(e);
    // The text entry is dropped, so five entries make four rows, which is also the most the editor
    // holds.
    ASSERT_EQ(e->rowCount(), 4);
    EXPECT_EQ(e->rowText(0), "3");
    EXPECT_EQ(e->rowText(1), "1") << "no target reads as 1";
    EXPECT_EQ(e->rowGift(1), (QJsonObject{{"id", 2}}));
    EXPECT_EQ(e->field(0)->maxLength(), GoalsEditor::kMaxDigits);
    EXPECT_EQ(e->field(0)->parentWidget()->width(), GoalsEditor::kFieldWidth);
    EXPECT_FALSE(e->addButton()->isVisible()) << "four rows: nothing to add";

    // Removing one brings "Adicionar meta" back; the picker spins until the catalog is in, cheapest first.
    click(e->findChildren<QWidget *>("removeGoal").at(3));
    // The fourth row went, Microfone, so gift 4 is free to be picked again and 1, 2 and 3 are
    // still taken.
    EXPECT_EQ(e->rowCount(), 3);
    EXPECT_TRUE(e->addButton()->isVisible());
    click(e->addButton());
    EXPECT_TRUE(e->pickerOpen());
    EXPECT_FALSE(e->addButton()->isVisible());
    EXPECT_TRUE(e->pickerSpinner()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return e->catalogLoaded(); }));
    // By price: 1, 5, 10, 49 and 4999 coins.
    EXPECT_EQ(tileIds(e->pickerTiles()), QStringList({"1", "2", "3", "4", "7"}));
    EXPECT_EQ(e->rowName(1), "Coração") << "a goal without its gift map is named from the catalog once it is in";
    h.shot("goals-picker-narrow");

    click(tileOf(e->pickerTiles(), "2"));
    // A gift can have one goal at most. The picker stays open after a repeated one, so another can
    // be chosen straight away.
    EXPECT_EQ(e->rowCount(), 3) << "a gift already there is ignored";
    EXPECT_TRUE(e->pickerOpen());
    click(tileOf(e->pickerTiles(), "7"));
    EXPECT_EQ(e->rowCount(), 4);
    // A newly added goal starts at 10, unlike a stored goal without a target, which reads as 1.
    EXPECT_EQ(e->rowText(3), "10");
    EXPECT_FALSE(e->pickerOpen());

    // Quantities: empty and letters save 1, digits as typed, 0 as typed (the service refuses it here).
    e->field(0)->setText("");
    e->field(1)->setText("abc");
    e->field(2)->setText("25");
    e->field(3)->setText("0");
    // Awaited directly, so the reply has been handled by the time the notice and the sheet are
    // checked.
    test::await(e->save());
    EXPECT_EQ(h.notice(), "Metas inválidas.");
    ASSERT_TRUE(h.root->findChild<GoalsEditor *>()) << "a failed save keeps the sheet";
    EXPECT_EQ(e->rowText(1), "abc");
    const QJsonArray puts = h.log("/live/9001/goals");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0]["method"].toString(), "PUT");
    // Row by row: the empty field and "abc" become 1, "25" stays 25 and "0" stays 0. The fields
    // keep what was typed; just the body sent is converted.
    EXPECT_EQ(test::loggedBody(puts[0]),
              QJsonDocument::fromJson(R"({"goals":[{"GiftId":1,"target":1},{"GiftId":2,"target":1},
                  {"GiftId":3,"target":25},{"GiftId":7,"target":0}]})").object());

    e->field(3)->setText("12");
    QPointer<GoalsEditor> editor(e);
    click(e->saveButton());
    // A successful save closes the sheet by itself, unlike the refused one above, so e must not be
    // used from here on.
    ASSERT_TRUE(test::waitUntil([&] { return !editor; }));
    EXPECT_EQ(h.notice(), "Metas salvas!");
    const QJsonArray kept = h.svc->control("GET", "goals/9001").toArray();
    ASSERT_EQ(kept.size(), 4);
    // The editor sends ids and targets alone; the gift's name in the stored goal was added by the
    // service.
    EXPECT_EQ(kept[3]["gift"]["name"].toString(), "Castelo");
    EXPECT_EQ(kept[3]["target"].toInt(), 12);
    GiftCatalog::store(QJsonArray{}, "xx");
}

TEST(GoalsEditorView, RemovingEverythingAndAnOddLiveId)
{
    Host h(kBruno, "demo-streamer-bruno");
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    QJsonArray goals{QJsonObject{{"GiftId", 1}, {"target", 5}}};
    detach(GoalsEditor::open(h.page, goals, "9001"));
    GoalsEditor *e = h.find<GoalsEditor>();
    ASSERT_TRUE(e);
    QPointer<GoalsEditor> editor(e);
    // With no rows left, saving is still allowed. It sends an empty list, which removes the goals
    // and gets its own notice.
    e->removeRow(0);
    click(e->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !editor; }));
    EXPECT_EQ(h.body("/live/9001/goals"), (QJsonObject{{"goals", QJsonArray{}}}));
    EXPECT_EQ(h.notice(), "Metas removidas.");

    // The live id is one path segment, whatever it holds.
    h.svc->scriptJson("PUT", "*", 200, QJsonObject{});
    // Unescaped, the slash would split the id into two path segments and the question mark would
    // start a query, so the request would go to another address.
    detach(GoalsEditor::open(h.page, goals, "90/01?x"));
    e = h.find<GoalsEditor>();
    ASSERT_TRUE(e);
    test::await(e->save());
    const QJsonArray all = h.svc->log();
    ASSERT_FALSE(all.isEmpty());
    // The raw address is compared here, because a decoded path would hide whether the id was
    // escaped.
    EXPECT_EQ(all.last()["url"].toString(), "/live/90%2F01%3Fx/goals");
}

TEST(GiftersSheetView, EmptyThenRankedRowsThatStayOpen)
{
    Host h;
    ASSERT_TRUE(h.svc);
    QList<QJsonObject> opened;
    detach(GiftersSheet::open(h.page, "9001", [&](const QJsonObject &u) { opened << u; }));
    GiftersSheet *s = h.find<GiftersSheet>();
    ASSERT_TRUE(s);
    ASSERT_TRUE(test::waitUntil([&] { return !s->loading(); }));
    EXPECT_TRUE(s->emptyText()->isVisible());
    EXPECT_EQ(s->emptyText()->text(), "Ninguém enviou presentes nesta live ainda.");
    h.shot("gifters-empty-narrow");
    // Closed before the next one opens, so that find() gets the new sheet and not this one.
    Navigator::close(s);

    QJsonArray rows;
    const char *names[] = {"Ana Souza", "Pedro Alves", "Marina Luz", "Carla Mendes", "Lia"};
    // Levels fall by 9 from 50 to 14, and the coins are 125000 divided by the place, so the rows
    // already come in ranking order.
    for (int i = 0; i < 5; ++i) {
        QJsonObject user{{"id", i + 1}, {"nickname", names[i]}, {"level", 50 - i * 9}};
        // The last member gets no username at all, not an empty one.
        if (i != 4)
            user.insert("username", QString(names[i]).split(' ').first().toLower());
        rows.append(QJsonObject{{"user", user}, {"coins", 125000 / (i + 1)}});
    }
    rows.append(QJsonObject{{"coins", 3}}); // no user map
    h.svc->scriptJson("GET", "/live/9001/gifters", 200, QJsonObject{{"rows", rows}});
    detach(GiftersSheet::open(h.page, "9001", [&](const QJsonObject &u) { opened << u; }));
    s = h.find<GiftersSheet>();
    ASSERT_TRUE(s);
    ASSERT_TRUE(test::waitUntil([&] { return !s->loading(); }));
    // The row without a user map is kept as a sixth one: a gifter who cannot be named still holds
    // a place.
    ASSERT_EQ(s->rowWidgets().size(), 6);
    // The labels are found by object name inside each row, so the checks do not depend on the
    // row's layout.
    auto place = [&](int i) { return s->rowWidgets()[i]->findChild<SafeText *>("place"); };
    EXPECT_EQ(place(0)->text(), "1");
    EXPECT_EQ(place(3)->text(), "4");
    EXPECT_EQ(s->rowWidgets()[4]->findChild<SafeText *>("username")->text(), "@") << "no username: a lone @";
    // Grouped with a dot, as the Portuguese interface writes thousands.
    EXPECT_EQ(s->rowWidgets()[0]->findChild<SafeText *>("coins")->text(), "125.000");
    h.shot("gifters-full-narrow");
    click(s->rowWidgets()[1]);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0]["nickname"].toString(), "Pedro Alves");
    EXPECT_TRUE(h.root->findChild<GiftersSheet *>()) << "the sheet stays open";
    Navigator::close(s);

    // A failure shows its notice, then the empty text.
    h.svc->scriptJson("GET", "/live/9001/gifters", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Ranking fora do ar."}}}});
    detach(GiftersSheet::open(h.page, "9001", {}));
    s = h.find<GiftersSheet>();
    ASSERT_TRUE(s);
    ASSERT_TRUE(test::waitUntil([&] { return !s->loading(); }));
    // Loading ends even on a failure here, so the empty text appears in place of a spinner that
    // would not stop.
    EXPECT_EQ(h.notice(), "Ranking fora do ar.");
    EXPECT_TRUE(s->emptyText()->isVisible());
}

TEST(GiftsService, SendsRaiseGoalsAndTheRankingOverTheSocket)
{
    Host h;
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    // The streamer sets a goal; a viewer in the room hears the counts and the ranking grow.
    Api::securityToken = "demo-streamer-bruno";
    const QJsonObject goalBody{{"goals", QJsonArray{QJsonObject{{"GiftId", 1}, {"target", 3}}}}};
    // Sent with the streamer's token, since the goals belong to the streamer's live; the gifts
    // below go out with the viewer's.
    test::await(Api::put("/live/9001/goals", goalBody));
    Api::securityToken = "demo-member-ana";
    // An open connection would still belong to whoever opened it. Closing first makes the new one
    // start with the token just set.
    Realtime::close();
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    QList<QJsonObject> goalsSeen, topSeen;
    // The handlers write to lists on this function's stack, so they have to be taken off again
    // before the test ends.
    const auto g = Realtime::on("live:goals", [&](const QJsonValue &p) { goalsSeen << p.toObject(); });
    const auto t = Realtime::on("live:top", [&](const QJsonValue &p) { topSeen << p.toObject(); });
    const QJsonObject ack = test::await(Realtime::join("9001"));
    EXPECT_EQ(ack["goals"].toArray().size(), 1) << "joining answers the goals";
    // Nobody has sent a gift yet; this counts gifters, as the check on 1 after two gifts shows.
    EXPECT_EQ(ack["count"].toInt(), 0);
    // Each gift is awaited before the next, so the two updates arrive one after the other and the
    // last one holds the total.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(test::await(LiveExtras::sendGift(h.page, *GiftCatalog::byId(1), "9001", {}, "2")));
    ASSERT_TRUE(test::waitUntil([&] { return goalsSeen.size() == 2 && topSeen.size() == 2; }));
    EXPECT_EQ(goalsSeen.last()["goals"][0]["count"].toInt(), 2);
    EXPECT_EQ(topSeen.last()["top"][0]["user"]["nickname"].toString(), "Ana Souza");
    EXPECT_EQ(topSeen.last()["top"][0]["coins"].toInt(), 2);
    // Two gifts, one sender: the coins add up to 2 while the number of gifters stays at 1.
    EXPECT_EQ(topSeen.last()["count"].toInt(), 1);
    // A gift to a guest is not the streamer's goal.
    EXPECT_TRUE(test::await(LiveExtras::sendGift(h.page, *GiftCatalog::byId(1), "9001", {}, "3")));
    ASSERT_TRUE(test::waitUntil([&] { return topSeen.size() == 3; }));
    // The ranking update for the guest's gift has already arrived, so a goals update sent along
    // with it would normally be here too; there is none.
    EXPECT_EQ(goalsSeen.size(), 2);
    // Taken off by the handle that on() returned, before the lists they write to go out of scope.
    Realtime::off("live:goals", g);
    Realtime::off("live:top", t);
    Realtime::leave("9001");
    Realtime::close();
}

TEST(GiftShots, PanelClusterAndWideSheets)
{
    Host h(kBruno, "demo-streamer-bruno", {1280, 720});
    ASSERT_TRUE(h.svc);
    test::await(GiftCatalog::load());
    // Together these give "Metas 2/4". Rosa has 7 of 5 and counts as reached, shown as 5/5.
    // Coração, with 0 of 0, is reached as well. Café at 3 of 10 and Castelo at 0 of 2 are not.
    const QJsonArray goals{QJsonObject{{"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}}}, {"count", 7}, {"target", 5}},
                           QJsonObject{{"gift", QJsonObject{{"id", 3}, {"name", "Café com leite e canela"}}}, {"count", 3}, {"target", 10}},
                           QJsonObject{{"GiftId", 7}, {"count", 0}, {"target", 2}},
                           QJsonObject{{"gift", QJsonObject{{"id", 2}, {"name", "Coração"}}}, {"count", 0}, {"target", 0}}};
    auto *panel = new GoalsPanel(goals, {}, h.page);
    panel->move(1000, 80);
    panel->show();
    QList<QJsonObject> top;
    for (const char *name : {"Ana Souza", "Pedro", "Marina Luz", "Lia"})
        top << QJsonObject{{"user", QJsonObject{{"nickname", name}}}};
    auto *cluster = new TopGifters(top, [] {}, h.page);
    cluster->move(900, 20);
    EXPECT_EQ(cluster->width(), 72);
    EXPECT_EQ(panel->title(), "Metas 2/4");
    // The second goal carries a longer name of its own, yet the panel prints "Café": the catalog's
    // name goes before the one in the goal.
    EXPECT_EQ(panel->text(), "Metas 2/4\nRosa 5/5\nCafé 3/10\nCastelo 0/2\nCoração 0/0")
        << "names from the catalog; counts past the target stop at it";
    h.closeUp(panel, "goals-panel-open", 12);
    h.closeUp(cluster, "top-gifters", 12);
    panel->toggle();
    h.closeUp(panel, "goals-panel-closed", 12);

    detach(GoalsEditor::open(h.page, goals, "9001"));
    GoalsEditor *e = h.find<GoalsEditor>();
    ASSERT_TRUE(e);
    // Four rows are the most, so one has to go before the picker can be opened for another.
    e->removeRow(3);
    e->openPicker();
    ASSERT_TRUE(test::waitUntil([&] { return e->catalogLoaded(); }));
    h.shot("goals-picker-wide");
    Navigator::close(e);

    QJsonArray rows;
    // Nine members fill the wide sheet. The levels go from 52 down to 4 in steps of 6, so the
    // picture shows a spread of level badges.
    for (int i = 0; i < 9; ++i)
        rows.append(QJsonObject{{"user", QJsonObject{{"nickname", QString("Membro %1").arg(i + 1)}, {"username", QString("membro%1").arg(i + 1)},
                                                    {"level", 52 - i * 6}}},
                                {"coins", 90000 - i * 9000}});
    h.svc->scriptJson("GET", "/live/9001/gifters", 200, QJsonObject{{"rows", rows}});
    detach(GiftersSheet::open(h.page, "9001", {}));
    GiftersSheet *g = h.find<GiftersSheet>();
    ASSERT_TRUE(g);
    ASSERT_TRUE(test::waitUntil([&] { return !g->loading(); }));
    h.shot("gifters-full-wide");
}
