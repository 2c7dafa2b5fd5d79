// The wallet and the purchase list against the stand-in: what shows for whom, the conversion, and a pending
// Pix opened again from the list.
#include "WalletFixture.h"
#include "activity/sitePayment/PixPayment.h"
#include "activity/wallet/Wallet.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"

#include <QPushButton>
#include "util/Format.h"
#include "util/Json.h"

using wallet::WalletTest;

TEST(WalletConversion, WholeCoinsAndAFlooredBonus)
{
    // Earnings and price are in centavos and the bonus is in percent. In the first case 1000 / 7
    // gives 142 whole coins costing 142 * 7 = 994, so 6 centavos stay behind, and 10 % of 142 is
    // 14.2, floored to 14. Earnings of 6 do not buy one coin at 7, so there is no conversion at
    // all.
    const struct { qint64 earning, price; double bonus; std::optional<qint64> coins, extra, cost; } cases[] = {
        {1000, 7, 10, 142, 14, 994},
        {7, 7, 10, 1, 0, 7},
        {1000, 1, 2.3, 1000, 23, 1000}, // 2.3 % of 1000 is 23, not 22
        {6, 7, 10, std::nullopt, std::nullopt, std::nullopt},
        {1000, 0, 10, std::nullopt, std::nullopt, std::nullopt}, // no coin price: nothing converts
        {1000, -7, 10, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = Wallet::conversion(c.earning, c.price, c.bonus);
        // Presence is asserted first because the expected values are dereferenced below, and they
        // are filled only in the cases that convert.
        ASSERT_EQ(got.has_value(), c.coins.has_value()) << c.earning << "/" << c.price;
        if (got) {
            EXPECT_EQ(got->coins, *c.coins);
            EXPECT_EQ(got->bonus, *c.extra);
            EXPECT_EQ(got->costCentavos, *c.cost);
        }
    }
}

TEST(PurchasesText, PaidWithAndStatus)
{
    // A store as provider wins over the method, so the first case is not "Pix". Another provider,
    // such as EFI, leaves the choice to the method, and a method that is not text ends in the
    // general label.
    const struct { QJsonObject p; const char *shown; } cases[] = {
        {{{"provider", "GOOGLE"}, {"method", "PIX"}}, "Google"},
        {{{"provider", "APPLE"}}, "Apple"},
        {{{"method", "PIX"}}, "Pix"},
        {{{"method", "CARD"}}, "Cartão"},
        {{{"method", "BOLETO"}, {"provider", "EFI"}}, "Boleto"},
        {{{"method", 3}}, "Zomly"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Purchases::paidWith(c.p), QString::fromUtf8(c.shown));
    EXPECT_EQ(Purchases::statusLabel("PENDING"), "Aguardando pagamento");
    EXPECT_EQ(Purchases::statusLabel("REFUNDED"), "Reembolsado");
    EXPECT_EQ(Purchases::statusLabel("FAILED"), "FAILED");
}

TEST_F(WalletTest, WalletForAMemberAndAStreamer)
{
    auto *mine = new Wallet;
    open(mine);
    ASSERT_TRUE(test::waitUntil([&] { return mine->record().has_value(); }));
    QTest::qWait(30);
    EXPECT_FALSE(mine->findChild<SafeText *>("earnings"));
    EXPECT_TRUE(mine->findChild<QWidget *>("coinStatement"));
    EXPECT_FALSE(mine->findChild<QWidget *>("earningStatement"));
    EXPECT_TRUE(mine->findChild<QWidget *>("purchases"));
    shot("wallet-member");
    Navigator::close(mine);

    // The token changes after the first wallet is closed and before the second is built, so the
    // second one reads as the streamer.
    Api::securityToken = "demo-streamer-bruno";
    auto *w = new Wallet;
    open(w);
    ASSERT_TRUE(test::waitUntil([&] { return w->record().has_value(); }));
    QTest::qWait(30);
    EXPECT_TRUE(w->findChild<GhostButton *>("withdraw"));
    EXPECT_TRUE(w->findChild<GhostButton *>("convert"));
    EXPECT_TRUE(w->findChild<QWidget *>("earningStatement"));
    shot("wallet-streamer");
    // Coins and quote are taken before converting, because the record they come from changes
    // afterwards.
    const qint64 coinsBefore = Json::integer(*w->record(), u"coins");
    const std::optional<Wallet::Conversion> c = w->conversion();
    ASSERT_TRUE(c);
    auto converting = w->convert();
    auto twice = w->convert(); // a second tap while the first runs: no second question, no second POST
    // The second call is awaited while the dialog of the first is still unanswered, so it can only
    // end by giving up at once.
    test::await(std::move(twice));
    QPushButton *ok = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (ok = root->findChild<QPushButton *>("ok")) != nullptr; }));
    shot("wallet-conversion");
    ok->click();
    test::await(std::move(converting));
    EXPECT_EQ(service->log("/wallet/convert").size(), 1);
    EXPECT_EQ(test::loggedBody(service->log("/wallet/convert").at(0)), (QJsonObject{{"all", true}}));
    // The request names no amount, only "all", so this checks that the coins credited match the
    // quote shown beforehand. The wait is for the refreshed record.
    ASSERT_TRUE(test::waitUntil([&] { return Json::integer(*w->record(), u"coins") == coinsBefore + c->coins + c->bonus; }));
    EXPECT_EQ(notice(), QStringLiteral("%1 moedas entraram na sua carteira.").arg(Format::coins(c->coins + c->bonus)));
}

TEST_F(WalletTest, APendingPixOpensAgainFromThePurchases)
{
    const QJsonObject pix = purchase(QJsonObject{{"CreditPackageId", 1}, {"method", "PIX"}});
    purchase(QJsonObject{{"coins", 1234}, {"method", "BOLETO"},
                         {"payer", QJsonObject{{"name", "Ana Souza"}, {"cpf", "52998224725"}}}});
    // Five entries give four rows, as the bare 7 is dropped. The positions matter below: row 0 is
    // the Pix made above, which the service knows by its id, and row 3 is the pending card.
    service->scriptJson("GET", "/wallet/purchases", 200,
                        QJsonObject{{"rows", QJsonArray{pix, QJsonObject{{"id", 1}, {"status", "FAILED"}, {"coins", 5}},
                                                        QJsonObject{{"id", 2}, {"status", "PAID"}, {"coins", QJsonValue::Null},
                                                                    {"creditCentavos", 500}, {"provider", "APPLE"}},
                                                        QJsonObject{{"id", 3}, {"status", "PENDING"}, {"method", "CARD"}},
                                                        7}}});
    auto *list = new Purchases;
    open(list);
    ASSERT_TRUE(test::waitUntil([&] { return !list->loading(); }));
    ASSERT_EQ(list->rows().size(), 4);
    shot("purchases");
    // A pending card opens nothing.
    test::await(list->open(3));
    EXPECT_EQ(root->navigator()->top(), list);

    // The task lasts as long as the payment page is open, so it is awaited only after the payment
    // has settled.
    auto reopened = list->open(0);
    PixPayment *page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (page = root->findChild<PixPayment *>()) != nullptr; }));
    // Settling changes the status at the service only. The page learns of it by asking, which
    // needs the manual clock to move: 4000 ms makes the next check due, and the page then closes
    // by itself.
    settle(pix["id"], "PAID");
    advance(4000);
    test::await(std::move(reopened));
    EXPECT_EQ(list->rows().at(0)["status"], "PAID");
    // The row data is already updated; this lets the event loop run before the status text is read
    // from the widgets.
    QTest::qWait(30);
    EXPECT_EQ(list->findChildren<SafeText *>("status").at(0)->text(), "Pago");
}
