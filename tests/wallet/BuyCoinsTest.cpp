// The coin shop against the stand-in: packages and the free amount, the payment sheet, one purchase request at
// a time, and the hand-over to the payment screens.
#include "WalletFixture.h"
#include "activity/buyCoins/BuyCoins.h"
#include "activity/sitePayment/BoletoPayment.h"
#include "activity/sitePayment/CardPayment.h"
#include "activity/sitePayment/PixPayment.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Field.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "util/Format.h"
#include "util/Session.h"

#include <QGuiApplication>

using wallet::WalletTest;

namespace {

// Shared steps for the shop tests. The helpers work on the shop opened last, and route tells
// whether that screen has closed and with what result.
class BuyCoinsTest : public WalletTest
{
protected:
    // Returns once the packages have loaded, since tiles and the free amount depend on that reply.
    // Script any special reply before calling it. A load that fails leaves packages() empty, so
    // such a test has to open the shop itself.
    BuyCoins *openShop()
    {
        shop = new BuyCoins;
        route = open(shop);
        test::waitUntil([&] { return shop->packages().has_value(); });
        return shop;
    }
    QList<QWidget *> tiles() const { return shop->findChildren<QWidget *>("package"); }
    int tileCount() const { return int(tiles().size()); }
    GradientButton *customButton() const { return shop->findChild<GradientButton *>("buyCustom"); }
    QString total() const { return shop->findChild<SafeText *>("total")->text(); }
    // The shown payment sheet's options, top to bottom.
    QStringList sheetOptions()
    {
        QStringList out;
        // A sheet that never comes gives an empty list, so the caller's comparison fails instead
        // of a null pointer being used.
        test::waitUntil([&] { return root->findChild<QWidget *>("paySheet") != nullptr; });
        QWidget *sheet = root->findChild<QWidget *>("paySheet");
        if (!sheet)
            return out;
        QList<QWidget *> buttons;
        for (QWidget *w : sheet->findChildren<QWidget *>())
            if (w->objectName().startsWith("pay:"))
                buttons.append(w);
        // findChildren() follows the object tree, which need not match the layout. Sorting by the
        // y position inside the sheet gives the order the member sees.
        std::sort(buttons.begin(), buttons.end(), [&](QWidget *a, QWidget *b) {
            return a->mapTo(sheet, QPoint()).y() < b->mapTo(sheet, QPoint()).y();
        });
        // Cuts the four characters of "pay:", so "pay:PIX" becomes "PIX".
        for (QWidget *b : buttons)
            out.append(b->objectName().mid(4));
        return out;
    }
    // Takes the method name without its prefix. The ASSERT inside leaves just this helper, so a
    // test goes on after a failed pick and its next wait fails too.
    void pick(const QString &value)
    {
        QWidget *b = nullptr;
        test::waitUntil([&] { return (b = root->findChild<QWidget *>("pay:" + value)) != nullptr; });
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The click goes to the panel inside the tile, near its left edge at half height, and not to
    // the tile widget itself.
    void tap(QWidget *tile)
    {
        auto *panel = tile->findChild<Panel *>();
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(30, panel->height() / 2));
    }
    // Empties the field through its controller, then sends real keys so that the input rules for
    // letters and length take part.
    void typeCoins(const QString &text)
    {
        auto *field = shop->findChild<Field *>("customCoins");
        field->params().controller->setText({});
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // The log entries for purchase requests. The tests count them to prove that an order went out
    // once or not at all.
    QJsonArray posts() { return service->log("/wallet/purchase/site"); }
    void scriptPackages(const QJsonObject &reply) { service->scriptJson("GET", "/wallet/packages", 200, reply); }

    BuyCoins *shop = nullptr;
    std::shared_ptr<wallet::Opened> route;
};

} // namespace

TEST_F(BuyCoinsTest, PackagesAndTheFreeAmount)
{
    openShop();
    ASSERT_EQ(tileCount(), 4);
    EXPECT_EQ(shop->findChild<SafeText *>("discount")->text(), "Comprando direto pela Zomly você ganha 5% de desconto.");
    // The space after R$ is a non-breaking one (U+00A0), and an ordinary space would not match.
    EXPECT_EQ(tiles().at(0)->findChild<SafeText *>("price")->text(), QStringLiteral("R$\u00a05,69"));
    shot("shop");

    // The button follows the range; the total shows for any amount of 1 or more.
    const struct { const char *typed; const char *shown; bool enabled; const char *label; } cases[] = {
        {"", "", false, "Comprar moedas"},
        {"0", "0", false, "Comprar moedas"},
        {"99", "99", false, "Comprar 99 moedas"},
        {"100", "100", true, "Comprar 100 moedas"},
        {"50000", "50000", true, "Comprar 50.000 moedas"},
        {"50001", "50001", false, "Comprar 50.001 moedas"},
        {"12a345678901", "123456789", false, "Comprar 123.456.789 moedas"},
    };
    for (const auto &c : cases) {
        typeCoins(QString::fromUtf8(c.typed));
        EXPECT_EQ(shop->customField()->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(customButton()->enabledForTap(), c.enabled) << c.typed;
        EXPECT_EQ(customButton()->params().label, QString::fromUtf8(c.label)) << c.typed;
        const qint64 n = shop->customCoins();
        // Below 1 the total is a single space, not an empty string and not a price of zero.
        EXPECT_EQ(total(), n >= 1 ? "Total: " + Format::money(shop->customPrice(n)) : QStringLiteral(" ")) << c.typed;
        if (QByteArray(c.typed) == "99")
            shot("shop-free-amount-below");
        if (QByteArray(c.typed) == "100")
            shot("shop-free-amount-ok");
    }
    EXPECT_EQ(shop->customPrice(1234), 5862);
    // Out of range by the keyboard's "done": the button's rule holds there too.
    typeCoins("50001");
    // Return reaches the choice without the button, so being disabled is not enough. The range has
    // to be checked on this path as well.
    QTest::keyClick(shop->findChild<Field *>("customCoins")->lineEdit(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_FALSE(root->findChild<QWidget *>("paySheet"));
    // Calls the choice directly and waits for it to end, so the notice about the range is there to
    // be read.
    test::await(shop->chooseCustom());
    EXPECT_EQ(notice(), "Escolha de 100 a 50.000 moedas");

    root->resize(1100, 760);
    QTest::qWait(30);
    shot("shop-wide");
}

TEST_F(BuyCoinsTest, TermsTheServiceSends)
{
    // At one centavo a coin and with no discount, an amount has the same number in coins and in
    // centavos, which makes the boleto limit easy to read: 499 falls short of it and 500 meets it.
    const QJsonObject custom{{"minCoins", 1}, {"maxCoins", 100000}, {"coinPriceCentavos", 1}, {"boletoMinCentavos", 500}};
    scriptPackages(QJsonObject{{"sitePurchase", true}, {"custom", custom}});
    openShop();
    // "custom" alone: the panel without the packages title.
    EXPECT_TRUE(customButton());
    EXPECT_EQ(tileCount(), 0);
    EXPECT_FALSE(shop->findChild<SectionTitle *>());
    EXPECT_EQ(shop->customMethods(499), (QStringList{"PIX", "CARD"}));
    EXPECT_EQ(shop->customMethods(500), (QStringList{"PIX", "CARD", "BOLETO"}));
    Navigator::close(shop);

    QJsonObject noBoleto = custom;
    noBoleto.remove("boletoMinCentavos");
    scriptPackages(QJsonObject{{"sitePurchase", true}, {"custom", noBoleto}});
    openShop();
    // Without a boleto minimum the method is not offered at all, however large the amount. A
    // missing limit does not count as zero.
    EXPECT_EQ(shop->customMethods(1'000'000), (QStringList{"PIX", "CARD"}));
    Navigator::close(shop);

    // Direct purchase off and no store: reference prices, no discount, and a tap says so.
    scriptPackages(QJsonObject{{"sitePurchase", false}, {"siteDiscountPercent", 5},
                               {"rows", QJsonArray{QJsonObject{{"id", 1}, {"coins", 100}, {"priceCentavos", 599},
                                                               {"sitePriceCentavos", 569}}}}});
    openShop();
    ASSERT_EQ(tileCount(), 1);
    // The row has both prices, 599 and 569. With direct purchase off the tile must show the first,
    // and the 5 percent in the same reply must not bring up the discount line.
    EXPECT_EQ(tiles().at(0)->findChild<SafeText *>("price")->text(), QStringLiteral("R$\u00a05,99"));
    EXPECT_FALSE(shop->findChild<SafeText *>("discount"));
    tap(tiles().at(0));
    ASSERT_TRUE(test::waitUntil([&] { return notice() == "Este pacote não está disponível agora"; }));
    Navigator::close(shop);

    // Nothing to sell: the empty state.
    scriptPackages(QJsonObject{{"sitePurchase", true}});
    openShop();
    EXPECT_TRUE(shop->findChild<EmptyState *>());
    shot("shop-empty");
    Navigator::close(shop);

    // Junk from the service: rows that are no records, bounds missing, prices beyond any number.
    scriptPackages(QJsonObject{{"sitePurchase", true}, {"siteDiscountPercent", "muito"},
                               {"custom", QJsonObject{{"minCoins", 10}, {"coinPriceCentavos", 1e300}}},
                               {"rows", QJsonArray{1, "x", QJsonValue::Null,
                                                   QJsonObject{{"coins", "a"}, {"sitePriceCentavos", 1e300},
                                                               {"siteMethods", QJsonArray{"PIX", 3, "CASH"}}}}}});
    openShop();
    // The number, the string and the null are dropped. The object stays a tile although its coins
    // are text and its price is absurd.
    EXPECT_EQ(tileCount(), 1);
    EXPECT_FALSE(shop->custom()); // without both bounds: no free amount
    EXPECT_FALSE(customButton());
    // "muito" is no number, so the discount falls back to zero.
    EXPECT_EQ(shop->discount(), 0);
    tap(tiles().at(0));
    // Of "PIX", 3 and "CASH" just the first is a known method, and the sheet offers nothing else.
    EXPECT_EQ(sheetOptions(), QStringList{"PIX"});
    shot("shop-junk-sheet");
    // The sheet lies over the shop, so it is closed first.
    Navigator::close(root->findChild<QWidget *>("paySheet"));
    Navigator::close(shop);

    // A failed load keeps the spinner.
    service->scriptJson("GET", "/wallet/packages", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}});
    // openShop() would sit out its whole wait here, because packages() stays empty after a failed
    // load.
    shop = new BuyCoins;
    open(shop);
    ASSERT_TRUE(test::waitUntil([&] { return notice() == "Fora do ar."; }));
    EXPECT_FALSE(shop->packages());
    EXPECT_TRUE(shop->findChild<ToolSpinner *>()->isVisible());
}

// Takes a package from tile to payment. The Pix screen's result travels back through the shop,
// which closes with true as well.
TEST_F(BuyCoinsTest, APackageByPixClosesTheShopOncePaid)
{
    openShop();
    service->clearLog();
    tap(tiles().at(1)); // 500 coins: every method
    EXPECT_EQ(sheetOptions(), (QStringList{"PIX", "CARD", "BOLETO"}));
    shot("pay-sheet");
    pick("PIX");
    PixPayment *pix = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (pix = root->findChild<PixPayment *>()) != nullptr; }));
    ASSERT_EQ(posts().size(), 1);
    // A package order names its id and the method. It carries neither coins nor a price.
    EXPECT_EQ(test::loggedBody(posts().at(0)), (QJsonObject{{"CreditPackageId", 2}, {"method", "PIX"}}));
    // Busy covers the request alone and is already off while the Pix screen is open.
    EXPECT_FALSE(shop->busy());
    settle(pix->current()["id"], "PAID");
    // One polling period, after which the Pix screen learns that the purchase was settled.
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return route->done; }));
    EXPECT_EQ(route->result, QVariant(true));
}

TEST_F(BuyCoinsTest, AnExpiredPixLeavesTheShopOpen)
{
    openShop();
    tap(tiles().at(0)); // 100 coins: no boleto
    EXPECT_EQ(sheetOptions(), (QStringList{"PIX", "CARD"}));
    pick("PIX");
    PixPayment *pix = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (pix = root->findChild<PixPayment *>()) != nullptr; }));
    settle(pix->current()["id"], "FAILED");
    advance(4000);
    GhostButton *back = nullptr;
    // The button may exist while still hidden, so the wait asks for both its presence and its
    // visibility.
    ASSERT_TRUE(test::waitUntil([&] { return (back = pix->findChild<GhostButton *>("back")) && back->isVisible(); }));
    QTest::mouseClick(back, Qt::LeftButton);
    // Waits until the shop is the top screen again, because the next tap has to land on it.
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top() == shop; }));
    QTest::qWait(50);
    EXPECT_FALSE(route->done);
    // The card goes to its own screen with the order, and nothing is sent here.
    service->clearLog();
    tap(tiles().at(0));
    pick("CARD");
    CardPayment *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = root->findChild<CardPayment *>()) != nullptr; }));
    // The card screen gets the order without a method, plus the coins and the price in centavos to
    // show.
    EXPECT_EQ(card->order(), (QJsonObject{{"CreditPackageId", 1}}));
    EXPECT_EQ(card->coins(), 100);
    EXPECT_EQ(card->sitePriceCentavos(), 569);
    EXPECT_EQ(posts().size(), 0);
}

TEST_F(BuyCoinsTest, OnePurchaseRequestAtATime)
{
    openShop();
    service->clearLog();
    // A slow reply: the shop is busy, covered, and takes no second purchase.
    service->script(QJsonObject{{"method", "POST"}, {"path", "/wallet/purchase/site"}, {"delayMs", 1500}, {"status", 400},
                                {"json", QJsonObject{{"$error", QJsonObject{{"msg", "Tente de novo."}}}}}});
    typeCoins("1234");
    QTest::mouseClick(customButton(), Qt::LeftButton);
    EXPECT_EQ(sheetOptions(), (QStringList{"PIX", "CARD", "BOLETO"}));
    pick("PIX");
    ASSERT_TRUE(test::waitUntil([&] { return shop->busy(); }));
    EXPECT_TRUE(shop->busyLayer()->isVisible());
    EXPECT_FALSE(customButton()->enabledForTap());
    shot("shop-busy");
    // Tries three ways in: a double click on the button, the method behind it, and a package tile.
    // None may open a sheet while the first order is on its way.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseDClick(customButton(), Qt::LeftButton);
        test::await(shop->chooseCustom());
        if (!tiles().isEmpty())
            tap(tiles().at(0));
    }
    EXPECT_FALSE(root->findChild<QWidget *>("paySheet"));
    // The longer limit leaves room for the 1500 ms delay of the reply.
    ASSERT_TRUE(test::waitUntil([&] { return !shop->busy(); }, 5000));
    EXPECT_EQ(notice(), "Tente de novo.");
    ASSERT_EQ(posts().size(), 1);
    EXPECT_EQ(test::loggedBody(posts().at(0)), (QJsonObject{{"coins", 1234}, {"method", "PIX"}}));
    EXPECT_FALSE(root->findChild<PixPayment *>());

    // A connection dropped under the request: sent once, never again, and the member is told.
    service->clearLog();
    // Three drops are prepared so that a repeated request would be dropped and logged too. After a
    // lost connection the app can't know whether the order was taken, so repeating it could buy
    // twice.
    service->scriptDrop("POST", "/wallet/purchase/site", 3);
    QTest::mouseClick(customButton(), Qt::LeftButton);
    pick("PIX");
    ASSERT_TRUE(test::waitUntil([&] { return notice() == "Sem conexão com o Zomly. Confira sua internet e tente de novo."; }));
    EXPECT_FALSE(shop->busy());
    EXPECT_FALSE(shop->busyLayer()->isVisible());
    // Gives an automatic repeat time to show up before the requests are counted.
    QTest::qWait(300);
    EXPECT_EQ(posts().size(), 1);
}

// A boleto needs a payer before the order can go out, so the request waits for the second sheet.
TEST_F(BuyCoinsTest, AFreeAmountByBoletoAsksThePayer)
{
    openShop();
    service->clearLog();
    typeCoins("1234");
    QTest::mouseClick(customButton(), Qt::LeftButton);
    pick("BOLETO");
    Field *name = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (name = root->findChild<Field *>("payerName")) != nullptr; }));
    // Closing the payer sheet sends nothing.
    Navigator::close(name);
    QTest::qWait(100);
    EXPECT_EQ(posts().size(), 0);

    // The amount typed earlier is still in the field, so the button can be pressed again at once.
    QTest::mouseClick(customButton(), Qt::LeftButton);
    pick("BOLETO");
    ASSERT_TRUE(test::waitUntil([&] { return (name = root->findChild<Field *>("payerName")) != nullptr; }));
    name->params().controller->setText("Ana Souza");
    root->findChild<Field *>("payerCpf")->params().controller->setText("529.982.247-25");
    QTest::mouseClick(root->findChild<GradientButton *>("makeBoleto"), Qt::LeftButton);
    BoletoPayment *boleto = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (boleto = root->findChild<BoletoPayment *>()) != nullptr; }));
    // One request in total, which also confirms that the abandoned first attempt sent none.
    ASSERT_EQ(posts().size(), 1);
    EXPECT_EQ(test::loggedBody(posts().at(0)),
              (QJsonObject{{"coins", 1234}, {"method", "BOLETO"},
                           {"payer", QJsonObject{{"name", "Ana Souza"}, {"cpf", "52998224725"}}}}));
    // The same 5862 centavos that the shop computes for 1234 coins, so the price shown before and
    // after the order agrees.
    EXPECT_EQ(boleto->p()["priceCentavos"], 5862);
    // Leaving the boleto by the back action keeps the shop.
    Navigator::close(boleto);
    QTest::qWait(50);
    EXPECT_FALSE(route->done);
}

TEST_F(BuyCoinsTest, ResumingClearsAStuckBusyAfterFiveSeconds)
{
    openShop();
    // Sets busy by hand with no request behind it, as if its end had been lost while the app was
    // away.
    shop->setBusy(true);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Real time passes here, not the stepped clock. Still busy at 4.5 s and free within the next 2
    // s puts the release around the five second mark.
    QTest::qWait(4500);
    EXPECT_TRUE(shop->busy());
    ASSERT_TRUE(test::waitUntil([&] { return !shop->busy(); }, 2000));
    // Not busy: resuming does nothing.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(shop->busy());
}

TEST_F(BuyCoinsTest, AnUnconfirmedAddressStopsBeforeTheSheet)
{
    // The session has to be that of the unconfirmed member before the tap, because the check comes
    // ahead of the payment sheet.
    test::await(Session::start(QJsonObject{{"securityToken", "demo-unverified-eva"}}));
    openShop();
    tap(tiles().at(0));
    QTest::qWait(100);
    EXPECT_FALSE(root->findChild<QWidget *>("paySheet"));
    test::await(Session::clear());
}
