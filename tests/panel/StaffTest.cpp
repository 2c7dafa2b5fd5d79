// The staff pages against the stand-in: withdrawals (authorise once, refuse, failures), reports (raw reasons, no
// target, block then resolve), member accounts (the save chain) and the catalogues (money both ways, picture
// addresses, the switch, the two views).
#include "activity/admin/AdminReports.h"
#include "activity/admin/AdminUsers.h"
#include "activity/admin/AdminWithdrawals.h"
#include "activity/admin/Catalog.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Detach.h"
#include "util/I18n.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;
using paneltest::queryOf;
using paneltest::texts;

namespace {

// Pushes a new page and hands it back once its first load has ended. The wait is an EXPECT because
// an ASSERT macro returns without a value, which a function returning T* cannot do; a page that
// never finishes loading therefore marks the test failed but still comes back to the caller.
template<class T>
T *openPage(Host &h)
{
    auto *page = new T;
    h.nav()->push(page);
    EXPECT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    return page;
}

// Looks at loading() alone, so a page that has not begun to reload passes at once. Call it only
// after a step that has already started the load; where that is uncertain, wait for the request to
// appear in the log first.
bool settled(StaffList *page) { return test::waitUntil([&] { return !page->loading(); }); }

} // namespace

TEST(AdminWithdrawals, TablesOfLabelsAndNotices)
{
    // The type is a QJsonValue, not a string, so the table can also hold what a reply should not
    // contain: a number and a null. Those, and a code outside the three known ones, must give an
    // empty label and not the raw code.
    struct
    {
        QJsonValue type;
        QString label;
    } owners[] = {{"USER", "Streamer"}, {"AGENCY", "Agência"}, {"PLATFORM", "Plataforma"}, {"BANK", ""}, {3, ""}, {{}, ""}};
    for (const auto &o : owners)
        EXPECT_EQ(AdminWithdrawals::ownerLabel(o.type), o.label);
    // "PAID" is the one status here that announces a finished payout. An object without a status
    // and a reply that is not even an object both fall back to the waiting text, so the page does
    // not claim a payment the service did not report.
    struct
    {
        QJsonValue reply;
        QString notice;
    } notices[] = {
        {QJsonObject{{"status", "PAID"}}, "Pix enviado e saque pago!"},
        {QJsonObject{{"status", "SENDING"}}, "Pix autorizado. O saque fica como pago quando o Efí confirmar."},
        {QJsonObject{}, "Pix autorizado. O saque fica como pago quando o Efí confirmar."},
        {QJsonArray{}, "Pix autorizado. O saque fica como pago quando o Efí confirmar."},
    };
    for (const auto &n : notices)
        EXPECT_EQ(AdminWithdrawals::authorizedNotice(n.reply), n.notice);
}

TEST(AdminWithdrawals, AuthoriseOnceRefuseAndFailures)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    s->clearLog();
    auto *page = openPage<AdminWithdrawals>(h);
    QJsonArray gets = paneltest::requests(s, "GET", "/wallet/admin/withdrawals");
    ASSERT_EQ(gets.size(), 1);
    // The whole query is compared, so an additional parameter would fail as surely as a missing
    // one. The limit is the text "100", since query values are text.
    EXPECT_EQ(queryOf(gets.first()), QJsonObject({{"status", "PENDING"}, {"limit", "100"}}));
    ASSERT_EQ(page->rows().size(), 2);
    QWidget *bruno = page->card("withdrawal:7001");
    ASSERT_TRUE(bruno);
    EXPECT_EQ(texts(bruno, "withdrawalOwner"), QStringList{"Streamer"});

    // A failed authorisation reloads nothing.
    const QJsonObject brunoRow = page->rows().last().value("id").toInt() == 7001 ? page->rows().last() : page->rows().first();
    s->clearLog();
    s->script({{"method", "PUT"}, {"path", "/wallet/admin/withdrawal/7001/authorize"}, {"status", 500}, {"json", QJsonObject{}}});
    // The call stops at its confirmation dialog, so it is started and kept, the button is pressed,
    // and only then is it awaited. Awaiting it before the press would wait for an answer nobody
    // gives.
    auto failed = page->authorize(brunoRow);
    ASSERT_TRUE(h.press("Autorizar e pagar"));
    test::await(std::move(failed));
    EXPECT_EQ(paneltest::requests(s, "PUT", "/wallet/admin/withdrawal/7001/authorize").size(), 1);
    EXPECT_TRUE(paneltest::requests(s, "GET", "/wallet/admin/withdrawals").isEmpty());
    EXPECT_EQ(page->rows().size(), 2);
    s->clearLog();

    // Authorised: the confirmation names amount, holder and key; a second tap meanwhile sends nothing more.
    auto first = page->authorize(page->rows().last().value("id").toInt() == 7001 ? page->rows().last() : page->rows().first());
    // The dialog must be up before the second call is made; otherwise the two calls might not
    // overlap and the test would prove nothing about a double tap.
    ASSERT_TRUE(test::waitUntil([&] { return h.dialogShows("Autorizar e pagar"); }));
    auto second = page->authorize(page->rows().last().value("id").toInt() == 7001 ? page->rows().last() : page->rows().first());
    // The second call ends while the first dialog is still unanswered, which shows that it neither
    // asks nor waits for the first one.
    test::await(std::move(second));
    ASSERT_TRUE(h.press("Autorizar e pagar"));
    test::await(std::move(first));
    // The log was cleared before both calls, so a count of one covers the pair of them.
    EXPECT_EQ(paneltest::requests(s, "PUT", "/wallet/admin/withdrawal/7001/authorize").size(), 1);
    EXPECT_EQ(test::noticeText(*h.root), "Pix autorizado. O saque fica como pago quando o Efí confirmar.");
    ASSERT_TRUE(settled(page));
    // Two rows were pending; 7001 has left that status, so the reloaded PENDING list holds only
    // the other.
    EXPECT_EQ(page->rows().size(), 1) << "reloaded after the authorisation";

    // The in-flight line, also without a date.
    s->script({{"method", "GET"}, {"path", "/wallet/admin/withdrawals"}, {"status", 200},
               {"json", QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", 1}, {"status", "SENDING"}, {"ownerType", "X"}},
                                                        QJsonObject{{"id", 2}, {"status", "SENDING"}, {"amountCentavos", 1e300}},
                                                        "junk"}}}}});
    // The scripted list has three entries, but the text "junk" is not an object and gets no card,
    // hence two cards. Row 2 carries an amount of 1e300 and must still produce its card.
    page->show("SENDING");
    ASSERT_TRUE(settled(page));
    ASSERT_EQ(page->cards().size(), 2);
    // Row 1 has no date, so the sentence keeps its shape with nothing between "em " and the full
    // stop. Its owner type "X" is unknown and gives the empty label.
    EXPECT_EQ(texts(page->card("withdrawal:1"), "withdrawalSending"),
              QStringList{"Autorizado em . Esperando o Efí confirmar o Pix."});
    EXPECT_EQ(texts(page->card("withdrawal:1"), "withdrawalOwner"), QStringList{""});
    // The chosen chip again reloads.
    s->clearLog();
    paneltest::click(page->chips()->chips().at(1));
    // Waits for the request itself before asking whether the page has settled, because loading()
    // may still be false right after the click.
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/wallet/admin/withdrawals").isEmpty(); }));
    ASSERT_TRUE(settled(page));

    // Refused with an empty reason: "note" is the empty text. A failed finish reloads nothing.
    page->show("PENDING");
    ASSERT_TRUE(settled(page));
    ASSERT_EQ(page->rows().size(), 1);
    // A copy of the row, used for three finish calls in turn. The first two fail on the service,
    // so the withdrawal is still pending when the third one pays it.
    const QJsonObject luna = page->rows().first();
    s->clearLog();
    s->script({{"method", "PUT"}, {"path", "/wallet/admin/withdrawal/7002"}, {"status", 500}, {"json", QJsonObject{}}});
    auto failing = page->finish(luna, "REJECTED");
    ASSERT_TRUE(h.press("Recusar"));
    test::await(std::move(failing));
    // The note is present even when no reason was typed: the key is sent with an empty text and
    // not left out.
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", "/wallet/admin/withdrawal/7002").first()),
              QJsonObject({{"status", "REJECTED"}, {"note", ""}}));
    EXPECT_TRUE(paneltest::requests(s, "GET", "/wallet/admin/withdrawals").isEmpty());
    // The typed reason is what goes.
    s->script({{"method", "PUT"}, {"path", "/wallet/admin/withdrawal/7002"}, {"status", 500}, {"json", QJsonObject{}}});
    auto reasoned = page->finish(luna, "REJECTED");
    // The reason field exists only once the dialog is open, so the test waits for it after
    // starting finish() and before typing.
    Field *reason = h.waitShown<Field>("withdrawalReason");
    ASSERT_TRUE(reason);
    reason->params().controller->setText("Chave de outra pessoa");
    ASSERT_TRUE(h.press("Recusar"));
    test::await(std::move(reasoned));
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", "/wallet/admin/withdrawal/7002").last())["note"],
              QJsonValue("Chave de outra pessoa"));
    // PAID goes through the same finish() but is confirmed by a different button, and it sends an
    // empty note too.
    auto paid = page->finish(luna, "PAID");
    ASSERT_TRUE(h.press("Já paguei"));
    test::await(std::move(paid));
    const QJsonArray puts = paneltest::requests(s, "PUT", "/wallet/admin/withdrawal/7002");
    // The log has not been cleared since the first refusal, so it holds the two failed refusals
    // and this payment; last() is the payment.
    ASSERT_EQ(puts.size(), 3);
    EXPECT_EQ(paneltest::body(puts.last()), QJsonObject({{"status", "PAID"}, {"note", ""}}));
    ASSERT_TRUE(settled(page));
    EXPECT_TRUE(page->rows().isEmpty());
    // With 7001 authorised and 7002 paid, nothing is pending any more and the page must show its
    // empty state.
    ASSERT_TRUE(page->emptyState());
}

TEST(AdminReports, CardsAndBlockingThenResolving)
{
    // A known code is translated, while an unknown one is shown as it came. This differs from the
    // owner labels of the withdrawals, where an unknown code gives an empty text.
    EXPECT_EQ(AdminReports::reasonLabel("SPAM"), "Spam");
    EXPECT_EQ(AdminReports::reasonLabel("MINOR"), "Parece ser menor de idade");
    EXPECT_EQ(AdminReports::reasonLabel("CODIGO_NOVO"), "CODIGO_NOVO");
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    // Row 1 has neither target nor message, row 2 has a live, a video and a target at once, and
    // the number 7 is not a report at all. The number is skipped, which leaves two cards.
    s->script({{"method", "GET"}, {"path", "/report/admin"}, {"status", 200},
               {"json", QJsonObject{{"reports", QJsonArray{
                   QJsonObject{{"id", 1}, {"reason", "NOVO"}, {"status", "OPEN"}, {"target", QJsonValue::Null},
                               {"message", ""}, {"details", "<b>x</b>"}},
                   QJsonObject{{"id", 2}, {"reason", "SPAM"}, {"status", "OPEN"}, {"LiveId", 9001}, {"VideoId", 101},
                               {"target", QJsonObject{{"id", 5}, {"username", "luna"}}}, {"message", "oi"}},
                   7}}}}});
    auto *page = openPage<AdminReports>(h);
    ASSERT_EQ(page->cards().size(), 2);
    QWidget *none = page->card("report:1");
    EXPECT_EQ(texts(none, "reportReason"), QStringList{"NOVO"});
    EXPECT_EQ(texts(none, "reportTarget"), QStringList{"Denunciado: @?"});
    // The details keep their angle brackets as typed; the markup is neither stripped nor changed
    // on its way to the label.
    EXPECT_EQ(texts(none, "reportDetails"), QStringList{"<b>x</b>"});
    EXPECT_TRUE(texts(none, "reportMessage").isEmpty());
    // Without a target there is nobody to block. The button is still on the card, so findChild
    // must find it, but it takes no tap.
    EXPECT_FALSE(none->findChild<GhostButton *>("reportBlock")->enabledForTap());
    QWidget *both = page->card("report:2");
    EXPECT_EQ(texts(both, "reportLive").size(), 1);
    EXPECT_TRUE(both->findChild<QWidget *>("reportVideo"));
    EXPECT_EQ(texts(both, "reportMessage"), QStringList{"\u201Coi\u201D"});

    // Each chip asks its status alone.
    for (const auto &[status, label] : AdminReports::labels()) {
        // Cleared on every round, so the single request counted below belongs to this status and
        // not to the chip before it.
        s->clearLog();
        page->show(status);
        ASSERT_TRUE(settled(page));
        const QJsonArray gets = paneltest::requests(s, "GET", "/report/admin");
        ASSERT_EQ(gets.size(), 1) << status.toStdString();
        EXPECT_EQ(queryOf(gets.first()), QJsonObject({{"status", status}}));
    }

    // Against the seed: a failed resolve or dismiss reloads nothing and the report stays.
    page->show("OPEN");
    ASSERT_TRUE(settled(page));
    ASSERT_EQ(page->reports().size(), 3);
    for (const char *status : {"RESOLVED", "DISMISSED"}) {
        // Read again on each round from the page. Since neither failure removes a report, both
        // rounds work on a list of three.
        const QJsonObject open = page->reports().first();
        const QString path = "/report/admin/" + QString::number(open["id"].toInt());
        s->clearLog();
        s->script({{"method", "PUT"}, {"path", path}, {"status", 500}, {"json", QJsonObject{}}});
        // Awaited directly with no button press in between: resolving and dismissing ask for no
        // confirmation, unlike blocking.
        test::await(page->finish(open, status));
        const QJsonArray puts = paneltest::requests(s, "PUT", path);
        ASSERT_EQ(puts.size(), 1) << status;
        EXPECT_EQ(paneltest::body(puts.first()), QJsonObject({{"status", status}}));
        EXPECT_TRUE(paneltest::requests(s, "GET", "/report/admin").isEmpty()) << status;
        EXPECT_EQ(page->reports().size(), 3) << status;
    }
    // A failed block leaves the report open; a block is followed by the resolve.
    QJsonObject video;
    // Keeps the last report that has a real video. A VideoId that is present but null does not
    // count, and if none qualifies the object stays empty and the assertion after the loop ends
    // the test.
    for (const QJsonObject &r : page->reports())
        if (r.contains("VideoId") && !r["VideoId"].isNull())
            video = r;
    ASSERT_FALSE(video.isEmpty());
    s->clearLog();
    // The block goes to the reported person's account, here user 5, and not to the report. Failing
    // this request must keep the resolve from being sent, or a report would be closed with nobody
    // blocked.
    s->script({{"method", "PUT"}, {"path", "/user/admin/5/permission"}, {"status", 500}, {"json", QJsonObject{}}});
    auto failing = page->block(video);
    ASSERT_TRUE(h.press("Bloquear"));
    test::await(std::move(failing));
    EXPECT_EQ(paneltest::requests(s, "PUT", "/user/admin/5/permission").size(), 1);
    EXPECT_TRUE(paneltest::requests(s, "PUT", "/report/admin/" + QString::number(video["id"].toInt())).isEmpty());
    auto blocking = page->block(video);
    ASSERT_TRUE(h.press("Bloquear"));
    test::await(std::move(blocking));
    ASSERT_TRUE(settled(page));
    // The order of requests to two different paths matters here, so the whole log is read instead
    // of one filtered list for each path.
    const QJsonArray log = s->log();
    // -1 means not found. The loop keeps the last match, and the log still holds the failed block
    // from before, so permission ends up as the index of the second, successful one. A resolve
    // that was never sent stays at -1 and fails the comparison.
    int permission = -1, resolve = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i]["method"] == "PUT" && log[i]["path"] == "/user/admin/5/permission")
            permission = i;
        if (log[i]["method"] == "PUT" && log[i]["path"] == "/report/admin/" + QString::number(video["id"].toInt()))
            resolve = i;
    }
    ASSERT_GE(permission, 0);
    ASSERT_GT(resolve, permission) << "the resolve follows the block";
    // -2 is the level that AdminUsers::levelLabel names "Bloqueado".
    EXPECT_EQ(paneltest::body(log[permission]), QJsonObject({{"permission", -2}}));
    EXPECT_EQ(paneltest::body(log[resolve]), QJsonObject({{"status", "RESOLVED"}}));
    // Three reports were open and the resolved one is gone from the reloaded list, which leaves
    // two.
    EXPECT_EQ(page->reports().size(), 2);
    // An "$error" object in the result is how a refused call shows. After the block, even reading
    // her own profile is refused.
    EXPECT_TRUE(s->call("GET", "/user/me", {}, "demo-streamer-luna")["$error"].isObject()) << "her sessions ended";
}

TEST(AdminUsers, TheSaveChain)
{
    const QJsonObject member{{"id", 1}, {"permission", 0}, {"AgencyId", QJsonValue::Null}, {"reviewAccount", false}};
    const QJsonObject streamer{{"id", 2}, {"permission", 1}, {"AgencyId", "501"}, {"reviewAccount", true}};
    // Has neither AgencyId nor reviewAccount. Comparing it with a null agency and false must yield
    // no change, so a missing key counts the same as the default.
    const QJsonObject odd{{"id", 3}, {"permission", 2}};
    using C = AdminUsers::Choices;
    // Expected requests for each pair of stored user and chosen values. In the last case the
    // streamer goes from level 1 to 0 and from review true to false while the agency stays "501",
    // so the list is permission, then review, with no agency in it.
    struct Case
    {
        QJsonObject user;
        C chosen;
        QStringList paths;
    } cases[] = {
        {member, AdminUsers::choicesOf(member), {}},
        {streamer, AdminUsers::choicesOf(streamer), {}},
        {odd, C{2, QJsonValue::Null, false}, {}},
        {member, C{1, "501", false}, {"permission", "agency"}},
        {streamer, C{1, QJsonValue::Null, true}, {"agency"}},
        {streamer, C{0, "501", false}, {"permission", "review"}},
    };
    // Each change is a pair of path ending and body; the order of the list is the order in which
    // the save sends them.
    for (const Case &c : cases) {
        QStringList paths;
        for (const auto &ch : AdminUsers::changes(c.user, c.chosen))
            paths << ch.first;
        EXPECT_EQ(paths, c.paths);
    }
    // Leaving an agency is sent as an explicit null. An empty body would not tell the service that
    // anything is to be removed.
    EXPECT_EQ(AdminUsers::changes(streamer, C{1, QJsonValue::Null, true}).first().second,
              QJsonObject({{"AgencyId", QJsonValue::Null}}));
    EXPECT_EQ(AdminUsers::levelLabel(2), "");
    EXPECT_EQ(AdminUsers::levelLabel(-2), "Bloqueado");

    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    s->clearLog();
    auto *page = openPage<AdminUsers>(h);
    // The search is sent even when it is empty, so the first load has the same two parameters as a
    // later search.
    EXPECT_EQ(queryOf(paneltest::requests(s, "GET", "/user/admin").first()), QJsonObject({{"search", ""}, {"limit", "50"}}));
    page->search()->setText("ana");
    test::await(page->load());
    ASSERT_EQ(page->rows().size(), 1);
    const QJsonObject ana = page->rows().first();
    // Nothing changed: no request, a reload.
    s->clearLog();
    // The log is expected to hold exactly one entry and that entry is the list request, so the two
    // counts together rule out a PUT of any kind.
    test::await(page->save(ana, AdminUsers::choicesOf(ana)));
    EXPECT_EQ(paneltest::requests(s, "GET", "/user/admin").size(), 1);
    EXPECT_EQ(s->log().size(), 1);
    // The first failure stops the chain; the list reloads all the same.
    s->clearLog();
    s->script({{"method", "PUT"}, {"path", "/user/admin/1/permission"}, {"status", 500}, {"json", QJsonObject{}}});
    // Two changes are due, permission then agency. The scripted failure hits the first, so the
    // second must not be sent, yet the list is still fetched again to show what the service really
    // holds.
    test::await(page->save(ana, C{1, "501", false}));
    EXPECT_EQ(paneltest::requests(s, "PUT", "/user/admin/1/permission").size(), 1);
    EXPECT_TRUE(paneltest::requests(s, "PUT", "/user/admin/1/agency").isEmpty());
    EXPECT_EQ(paneltest::requests(s, "GET", "/user/admin").size(), 1);
    // Made streamer of an agency: both sent, in order.
    s->clearLog();
    test::await(page->save(ana, C{1, "501", false}));
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", "/user/admin/1/permission").first()), QJsonObject({{"permission", 1}}));
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", "/user/admin/1/agency").first()), QJsonObject({{"AgencyId", "501"}}));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(texts(page->cards().first(), "userLevel"), QStringList{"Streamer"});
    // Raised to administrator or blocked: asked first (blocking in the danger colours); a "no" sends nothing.
    const struct
    {
        int level;
        const char *confirm;
        // Both rounds start from the streamer of agency "501" saved above and pass the same agency
        // and review value, so the level is the only difference. Level 3 and level -2 are the two
        // that need a confirmation here.
        bool danger;
    } asked[] = {{3, "Tornar administrador", false}, {-2, "Bloquear", true}};
    for (const auto &a : asked) {
        s->clearLog();
        auto asking = page->save(page->rows().first(), C{a.level, "501", false});
        QPushButton *ok = nullptr;
        // The object name "ok" is not enough to pick the button, so it must also be visible,
        // mounted and carry the expected text. The pointer is kept because its style is checked
        // next.
        ASSERT_TRUE(test::waitUntil([&] {
            for (auto *b : h.root->findChildren<QPushButton *>("ok"))
                if (b->isVisible() && b->text() == a.confirm && Ui::mounted(b))
                    ok = b;
            return ok != nullptr;
        })) << a.confirm;
        EXPECT_EQ(ok->styleSheet().contains("#ffff2d3d", Qt::CaseInsensitive), a.danger) << a.confirm;
        // Cancelling ends the save without a request, and the card still reads "Streamer" once the
        // loop is over.
        ASSERT_TRUE(h.press("Cancelar"));
        test::await(std::move(asking));
        EXPECT_TRUE(paneltest::requests(s, "PUT", "/user/admin/1/permission").isEmpty()) << a.level;
        EXPECT_TRUE(paneltest::requests(s, "PUT", "").isEmpty()) << a.level;
    }
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(texts(page->cards().first(), "userLevel"), QStringList{"Streamer"});
}

TEST(Catalog, MoneyBothWaysAndRefusedEntries)
{
    // The third value marks a money field: it is stored in cents and shown as a decimal amount.
    // Without it the number is shown as it is, so 50 coins read "50".
    const CatalogField price{"priceCentavos", "Preço", true};
    const CatalogField coins{"coins", "Moedas"};
    const CatalogField image{"imageUrl", "Imagem"};
    // The decimal sign follows the language: 990 is "9.90" in English and "9,90" in Portuguese.
    // The language is set back to "pt" before the table below, whose amounts are written with a
    // comma.
    test::await(I18n::set("en"));
    EXPECT_EQ(CatalogEditor::prefill(price, QJsonObject{{"priceCentavos", 990}}), "9.90");
    test::await(I18n::set("pt"));
    EXPECT_EQ(CatalogEditor::prefill(price, QJsonObject{{"priceCentavos", 990}}), "9,90");
    // An existing entry without a price shows zero, while a new entry, passed as nullopt, starts
    // with an empty field.
    EXPECT_EQ(CatalogEditor::prefill(price, QJsonObject{}), "0,00");
    EXPECT_EQ(CatalogEditor::prefill(coins, QJsonObject{{"coins", 50}}), "50");
    EXPECT_EQ(CatalogEditor::prefill(coins, std::nullopt), "");
    // Texts are price, coins and picture address, in the order of the fields. "9,90" becomes 990
    // and "12" becomes 1200, while an empty price becomes null and not 0. A point, a second comma
    // or a number too large to hold refuses the whole entry.
    struct Case
    {
        QStringList texts;
        QJsonValue price;
        bool refused;
    } cases[] = {
        {{"9,90", " 50 ", ""}, 990, false},
        {{"12", "1", ""}, 1200, false},
        {{"", "1", ""}, QJsonValue::Null, false},
        {{"9.90", "1", ""}, {}, true},
        {{"1,2,3", "1", ""}, {}, true},
        {{"999999999999999999999", "1", ""}, {}, true},
        {{"1", "1", "file:///etc/passwd"}, {}, true},
        {{"1", "1", "http://example.com/a.png"}, {}, true},
        {{"1", "1", "https://example.com/a.png"}, 100, false},
    };
    for (const Case &c : cases) {
        // The result is either the body to send or a text explaining the refusal, so the values
        // are looked at only when the variant holds an object.
        const auto made = CatalogEditor::body({price, coins, image}, c.texts);
        EXPECT_EQ(std::holds_alternative<QString>(made), c.refused) << c.texts.join("|").toStdString();
        if (const QJsonObject *b = std::get_if<QJsonObject>(&made)) {
            EXPECT_EQ(b->value("priceCentavos"), c.price);
            // Unlike the price, the coins travel as text with the outer spaces removed: " 50 " is
            // sent as "50".
            EXPECT_TRUE(b->value("coins").isString());
            EXPECT_EQ(b->value("coins").toString(), c.texts.at(1).trimmed());
        }
    }
}

TEST(Catalog, SwitchTwoViewsAndASavedGiftOnSale)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    s->clearLog();
    // Each view is given as a function that builds its page, so the packages are requested only
    // after their chip is chosen.
    auto *views = new TwoViews({{"Presentes", [] { return static_cast<QWidget *>(adminGifts()); }},
                                {"Pacotes de moedas", [] { return static_cast<QWidget *>(adminPackages()); }}});
    h.nav()->push(views);
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/wallet/admin/gifts").isEmpty(); }));
    paneltest::click(views->chips().at(1));
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/wallet/admin/packages").isEmpty(); }));
    paneltest::click(views->chips().at(1));
    // There is no event to wait for when nothing should happen, so a short pause gives an unwanted
    // second request time to show up in the log.
    QTest::qWait(50);
    EXPECT_EQ(paneltest::requests(s, "GET", "/wallet/admin/packages").size(), 1) << "the chosen chip keeps its view";
    paneltest::click(views->chips().at(0));
    // The log has not been cleared since the start, so the second gift request is the one caused
    // by coming back.
    ASSERT_TRUE(test::waitUntil([&] { return paneltest::requests(s, "GET", "/wallet/admin/gifts").size() == 2; }))
        << "back on the gifts they load again";

    // A package without "isActive": off, switching sends true, and only the reply moves it.
    auto *packages = adminPackages();
    h.nav()->push(packages);
    ASSERT_TRUE(test::waitUntil([&] { return packages->rows().size() == 5; }));
    // This package has no "isActive" key. A missing key counts as off, so toggling must send true.
    const QJsonObject cofre = packages->rows().at(4);
    EXPECT_FALSE(cofre.contains("isActive"));
    s->clearLog();
    test::await(packages->toggle(cofre));
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", "/wallet/admin/packages/5").first()), QJsonObject({{"isActive", true}}));
    // The size is tested first because the list may be empty while it reloads, and at(4) on a
    // shorter list would be out of range.
    ASSERT_TRUE(test::waitUntil([&] { return packages->rows().size() == 5 && packages->rows().at(4)["isActive"] == true; }));

    // A new gift through the form, then on sale in the gift list every client reads.
    auto *gifts = adminGifts();
    h.nav()->push(gifts);
    ASSERT_TRUE(test::waitUntil([&] { return !gifts->rows().isEmpty(); }));
    // The seeded gifts are on sale and shown switched on; switched off, one leaves the shop.
    for (const QJsonObject &g : gifts->rows())
        EXPECT_EQ(g["isActive"], QJsonValue(true)) << g["name"].toString().toStdString();
    // Copied before the switch, so its id and name are still at hand for the path, the shop check
    // and the gift sheet at the end.
    const QJsonObject switchedOff = gifts->rows().last();
    s->clearLog();
    test::await(gifts->toggle(switchedOff));
    const QString offPath = "/wallet/admin/gifts/" + QString::number(switchedOff["id"].toInt());
    ASSERT_EQ(paneltest::requests(s, "PUT", offPath).size(), 1);
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", offPath).first()), QJsonObject({{"isActive", false}}));
    // The gift stays in the staff list, still eight rows long, and only its switch changes; it is
    // the list read by members that loses it.
    ASSERT_TRUE(test::waitUntil([&] { return gifts->rows().size() == 8 && gifts->rows().last()["isActive"] == false; }));
    for (const QJsonValue &g : s->call("GET", "/wallet/gifts", {}, "demo-member-ana").toArray())
        EXPECT_NE(g["id"], switchedOff["id"]) << "still on sale";
    // The service refuses picture addresses a client would not play, also when called directly.
    const QString firstGift = "/wallet/admin/gifts/" + QString::number(gifts->rows().first()["id"].toInt());
    // Each row is one address the service must refuse, for pictures as well as animations, and
    // both when creating and when changing a gift.
    const struct
    {
        const char *verb;
        QString path;
        const char *key;
        const char *url;
    } pictures[] = {{"POST", "/wallet/admin/gifts", "imageUrl", "http://example.com/a.png"},
                    {"POST", "/wallet/admin/gifts", "animationUrl", "file:///etc/passwd"},
                    {"POST", "/wallet/admin/gifts", "imageUrl", "javascript:alert(1)"},
                    {"PUT", firstGift, "imageUrl", "ftp://example.com/a.png"},
                    {"PUT", firstGift, "animationUrl", "http://10.0.0.1/a.webp"}};
    const qsizetype giftCount = s->call("GET", "/wallet/admin/gifts", {}, "demo-admin-carla").toArray().size();
    for (const auto &p : pictures) {
        // Name and coins are fine on purpose, which leaves the address as the reason for the
        // refusal.
        const QJsonObject body{{"name", "Torta"}, {"coins", "5"}, {p.key, p.url}};
        EXPECT_TRUE(s->call(p.verb, p.path, body, "demo-admin-carla")["$error"].isObject()) << p.verb << " " << p.url;
    }
    const QJsonArray after = s->call("GET", "/wallet/admin/gifts", {}, "demo-admin-carla").toArray();
    // An unchanged count shows that no POST got through, and the name of the first gift shows the
    // same for the two PUTs, which would have renamed it to "Torta".
    EXPECT_EQ(after.size(), giftCount);
    EXPECT_NE(after.first()["name"].toString(), "Torta");
    // This client read the catalogue before (a live it watched); the new gift must show in its gift sheet all the same.
    test::await(GiftCatalog::load());
    s->clearLog();
    // Called without an entry, edit() opens an empty form and later sends a POST. It stays pending
    // while the fields are filled in and is awaited only after the save button is pressed.
    auto adding = gifts->edit();
    ASSERT_TRUE(test::waitUntil([&] { return h.dialogShows("Salvar"); }));
    QWidget *form = h.shown<QWidget>("catalogForm");
    ASSERT_TRUE(form);
    const QStringList typed{"Cometa", " 75 ", s->baseUrl() + "/fx/rosa.png", "", "3"};
    const QStringList keys{"name", "coins", "imageUrl", "animationUrl", "sort"};
    // The two lists are paired by index, so a field added to one needs its value at the same place
    // in the other. The animation address is left empty, which the form must accept.
    for (int i = 0; i < keys.size(); ++i) {
        auto *field = form->findChild<Field *>("field:" + keys.at(i));
        ASSERT_TRUE(field);
        field->params().controller->setText(typed.at(i));
    }
    ASSERT_TRUE(h.press("Salvar"));
    test::await(std::move(adding));
    const QJsonArray posts = paneltest::requests(s, "POST", "/wallet/admin/gifts");
    ASSERT_EQ(posts.size(), 1);
    // Typed as " 75 " and sent as the text "75".
    EXPECT_EQ(paneltest::body(posts.first())["coins"], QJsonValue("75")) << posts.first()["body"].toString().toStdString();
    bool onSale = false;
    for (const QJsonValue &g : s->call("GET", "/wallet/gifts", {}, "demo-member-ana").toArray())
        onSale = onSale || g["name"].toString() == "Cometa";
    EXPECT_TRUE(onSale);
    // Detached instead of awaited, because the test has to go on and inspect the sheet while it is
    // still open.
    detach(GiftSheet::open(h.nav()->top(), std::nullopt, "9001", [] {}, {}, "2"));
    GiftSheet *sheet = h.waitShown<GiftSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->loading(); }));
    QStringList names;
    for (QWidget *t : sheet->tiles())
        names << t->accessibleName();
    EXPECT_TRUE(names.contains("Cometa")) << names.join(", ").toStdString();
    // The other half of the check: the sheet must reflect both the gift that was added and the one
    // switched off.
    EXPECT_FALSE(names.contains(switchedOff["name"].toString())) << "a gift switched off stays in the sheet";
}

TEST(StaffPages, JunkRepliesNeverCrash)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    // One row with the fields of all the staff pages, nearly every one holding the wrong kind of
    // value: an object for an id, text for an amount, a list for a nickname.
    const QJsonObject oddRow{{"id", QJsonObject()}, {"status", 7}, {"ownerType", QJsonArray()}, {"amountCentavos", "muito"},
                             {"holderName", 5}, {"pixKey", QJsonObject()}, {"nickname", QJsonArray{1}}, {"username", 3},
                             {"permission", "x"}, {"agency", QJsonArray{1}}, {"reason", 5}, {"target", "luna"},
                             {"LiveId", QJsonObject()}, {"VideoId", "x"}, {"message", QJsonArray()}, {"createdAt", "ontem"},
                             {"name", 5}, {"coins", 1e300}, {"isActive", "sim"}, {"imageUrl", 3}};
    // Here the kinds are right but the numbers lie far outside any integer range, so a plain
    // conversion to a whole number would not do.
    const QJsonObject hugeRow{{"id", 9}, {"amountCentavos", 1e300}, {"permission", 1e300}, {"coins", -1e300},
                              {"priceCentavos", 1e300}, {"creditCentavos", 1e300}};
    // Seven entries, of which only the last two are objects. That is why every case fed with this
    // list expects two cards.
    const QJsonArray wrongKinds{1, "x", QJsonValue::Null, QJsonArray{1}, true, oddRow, hugeRow};
    // A container of the wrong kind gives no cards, even if usable rows lie inside it. Gifts and
    // packages expect a bare list, while the other pages expect an object with "rows" or
    // "reports".
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        const char *path;
        QJsonValue reply;
        int cards;
    } cases[] = {
        {"withdrawals, a map for the rows", [] { return new AdminWithdrawals; }, "/wallet/admin/withdrawals", QJsonObject{{"rows", QJsonObject{{"a", 1}}}}, 0},
        {"withdrawals, a list for the reply", [] { return new AdminWithdrawals; }, "/wallet/admin/withdrawals", QJsonArray{QJsonObject{{"id", 1}}}, 0},
        {"withdrawals, rows of wrong kinds", [] { return new AdminWithdrawals; }, "/wallet/admin/withdrawals", QJsonObject{{"rows", wrongKinds}}, 2},
        {"users, a map for the rows", [] { return new AdminUsers; }, "/user/admin", QJsonObject{{"rows", QJsonObject{{"ana", QJsonObject()}}}}, 0},
        {"users, text for the reply", [] { return new AdminUsers; }, "/user/admin", "nada", 0},
        {"users, rows of wrong kinds", [] { return new AdminUsers; }, "/user/admin", QJsonObject{{"rows", wrongKinds}}, 2},
        {"reports, a map for the list", [] { return new AdminReports; }, "/report/admin", QJsonObject{{"reports", QJsonObject{{"1", QJsonObject()}}}}, 0},
        {"reports, a list for the reply", [] { return new AdminReports; }, "/report/admin", QJsonArray{oddRow}, 0},
        {"reports, rows of wrong kinds", [] { return new AdminReports; }, "/report/admin", QJsonObject{{"reports", wrongKinds}}, 2},
        {"gifts, a map for the list", [] { return adminGifts(); }, "/wallet/admin/gifts", QJsonObject{{"rows", QJsonArray{oddRow}}}, 0},
        {"gifts, rows of wrong kinds", [] { return adminGifts(); }, "/wallet/admin/gifts", wrongKinds, 2},
        {"packages, a map for the list", [] { return adminPackages(); }, "/wallet/admin/packages", QJsonObject{{"1", hugeRow}}, 0},
        {"packages, rows of wrong kinds", [] { return adminPackages(); }, "/wallet/admin/packages", wrongKinds, 2},
    };
    for (const auto &c : cases) {
        // The reply has to be in place before the page is pushed, since the page then loads by
        // itself.
        s->scriptJson("GET", c.path, 200, c.reply);
        QWidget *page = c.make();
        // Attached before the push so that an early signal is not missed. The text form of the
        // signal is needed because the pointer is a plain QWidget, whose class declares no
        // loaded().
        QSignalSpy loaded(page, SIGNAL(loaded()));
        h.nav()->push(page);
        ASSERT_TRUE(test::waitUntil([&] { return loaded.size() > 0; })) << c.name;
        // Leaves the event loop a moment after the signal, so that work queued by the load also
        // runs on the odd values before the cards are counted.
        QTest::qWait(20);
        // Stays at -1 if the page is neither of the two kinds below, and since no case expects -1
        // such a page fails instead of passing as empty.
        int cards = -1;
        if (auto *list = qobject_cast<StaffList *>(page))
            cards = int(list->cards().size());
        else if (auto *editor = qobject_cast<CatalogEditor *>(page))
            cards = int(editor->cards().size());
        EXPECT_EQ(cards, c.cards) << c.name;
        h.nav()->pop();
    }
}

TEST(StaffRoutes, StaffPagesRefuseEveryoneElse)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // The calls go straight to the service, because hiding the pages in the client would not stop
    // a request. They cover reading and changing withdrawals, accounts, reports and the
    // catalogues.
    const struct
    {
        const char *verb;
        const char *path;
        QJsonObject body;
    } calls[] = {
        {"GET", "/wallet/admin/withdrawals", {}},
        {"PUT", "/wallet/admin/withdrawal/7001/authorize", {}},
        {"PUT", "/wallet/admin/withdrawal/7001", {{"status", "PAID"}, {"note", ""}}},
        {"GET", "/user/admin", {}},
        {"PUT", "/user/admin/4/permission", {{"permission", 3}}},
        {"PUT", "/user/admin/4/agency", {{"AgencyId", QJsonValue::Null}}},
        {"PUT", "/user/admin/4/review", {{"reviewAccount", true}}},
        {"GET", "/report/admin", {}},
        {"PUT", "/report/admin/1", {{"status", "DISMISSED"}}},
        {"GET", "/wallet/admin/gifts", {}},
        {"POST", "/wallet/admin/gifts", {{"name", "x"}, {"coins", "1"}}},
        {"PUT", "/wallet/admin/packages/1", {{"isActive", false}}},
    };
    for (const auto &c : calls)
        EXPECT_TRUE(s->call(c.verb, c.path, c.body, "demo-agency-diego")["$error"].isObject()) << c.verb << " " << c.path;
    // The same route answers an administrator, so the refusals above depend on who asks. Both
    // withdrawals are still pending, which also shows that the refused authorisation and payment
    // of 7001 changed nothing.
    EXPECT_EQ(s->call("GET", "/wallet/admin/withdrawals?status=PENDING", {}, "demo-admin-carla")["rows"].toArray().size(), 2);
}
