// Statements and withdrawals against the stand-in: paging by the total, reloading, the signed amounts, the
// three reads of a withdrawal and the bodies of each owner.
#include "WalletFixture.h"
#include "activity/statement/Statement.h"
#include "activity/withdraw/Withdraw.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QPushButton>
#include <QUrlQuery>

using wallet::WalletTest;

namespace {

// The amount and the label of a row both carry its running number, so a test can tell which page a
// row came from: from 31 and count 1 give one row of 31, "Linha 31". The total is independent of
// the count, which lets a reply claim more rows than it holds.
QJsonObject statementPage(int from, int count, qint64 total, qint64 balance = 100)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"amount", from + i}, {"label", QStringLiteral("Linha %1").arg(from + i)},
                                {"createdAt", "2026-12-01T12:00:00.000Z"}});
    return QJsonObject{{"rows", rows}, {"balance", balance}, {"total", total}};
}

// Answers the confirmation dialog that is open.
bool answerDialog(RootHost &root, bool ok)
{
    QPushButton *b = nullptr;
    // The dialog opens some time after submit() starts, so the button is looked for until it turns
    // up. False means that it never did, and callers must assert on it, or they would go on to
    // await a task still held by the question.
    if (!test::waitUntil([&] { return (b = root.findChild<QPushButton *>(ok ? "ok" : "cancel")) != nullptr; }))
        return false;
    b->click();
    return true;
}

} // namespace

TEST(StatementValue, SignsAndUnits)
{
    // Coins are whole numbers with a dot between thousands; money comes in centavos, so 1500 shows
    // as 15,00 after a no-break space. Zero takes no sign in either unit.
    const struct { qint64 amount; bool coins; const char *shown; } cases[] = {
        {5, true, "+5"},       {-5, true, "-5"},       {0, true, "0"},        {1234, true, "+1.234"},
        {1500, false, "+R$\u00a015,00"}, {-1500, false, "-R$\u00a015,00"}, {0, false, "R$\u00a00,00"},
        {std::numeric_limits<qint64>::min(), false, nullptr},
    };
    for (const auto &c : cases) {
        const QString shown = Statement::value(c.amount, c.coins);
        // The lowest qint64 has no positive counterpart, so negating it to format the digits would
        // overflow. That case has no expected text and only its minus sign is checked.
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.amount;
        else
            EXPECT_TRUE(shown.startsWith('-'));
    }
}

TEST_F(WalletTest, StatementPagesByTheTotal)
{
    Api::securityToken = "demo-streamer-bruno";
    // The 400 ms delay outlasts the short wait in open(), so the screen can be seen before its
    // first balance arrives.
    service->script(QJsonObject{{"method", "GET"}, {"path", "/wallet/statement"}, {"delayMs", 400},
                                {"json", statementPage(1, 30, 75, 2000)}});
    auto *s = new Statement("Extrato dos ganhos", "/wallet/statement", QStringLiteral("EARNING"), false);
    open(s);
    EXPECT_EQ(s->findChild<SafeText *>("balance")->text(), QStringLiteral("—")); // never a false zero
    ASSERT_TRUE(test::waitUntil([&] { return !s->loading() && s->rows().size() == 30; }));
    EXPECT_EQ(s->total(), 75);
    EXPECT_TRUE(s->canLoadMore());
    shot("statement-money");
    QJsonArray asked = service->log("/wallet/statement");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0)["query"].toObject(), (QJsonObject{{"kind", "EARNING"}, {"page", "1"}, {"limit", "30"}}));
    // Pages of 30 against a total of 75: these two loads take the rows from 30 to 75, the last
    // page adding only 15. With rows equal to the total, nothing more is offered.
    test::await(s->load());
    test::await(s->load());
    EXPECT_EQ(s->rows().size(), 75);
    EXPECT_FALSE(s->canLoadMore());
    EXPECT_EQ(s->page(), 3);

    // A reset keeps the rows until the first page comes; a load meanwhile is dropped.
    service->clearLog();
    // The 600 ms delay keeps the reset in flight through the 50 ms wait and the second load below;
    // a quick reply would leave no overlap to test.
    service->scriptJson("GET", "/wallet/statement", 200, statementPage(1, 30, 31), 600);
    auto reset = s->load(true);
    QTest::qWait(50);
    EXPECT_EQ(s->rows().size(), 75);
    // This load finishes while the reset still runs. The single request in the log shows that it
    // was dropped and not queued behind the reset.
    test::await(s->load());
    test::await(std::move(reset));
    EXPECT_EQ(service->log("/wallet/statement").size(), 1);
    EXPECT_EQ(s->rows().size(), 30);
    EXPECT_TRUE(s->canLoadMore()); // 30 of 31
    service->scriptJson("GET", "/wallet/statement", 200, statementPage(31, 1, 31));
    test::await(s->load());
    EXPECT_EQ(s->rows().size(), 31);
    // The label of the last row shows that the second page was added after the first.
    EXPECT_EQ(s->rows().last()["label"], "Linha 31");
    EXPECT_FALSE(s->canLoadMore());

    // A short page under a larger total still offers more; a failed page changes nothing.
    service->scriptJson("GET", "/wallet/statement", 200, statementPage(1, 10, 50));
    // Ten rows are fewer than the limit of 30, yet more are offered because 10 is below 50. The
    // total decides, not whether the page came full.
    test::await(s->load(true));
    EXPECT_TRUE(s->canLoadMore());
    service->scriptJson("GET", "/wallet/statement", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}});
    test::await(s->load());
    EXPECT_EQ(s->rows().size(), 10);
    // The page number moves only with a page that arrived, so the failed one does not count as
    // loaded.
    EXPECT_EQ(s->page(), 1);
    EXPECT_EQ(notice(), "Fora do ar.");
}

TEST_F(WalletTest, StatementWithoutKindOrEntries)
{
    Api::securityToken = "demo-admin-carla";
    // Two of the three entries are not objects and are dropped. The third stays although its
    // amount is beyond the qint64 range and its label is a number; the balance is text and the
    // total is out of range too.
    service->scriptJson("GET", "/wallet/platform/statement", 200,
                        QJsonObject{{"rows", QJsonArray{1, "x", QJsonObject{{"amount", 1e300}, {"label", 3}}}},
                                    {"balance", "muito"}, {"total", 1e300}});
    auto *junk = new Statement("Extrato da plataforma", "/wallet/platform/statement");
    open(junk);
    ASSERT_TRUE(test::waitUntil([&] { return !junk->loading() && junk->rows().size() == 1; }));
    // No kind was given to the constructor, so the key is left out of the query and not sent
    // empty.
    EXPECT_EQ(service->log("/wallet/platform/statement").at(0)["query"].toObject(),
              (QJsonObject{{"page", "1"}, {"limit", "30"}}));
    Navigator::close(junk);

    Api::securityToken = "demo-member-ana";
    service->scriptJson("GET", "/wallet/statement", 200, statementPage(0, 0, 0, 250000));
    auto *coins = new Statement("Extrato das moedas", "/wallet/statement", QStringLiteral("COIN"), true);
    open(coins);
    // The list stays empty here, so the balance is what tells that the reply has been taken in.
    ASSERT_TRUE(test::waitUntil([&] { return !coins->loading() && coins->balance(); }));
    EXPECT_EQ(coins->findChild<SafeText *>("balance")->text(), "250.000 moedas");
    EXPECT_TRUE(coins->findChild<EmptyState *>()->isVisible());
    EXPECT_FALSE(coins->findChild<GhostButton *>("more")->isVisible());
    shot("statement-empty");
    Navigator::close(coins);
    auto *real = new Statement("Extrato das moedas", "/wallet/statement", QStringLiteral("COIN"), true);
    open(real);
    ASSERT_TRUE(test::waitUntil([&] { return !real->loading() && !real->rows().isEmpty(); }));
    shot("statement-coins");
}

TEST_F(WalletTest, WithdrawReadsInOrderAndSendsOnce)
{
    Api::securityToken = "demo-streamer-bruno";
    // Clearing the log leaves only the requests of this screen, so the whole list can be compared
    // and a repeated or extra read would fail too.
    service->clearLog();
    auto *w = new Withdraw("USER", std::nullopt, "Sacar meus ganhos");
    EXPECT_FALSE(w->balance());
    open(w);
    ASSERT_TRUE(test::waitUntil([&] { return w->balance().has_value(); }));
    QStringList order;
    for (const QJsonValue &r : service->log())
        order.append(r["path"].toString());
    EXPECT_EQ(order, (QStringList{"/wallet/statement", "/param/public", "/wallet/withdrawals"}));
    EXPECT_EQ(service->log("/wallet/statement").at(0)["query"].toObject(), (QJsonObject{{"kind", "EARNING"}, {"limit", "1"}}));
    EXPECT_EQ(service->log("/wallet/withdrawals").at(0)["query"].toObject(), (QJsonObject{{"ownerType", "USER"}}));
    EXPECT_EQ(w->dailyLimit(), 500000);
    EXPECT_TRUE(w->findChild<SafeText *>("rules")->text().startsWith("Limite por dia: "));
    shot("withdraw-user");

    // Nothing typed, no number, or zero: nothing is asked.
    for (const char *typed : {"", "abc", "0,00"}) {
        w->amount()->setText(QString::fromUtf8(typed));
        test::await(w->submit());
        EXPECT_EQ(notice(), "Informe o valor") << typed;
    }
    // Cancelled: nothing sent. Confirmed: one request, the history reloads.
    w->amount()->setText("50,00");
    // The task is kept and not awaited yet, since it cannot end until the dialog is answered.
    auto cancelled = w->submit();
    ASSERT_TRUE(answerDialog(*root, false));
    test::await(std::move(cancelled));
    // The history was already read from /wallet/withdrawals, and that plural path is not counted
    // here.
    EXPECT_EQ(service->log("/wallet/withdrawal").size(), 0);
    auto sent = w->submit();
    ASSERT_TRUE(answerDialog(*root, true));
    // Waiting for busy() puts the second tap after the confirmation, while the request itself is
    // running.
    ASSERT_TRUE(test::waitUntil([&] { return w->busy(); }));
    test::await(w->submit()); // a second tap while the first runs
    test::await(std::move(sent));
    const QJsonArray posts = service->log("/wallet/withdrawal");
    ASSERT_EQ(posts.size(), 1);
    // The typed 50,00 goes out as 5000 centavos, and an owner without an agency sends AgencyId as
    // null instead of leaving it out.
    EXPECT_EQ(test::loggedBody(posts.at(0)),
              (QJsonObject{{"ownerType", "USER"}, {"AgencyId", QJsonValue::Null}, {"amountCentavos", 5000}}));
    ASSERT_TRUE(test::waitUntil([&] { return w->rows().size() == 1; }));
    EXPECT_EQ(w->findChild<SafeText *>("status")->text(), "Aguardando autorização");
    // Success empties the field, while a refusal leaves it as typed.
    EXPECT_EQ(w->amount()->text(), "");
    shot("withdraw-user-requested");
}

TEST_F(WalletTest, WithdrawBodiesPerOwner)
{
    Api::securityToken = "demo-agency-diego";
    auto *agency = new Withdraw("AGENCY", QStringLiteral("501"), "Saque da agência");
    open(agency);
    ASSERT_TRUE(test::waitUntil([&] { return agency->balance().has_value(); }));
    // The agency id goes into the path of the statement but into the query of the withdrawals.
    EXPECT_EQ(service->log("/wallet/agency/501/statement").size(), 1);
    EXPECT_EQ(service->log("/wallet/withdrawals").last()["query"].toObject(),
              (QJsonObject{{"ownerType", "AGENCY"}, {"AgencyId", "501"}}));
    EXPECT_EQ(agency->dailyLimit(), 2000000);
    EXPECT_EQ(agency->body(1234)["AgencyId"], "501");
    shot("withdraw-agency");
    Navigator::close(agency);

    Api::securityToken = "demo-admin-carla";
    auto *platform = new Withdraw("PLATFORM", std::nullopt, "Saque da plataforma");
    open(platform);
    ASSERT_TRUE(test::waitUntil([&] { return platform->balance().has_value(); }));
    EXPECT_FALSE(platform->dailyLimit());
    EXPECT_EQ(platform->findChild<SafeText *>("rules")->text(), "Todo saque é conferido e autorizado antes do Pix.");
    platform->setKeyType("EMAIL");
    platform->pixKey()->setText("  caixa@zomly.test ");
    platform->holder()->setText(" Zomly Ltda ");
    platform->holderDocument()->setText(" 12.345.678/0001-90 ");
    // Spaces around the typed texts are trimmed, while the punctuation of the document stays. The
    // key and holder fields are absent from the USER body tested above.
    EXPECT_EQ(platform->body(123450), (QJsonObject{{"ownerType", "PLATFORM"}, {"AgencyId", QJsonValue::Null},
                                                   {"amountCentavos", 123450}, {"pixKeyType", "EMAIL"},
                                                   {"pixKey", "caixa@zomly.test"}, {"holderName", "Zomly Ltda"},
                                                   {"holderDocument", "12.345.678/0001-90"}}));
    // An empty key type falls back to CNPJ instead of being kept.
    platform->setKeyType({});
    EXPECT_EQ(platform->keyType(), "CNPJ");
    shot("withdraw-platform");

    // A refusal keeps what was typed.
    platform->amount()->setText("0,01");
    auto sent = platform->submit();
    ASSERT_TRUE(answerDialog(*root, true));
    test::await(std::move(sent));
    EXPECT_FALSE(platform->busy());
    EXPECT_EQ(platform->amount()->text(), "0,01");
    EXPECT_TRUE(notice().startsWith("O saque mínimo")) << qPrintable(notice());

    EXPECT_EQ(Withdraw::statusLabel("SENDING"), "Pix a caminho");
    EXPECT_EQ(Withdraw::statusLabel("REJECTED"), "Recusado");
    // A status without a label is shown as it came.
    EXPECT_EQ(Withdraw::statusLabel("ODD"), "ODD");
}
