// Staff's earnings adjustments and courtesy coins: the amount, reason and coin rules, the dialogs against the
// stand-in (what is asked, confirmed and sent), the users page opening them, and the one package store.
#include "activity/admin/AdminUsers.h"
#include "activity/agency/AgencyDetail.h"
#include "activity/walletAdmin/WalletAdmin.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "component/Ui/MoneyField.h"
#include "util/Format.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "PanelSupport.h"
#include "support/PrintQString.h"

using paneltest::Host;

namespace {

// Returns the logged request body as the text that was sent. The comparisons below therefore cover
// key order and whether an id is a number or a string, which comparing parsed objects would not
// show in full.
QString walletRaw(const QJsonValue &entry) { return entry["body"].toString(); }

// Dialogs open some time after the call that asks for them, so this waits for the widget of that
// object name. Callers check the result for null before using it.
QWidget *walletDialog(Host &h, const QString &name) { return h.waitShown<QWidget>(name); }

// Writes both fields of the open adjustment dialog through their controllers, with no key events,
// and leaves the dialog open for the caller to answer. A failed ASSERT here returns from this
// helper alone, not from the test that called it.
void fill(Host &h, const QString &amount, const QString &reason)
{
    QWidget *box = walletDialog(h, "adjustDialog");
    ASSERT_TRUE(box);
    box->findChild<MoneyField *>("adjustAmount")->controller()->setText(amount);
    box->findChild<Field *>("adjustReason")->params().controller->setText(reason);
}

const QJsonObject kAna{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};

} // namespace

TEST(WalletAdmin, AmountsReasonsAndCoins)
{
    const struct
    {
        const char *typed;
        const char *lang;
        // Holds either the amount in centavos or the refusal sentence. Comparing variants also
        // compares which of the two is held, so a message can never pass for an amount.
        std::variant<qint64, QString> read;
    } amounts[] = {
        {"10,5", "pt", qint64(1050)},
        {"10,50", "pt", qint64(1050)},
        {"1.234,56", "pt", qint64(123456)},
        {"R$ 7", "pt", qint64(700)},
        {"1,234.56", "en", qint64(123456)},
        {"10.50", "pt", QString("Escreva o valor como 10,50.")},
        {"10,50", "en", QString("Write the amount as 10.50.")},
        {"-5", "pt", QString("Escreva o valor como 10,50.")},
        {"", "pt", QString("Informe o valor")},
        {"abc", "pt", QString("Informe o valor")},
        {"0", "pt", QString("Informe o valor")},
        {"0,00", "pt", QString("Informe o valor")},
    };
    // The language is both set globally and passed to amountOf, so the parsing rule and the
    // sentence agree in each row. "10,50" is 1050 in Portuguese but refused in English, where the
    // comma groups thousands: "1,234.56" gives 123456.
    for (const auto &a : amounts) {
        test::await(I18n::set(a.lang));
        EXPECT_EQ(WalletAdmin::amountOf(a.typed, a.lang), a.read) << a.typed << " " << a.lang;
    }
    // The language outlives this test, and the later ones press buttons by their Portuguese
    // labels, so it is put back.
    test::await(I18n::set("pt"));

    // The reason is trimmed before its length is judged: " ab " leaves two characters and is
    // refused, while "  abc " leaves three and comes back without its spaces.
    EXPECT_EQ(WalletAdmin::reasonOf(" ab "), std::nullopt);
    EXPECT_EQ(WalletAdmin::reasonOf("  abc "), std::optional<QString>("abc"));
    EXPECT_EQ(WalletAdmin::reasonOf(""), std::nullopt);
    // Zero doubles as "no usable count". Empty text gives it, and so does the twenty-digit number,
    // which is past the 64-bit maximum of about 9.2e18 and must not wrap round to some other
    // count.
    const struct
    {
        const char *typed;
        qint64 coins;
    } coins[] = {{"", 0}, {"0", 0}, {"100", 100}, {"99999999999999999999", 0}};
    for (const auto &c : coins)
        EXPECT_EQ(WalletAdmin::coinsOf(c.typed), c.coins) << c.typed;

    // The line under the staff money field: the amount as read, or the form expected.
    EXPECT_EQ(MoneyField::reading("10,5", "pt").text, Format::money(1050));
    // A refused form is told apart from an empty field: "10.50" sets the flag, while blank text
    // reads as an empty line.
    EXPECT_TRUE(MoneyField::reading("10.50", "pt").refused);
    EXPECT_EQ(MoneyField::reading("  ", "pt").text, "");
    // With true as the third argument a minus sign is accepted, so "-5" reads as -500 centavos.
    // amountOf refuses the same text, because there the sign comes from the dialog's choice.
    EXPECT_EQ(MoneyField::reading("-5", "pt", true).text, Format::money(-500));

    // The owner is a list of pairs rather than a map because its order shows in the request body:
    // UserId comes before AgencyId when both are given. With neither id the list is empty.
    const auto both = WalletAdmin::ownerOf(QString("2"), QString("501"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0).first, "UserId");
    EXPECT_EQ(both.at(1).first, "AgencyId");
    EXPECT_TRUE(WalletAdmin::ownerOf(std::nullopt, std::nullopt).isEmpty());
}

TEST(WalletAdmin, AnAgencysEarningsFromItsPage)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // The host starts with an empty object where the next test passes paneltest::carla(), so the
    // session is refreshed before the page is made.
    Host h({1100, 900}, QJsonObject(), "demo-admin-carla");
    test::await(Session::refresh());
    auto *page = new AgencyDetail("501");
    h.nav()->push(page);
    // The page loads its record asynchronously; the button is looked up after the record has
    // arrived.
    ASSERT_TRUE(test::waitUntil([&] { return page->record().has_value(); }));
    auto *button = page->findChild<GhostButton *>("agencyAdjust");
    ASSERT_TRUE(button && button->isVisible());
    // Drops the page's own loading requests from the log. Without this the last check, that the
    // agency is not fetched again, would count the first load.
    s->clearLog();

    // "10.50" in Portuguese is refused with the form expected, and nothing is sent.
    auto adjusting = page->adjust();
    // adjust() has already started and is now waiting for an answer to its dialog. The test awaits
    // it after pressing a button; awaiting it here would leave nobody to answer.
    ASSERT_TRUE(walletDialog(h, "adjustDialog"));
    EXPECT_FALSE(button->enabledForTap()) << "the button stays off while the adjustment runs";
    const QJsonArray balance = paneltest::requests(s, "GET", "/wallet/admin/balance");
    // The balance is fetched once, before the dialog is filled in, and is asked with the agency's
    // id alone.
    ASSERT_EQ(balance.size(), 1);
    EXPECT_EQ(paneltest::queryOf(balance.first()), QJsonObject({{"AgencyId", "501"}}));
    EXPECT_EQ(paneltest::texts(walletDialog(h, "adjustDialog"), "adjustBalance"), QStringList{"Ganhos agora: " + Format::money(15000)});
    fill(h, "10.50", "Bônus de dezembro");
    auto *amountField = walletDialog(h, "adjustDialog")->findChild<MoneyField *>("adjustAmount");
    auto *body = walletDialog(h, "adjustDialog")->findChild<QScrollArea *>();
    // The new height settles over later turns of the event loop, hence the wait. The scroll bar is
    // checked too, because a dialog that merely scrolled would also give the field its full
    // height.
    EXPECT_TRUE(test::waitUntil([&] {
        return amountField->height() >= amountField->sizeHint().height() && !body->verticalScrollBar()->isVisible();
    }))
        << "the refusal line grows the dialog instead of squashing the field";
    EXPECT_TRUE(test::saveShot(*h.root, "agency", "dialog-adjust-refused"));
    // Saving a refused amount ends the whole run: the refusal is repeated as a notice, no
    // confirmation is asked and the button comes back on.
    ASSERT_TRUE(h.press("Salvar"));
    test::await(std::move(adjusting));
    EXPECT_EQ(test::noticeText(*h.root), "Escreva o valor como 10,50.");
    EXPECT_TRUE(paneltest::requests(s, "POST", "/wallet/admin/adjustment").isEmpty());
    EXPECT_TRUE(button->enabledForTap());

    // "10,50": confirmed as R$ 10,50, then sent as 1050 centavos with the agency's id.
    adjusting = page->adjust();
    // The reason is padded on purpose; the body compared below must carry it trimmed.
    fill(h, "10,50", "  Bônus de dezembro ");
    ASSERT_TRUE(h.press("Salvar"));
    // The confirmation is a second dialog that comes up after the first is saved, so the test
    // waits for its answer before pressing it.
    ASSERT_TRUE(test::waitUntil([&] { return h.dialogShows("Adicionar"); }));
    EXPECT_FALSE(paneltest::texts(h.root.get(), QString()).filter("Adicionar " + Format::money(1050) + " a Estrela Talentos?").isEmpty());
    EXPECT_TRUE(test::saveShot(*h.root, "agency", "dialog-adjust-confirm"));
    ASSERT_TRUE(h.press("Adicionar"));
    test::await(std::move(adjusting));
    const QJsonArray posts = paneltest::requests(s, "POST", "/wallet/admin/adjustment");
    ASSERT_EQ(posts.size(), 1);
    // An exact text match: the agency's id is a string, the amount is a number, and no UserId key
    // appears when the caller gave none.
    EXPECT_EQ(walletRaw(posts.first()), R"({"AgencyId":"501","amountCentavos":1050,"reason":"Bônus de dezembro"})");
    // The account held 15000 centavos, and 15000 + 1050 = 16050.
    EXPECT_EQ(test::noticeText(*h.root), "Ajuste feito. Ganhos agora: " + Format::money(16050) + ".");
    EXPECT_TRUE(paneltest::requests(s, "GET", "/agency/501").isEmpty()) << "the page does not reload after it";
}

TEST(WalletAdmin, RemovingWithBothIdsAndWhatSendsNothing)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({900, 860}, paneltest::carla(), "demo-admin-carla");
    // adjustEarnings is called directly here, so the widget on top of the navigator serves as its
    // context.
    QWidget *ctx = h.nav()->top();

    // A failed balance opens no dialog.
    s->scriptJson("GET", "/wallet/admin/balance", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}});
    // With no dialog to answer, the call can be awaited at once. The msg inside the $error object
    // becomes the notice.
    test::await(adjustEarnings(ctx, "Bruno Lima (@bruno)", QString("2")));
    EXPECT_EQ(test::noticeText(*h.root), "Fora do ar.");
    EXPECT_FALSE(h.shown<QWidget>("adjustDialog"));

    // Each row passes through the dialog and is refused after "Salvar", before any confirmation.
    // In the last row the amount 5 is good, but " ab " trims to two characters, so the notice is
    // about the reason.
    const struct
    {
        const char *amount;
        const char *reason;
        const char *notice;
    } refused[] = {{"", "abc", "Informe o valor"}, {"abc", "abc", "Informe o valor"}, {"0,00", "abc", "Informe o valor"},
                   {"5", " ab ", "Informe o motivo do ajuste"}};
    for (const auto &r : refused) {
        // Emptied for each row, so that the check for no adjustment speaks of this row alone.
        s->clearLog();
        auto adjusting = adjustEarnings(ctx, "Bruno Lima (@bruno)", QString("2"), QString("501"));
        fill(h, r.amount, r.reason);
        ASSERT_TRUE(h.press("Salvar"));
        test::await(std::move(adjusting));
        EXPECT_EQ(test::noticeText(*h.root), QString(r.notice)) << r.amount;
        EXPECT_TRUE(paneltest::requests(s, "POST", "/wallet/admin/adjustment").isEmpty());
    }
    // Cancelling sends nothing; so does a "no" to the confirmation.
    s->clearLog();
    auto adjusting = adjustEarnings(ctx, "Bruno Lima (@bruno)", QString("2"), QString("501"));
    ASSERT_TRUE(walletDialog(h, "adjustDialog"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(adjusting));
    EXPECT_TRUE(paneltest::requests(s, "POST", "").isEmpty());

    // "Remover" 5: asked in the danger colours, sent as -500, the member's id first.
    s->clearLog();
    adjusting = adjustEarnings(ctx, "Bruno Lima (@bruno)", QString("2"), QString("501"));
    QWidget *box = walletDialog(h, "adjustDialog");
    ASSERT_TRUE(box);
    // The sign comes from this chip and not from the typed text: 5 is read as 500 centavos and
    // negated on sending. The two chips exclude each other, so choosing this one must clear the
    // other.
    paneltest::click(box->findChild<Chip *>("adjustRemove"));
    EXPECT_TRUE(box->findChild<Chip *>("adjustRemove")->selected());
    EXPECT_FALSE(box->findChild<Chip *>("adjustAdd")->selected());
    fill(h, "5", "abc");
    ASSERT_TRUE(h.press("Salvar"));
    ASSERT_TRUE(test::waitUntil([&] { return h.dialogShows("Remover"); }));
    // The question names the amount without a sign, since "Remover" already tells the direction;
    // the minus appears in the request body alone.
    EXPECT_FALSE(paneltest::texts(h.root.get(), QString()).filter("Remover " + Format::money(500) + " de Bruno Lima (@bruno)?").isEmpty());
    ASSERT_TRUE(h.press("Remover"));
    test::await(std::move(adjusting));
    const QJsonArray balance = paneltest::requests(s, "GET", "/wallet/admin/balance");
    // One balance request covers the whole run: the new balance is not asked for again after the
    // adjustment.
    ASSERT_EQ(balance.size(), 1);
    // Both ids go into the query. Comparing JSON objects ignores key order, unlike the body check
    // below.
    EXPECT_EQ(paneltest::queryOf(balance.first()), QJsonObject({{"UserId", "2"}, {"AgencyId", "501"}}));
    const QJsonArray posts = paneltest::requests(s, "POST", "/wallet/admin/adjustment");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(walletRaw(posts.first()), R"({"UserId":"2","AgencyId":"501","amountCentavos":-500,"reason":"abc"})");
}

// Converting a double such as 1e300 to a 64-bit integer is undefined in C++, so the range has to
// be checked before the conversion. The same holds for both replies that carry a balance: the one
// shown in the dialog and the one shown in the closing notice.
TEST(WalletAdmin, BalancesPastAnyAmountNeverCrash)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({900, 860}, paneltest::carla(), "demo-admin-carla");
    QWidget *ctx = h.nav()->top();
    // Past what 64 bits hold, of another kind, or not a map: read as no amount.
    const QJsonValue replies[] = {QJsonObject{{"earningCentavos", 1e300}}, QJsonObject{{"earningCentavos", -1e300}},
                                  QJsonObject{{"earningCentavos", "1e300"}}, QJsonArray{1e300}, 1e300};
    for (const QJsonValue &reply : replies) {
        // Used in failure messages. A QJsonDocument takes an object or an array at the top, so the
        // reply is wrapped in an array to let the bare number print too.
        const QString shown = QString::fromUtf8(QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact));
        // Both steps get the same odd reply: this one feeds the dialog's balance line, the next
        // one the notice after sending.
        s->scriptJson("GET", "/wallet/admin/balance", 200, reply);
        s->scriptJson("POST", "/wallet/admin/adjustment", 200, reply);
        s->clearLog();
        auto adjusting = adjustEarnings(ctx, "Bruno Lima (@bruno)", QString("2"), QString("501"));
        QWidget *box = walletDialog(h, "adjustDialog");
        ASSERT_TRUE(box) << shown.toStdString();
        EXPECT_EQ(paneltest::texts(box, "adjustBalance"), QStringList{"Ganhos agora: " + Format::money(0)}) << shown.toStdString();
        fill(h, "5", "abc");
        ASSERT_TRUE(h.press("Salvar"));
        ASSERT_TRUE(h.press("Adicionar"));
        test::await(std::move(adjusting));
        // An unreadable balance does not block the adjustment; it is still sent once.
        EXPECT_EQ(paneltest::requests(s, "POST", "/wallet/admin/adjustment").size(), 1);
        EXPECT_EQ(test::noticeText(*h.root), "Ajuste feito. Ganhos agora: " + Format::money(0) + ".") << shown.toStdString();
    }
}

TEST(WalletAdmin, CourtesyCoinsFromTheUsersPage)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *users = new AdminUsers;
    h.nav()->push(users);
    ASSERT_TRUE(test::waitUntil([&] { return !users->rows().isEmpty(); }));
    // The row is found by username rather than by position, so the test does not depend on the
    // order of the list. If no row matches, the object stays empty and the assertion below stops
    // the test.
    QJsonObject ana;
    for (const QJsonObject &u : users->rows())
        if (u["username"] == "ana")
            ana = u;
    ASSERT_FALSE(ana.isEmpty());

    // The edit dialog's button closes it and opens the courtesy dialog; empty and 0 send nothing.
    for (const char *typed : {"", "0"}) {
        s->clearLog();
        auto editing = users->edit(ana);
        // The edit call stays pending while the courtesy dialog is open, so awaiting it below
        // covers both dialogs.
        paneltest::click(h.waitShown<QWidget>("giveCoins"));
        QWidget *box = walletDialog(h, "courtesyDialog");
        ASSERT_TRUE(box);
        EXPECT_FALSE(h.shown<QWidget>("userDialog"));
        box->findChild<Field *>("courtesyCoins")->params().controller->setText(typed);
        ASSERT_TRUE(h.press("Adicionar"));
        test::await(std::move(editing));
        EXPECT_EQ(test::noticeText(*h.root), "Informe a quantidade de moedas");
        EXPECT_TRUE(paneltest::requests(s, "POST", "/wallet/admin/courtesy").isEmpty());
        EXPECT_TRUE(paneltest::requests(s, "PUT", "").isEmpty()) << "the edit dialog's choices are not saved";
    }
    s->clearLog();
    auto editing = users->edit(ana);
    paneltest::click(h.waitShown<QWidget>("giveCoins"));
    QWidget *box = walletDialog(h, "courtesyDialog");
    ASSERT_TRUE(box);
    auto *field = box->findChild<Field *>("courtesyCoins");
    // Real key presses go through the input's filter, which setting the controller's text could
    // sidestep. The letters of "1a0x0" are dropped one by one and 100 remains.
    QTest::keyClicks(field->lineEdit(), "1a0x0");
    EXPECT_EQ(field->text(), "100") << "digits only";
    EXPECT_TRUE(test::saveShot(*h.root, "agency", "dialog-courtesy"));
    ASSERT_TRUE(h.press("Adicionar"));
    test::await(std::move(editing));
    const QJsonArray posts = paneltest::requests(s, "POST", "/wallet/admin/courtesy");
    ASSERT_EQ(posts.size(), 1);
    // UserId is a JSON number here, while the adjustment requests send their ids as strings.
    EXPECT_EQ(walletRaw(posts.first()), R"({"UserId":1,"coins":100})");
    // The 100 coins bring the balance to 250100, and the notice groups thousands with a point, as
    // Portuguese does.
    EXPECT_EQ(test::noticeText(*h.root), "100 moedas de cortesia para @ana. Agora tem 250.100 moedas.");

    // "Ajustar ganhos" asks the member's balance, labelled with the name and the @.
    s->clearLog();
    editing = users->edit(ana);
    paneltest::click(h.waitShown<QWidget>("adjustEarnings"));
    box = walletDialog(h, "adjustDialog");
    ASSERT_TRUE(box);
    EXPECT_EQ(paneltest::texts(box, "adjustLabel"), QStringList{"Ana Souza (@ana)"});
    // The id is a number in the member's record but text in a query. No AgencyId is sent for an
    // adjustment opened from this page.
    EXPECT_EQ(paneltest::queryOf(paneltest::requests(s, "GET", "/wallet/admin/balance").first()), QJsonObject({{"UserId", "1"}}));
    EXPECT_TRUE(test::saveShot(*h.root, "agency", "dialog-adjust-member"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(editing));
}

// Talks to the service directly with no interface in between: an administrator's token edits the
// catalogue and a member's token reads the shop.
TEST(CoinPackages, ACatalogueEditReachesTheShop)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // Asks the shop afresh on each call, so every check sees the edits made before it. Keying the
    // rows by id gives sorted keys, which makes the list comparisons independent of the order of
    // the reply.
    auto sold = [s] {
        QJsonObject byId;
        for (const QJsonValue &p : s->call("GET", "/wallet/packages", {}, "demo-member-ana")["rows"].toArray())
            byId.insert(QString::number(p["id"].toInt()), p);
        return byId;
    };
    EXPECT_EQ(sold().keys(), QStringList({"1", "2", "3", "4"})) << "package 5 is not switched on";
    EXPECT_EQ(sold().value("2")["coins"].toInt(), 500);
    const QJsonValue edited = s->call("PUT", "/wallet/admin/packages/2",
                                      QJsonObject{{"name", "Saco grande"}, {"creditCentavos", 5000}, {"priceCentavos", 3990}},
                                      "demo-admin-carla");
    // A refusal comes back as an $error object inside the returned value, so it has to be looked
    // for explicitly.
    ASSERT_FALSE(edited["$error"].isObject());
    const QJsonValue two = sold().value("2");
    EXPECT_EQ(two["name"].toString(), "Saco grande");
    // The edit sends no coin count. At 5 centavos a coin, a value of 5000 centavos makes 1000
    // coins.
    EXPECT_EQ(two["coins"].toInt(), 1000) << "the coins follow the value at the coin price";
    EXPECT_EQ(two["priceCentavos"].toInt(), 3990);
    // 95 % of 3990 is 3790.5, which is rounded up to 3791.
    EXPECT_EQ(two["sitePriceCentavos"].toInt(), 3791) << "the site discount of 5 %";
    // An edit may carry a single field. Switching package 2 off and package 5 on moves them out of
    // and into the shop's list.
    s->call("PUT", "/wallet/admin/packages/2", QJsonObject{{"isActive", false}}, "demo-admin-carla");
    s->call("PUT", "/wallet/admin/packages/5", QJsonObject{{"isActive", true}}, "demo-admin-carla");
    EXPECT_EQ(sold().keys(), QStringList({"1", "3", "4", "5"}));
    // What is not on sale cannot be bought.
    const QJsonValue bought = s->call("POST", "/wallet/purchase/site", QJsonObject{{"CreditPackageId", 2}, {"method", "PIX"}},
                                      "demo-member-ana");
    EXPECT_TRUE(bought["$error"].isObject());
}
