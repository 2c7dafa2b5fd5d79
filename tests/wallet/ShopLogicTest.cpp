// The shop's arithmetic and choices, the purchase record's rules, and the store results, without a screen.
#include "activity/buyCoins/BuyCoins.h"
#include "activity/sitePayment/BoletoPayment.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/StorePurchase.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

TEST(ShopLogic, FreeAmountPriceInWholeCentavos)
{
    // Price is coins times unit less the discount percentage, rounded once at the end: 3 x 7 = 21,
    // less 5% is 19.95, so 20. Rounding the unit price first would give 7 x 3 = 21. The last row
    // overflows 64 bits and must stop at the largest value instead of wrapping.
    const struct { qint64 coins, unit; double discount; qint64 price; } cases[] = {
        {3, 7, 5, 20},   // 19.95
        {1, 7, 5, 7},    // 6.65
        {1, 5, 10, 5},   // 4.5: a half goes away from zero
        {3, 5, 10, 14},  // 13.5
        {1000, 0, 5, 1}, // no coin price: at least one centavo
        {1, 1, 100, 1},  // free still costs the least
        {1234, 5, 5, 5862},
        {100, 5, 7.5, 463}, // 462.5
        {100, 5, -3, 500},  // a negative discount counts as none
        {999'999'999, 5, 5, 4'749'999'995}, // nine digits: 4,749,999,995.25
        {999'999'999, std::numeric_limits<qint64>::max(), 0, std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuyCoins::priceOf(c.coins, c.unit, c.discount), c.price) << c.coins << " x " << c.unit << " - " << c.discount;
    // NaN fails every ordered comparison, so a plain range check can let it through; here it has
    // to count as no discount, 10 x 5 = 50.
    EXPECT_EQ(BuyCoins::priceOf(10, 5, std::numeric_limits<double>::quiet_NaN()), 50);
}

TEST(ShopLogic, SheetOrderIsFixed)
{
    // The order of the service's list has no effect. The store entry comes first when the flag is
    // set, and names that are unknown or in lower case are dropped.
    EXPECT_EQ(BuyCoins::sheetOrder({"BOLETO", "PIX"}, false), (QStringList{"PIX", "BOLETO"}));
    EXPECT_EQ(BuyCoins::sheetOrder({"CARD", "BOLETO", "PIX"}, true), (QStringList{"store", "PIX", "CARD", "BOLETO"}));
    EXPECT_EQ(BuyCoins::sheetOrder({}, false), QStringList());
    EXPECT_EQ(BuyCoins::sheetOrder({"pix", "CASH"}, false), QStringList());
}

TEST(ShopLogic, PurchaseRecordReadsAndKeepsPaymentData)
{
    // A null coins value must read as absent, not as zero, because amountLine then falls back to
    // creditCentavos: 500 becomes R$ 5,00.
    EXPECT_EQ(PurchaseRecord::coins(QJsonObject{{"coins", QJsonValue::Null}, {"creditCentavos", 500}}), std::nullopt);
    EXPECT_EQ(PurchaseRecord::amountLine(QJsonObject{{"coins", QJsonValue::Null}, {"creditCentavos", 500}}),
              QStringLiteral("Crédito de R$\u00a05,00"));
    EXPECT_EQ(PurchaseRecord::amountLine(QJsonObject{{"coins", 1200}}), QStringLiteral("1.200 moedas"));
    // The store is told from the provider, even when the method says PIX; a provider that is no
    // store gives an empty string.
    EXPECT_EQ(PurchaseRecord::store(QJsonObject{{"provider", "APPLE"}, {"method", "PIX"}}), "APPLE");
    EXPECT_EQ(PurchaseRecord::store(QJsonObject{{"provider", "EFI"}}), "");

    // The record held before a poll. The new reply's status decides whether missing payment data
    // is carried over from it, and the key list decides which fields may be.
    const QJsonObject earlier{{"id", 1}, {"status", "PENDING"}, {"pixCopiaECola", "PIX1"}, {"barcode", "B1"},
                              {"boletoUrl", "http://x/1.pdf"}};
    // Pending without the data (absent or null): the earlier values stay.
    const QJsonObject kept = PurchaseRecord::polled(earlier, {{"id", 1}, {"status", "PENDING"}, {"barcode", QJsonValue::Null}},
                                                    PurchaseRecord::paymentKeys);
    EXPECT_EQ(kept["pixCopiaECola"], "PIX1");
    EXPECT_EQ(kept["barcode"], "B1");
    EXPECT_EQ(kept["boletoUrl"], "http://x/1.pdf");
    // A reply that carries them replaces them.
    EXPECT_EQ(PurchaseRecord::polled(earlier, {{"status", "PENDING"}, {"barcode", "B2"}}, PurchaseRecord::paymentKeys)["barcode"],
              "B2");
    // Pix keeps only its code.
    EXPECT_FALSE(PurchaseRecord::polled(earlier, {{"status", "PENDING"}}, PurchaseRecord::pixKeys).contains("barcode"));
    // A settled record is taken as it comes.
    EXPECT_FALSE(PurchaseRecord::polled(earlier, {{"status", "PAID"}}, PurchaseRecord::paymentKeys).contains("pixCopiaECola"));
}

TEST(ShopLogic, SiteRequestCarriesExactlyOneOrderKey)
{
    const QJsonObject payer{{"name", "Ana Souza"}, {"cpf", "52998224725"}};
    EXPECT_EQ(PurchaseRecord::siteRequest(PurchaseRecord::packageOrder(3), "PIX"),
              (QJsonObject{{"CreditPackageId", 3}, {"method", "PIX"}}));
    EXPECT_EQ(PurchaseRecord::siteRequest(PurchaseRecord::coinsOrder(1234), "BOLETO", payer),
              (QJsonObject{{"coins", 1234}, {"method", "BOLETO"}, {"payer", payer}}));
    // With both order keys present the package wins and coins is left out, so a request never
    // names two things to buy.
    EXPECT_EQ(PurchaseRecord::siteRequest(QJsonObject{{"CreditPackageId", "p1"}, {"coins", 5}}, "PIX"),
              (QJsonObject{{"CreditPackageId", "p1"}, {"method", "PIX"}}));
}

TEST(ShopLogic, DueDateIsTheLocalCalendarDay)
{
    // At UTC-3 a due time of 02:00 UTC falls on the evening before.
    const QByteArray tz = qgetenv("TZ");
    // Changing the variable is not enough: the C library rereads the zone on tzset, so the call
    // has to follow each change.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    // 02:00 UTC less three hours is 23:00 on the 19th, while 15:00 UTC is noon on the 20th.
    EXPECT_EQ(BoletoPayment::dueDate(QJsonValue("2026-12-20T02:00:00.000Z")), "19/12/2026");
    EXPECT_EQ(BoletoPayment::dueDate(QJsonValue("2026-12-20T15:00:00.000Z")), "20/12/2026");
    // Text that is no date and a value that is no string both give an empty line.
    EXPECT_EQ(BoletoPayment::dueDate(QJsonValue("amanhã")), "");
    EXPECT_EQ(BoletoPayment::dueDate(QJsonValue(42)), "");
    // qgetenv returns an empty array for an unset variable too, so an empty TZ is restored as
    // unset. The checks above are EXPECT, not ASSERT, so a failing one still reaches this restore.
    if (tz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    tzset();
}

namespace {

// A store that records what it was asked to complete.
class FakeStore : public StoreClient
{
public:
    bool supported() const override { return true; }
    // Echoes each requested id as a product with one fixed price.
    QCoro::Task<QMap<QString, StoreProduct>> query(QStringList ids) override
    {
        QMap<QString, StoreProduct> out;
        for (const QString &id : ids)
            out.insert(id, {id, QStringLiteral("R$ 9,90")});
        co_return out;
    }
    // Ends at once and reports no update; the test hands its updates to _onPurchases itself.
    QCoro::Task<void> buyConsumable(StoreProduct, QString) override { co_return; }
    QCoro::Task<void> complete(StoreUpdate u) override
    {
        // Keeps the call order, which the test compares along with the ids.
        completed.append(u.transactionId);
        co_return;
    }
    void subscribe(std::function<void(QList<StoreUpdate>)> l) override { listener = std::move(l); }
    QStringList completed;
    // Stays empty until subscribe is called, so testing it shows whether init subscribed.
    std::function<void(QList<StoreUpdate>)> listener;
};

} // namespace

TEST(ShopLogic, StoreUpdatesBecomeCreditsAndResults)
{
    StandIn *service = test::freshService();
    ASSERT_TRUE(service);
    StorePurchase &store = StorePurchase::instance();
    auto fake = std::make_unique<FakeStore>();
    // Taken before the move, since fake gives up the object there. The pointer is good only while
    // the store keeps this client.
    FakeStore *f = fake.get();
    store.setClient(std::move(fake));
    QSignalSpy results(&store, &StorePurchase::result);
    using S = StoreUpdate::Status;

    // Signed out: a purchase is skipped altogether.
    Api::securityToken.reset();
    // Without a token there is no account to credit, so t0 must be neither reported nor completed;
    // completing it could lose the purchase.
    test::await(store._onPurchases({{S::purchased, "t0", true}}));
    EXPECT_EQ(results.size(), 0);
    EXPECT_TRUE(f->completed.isEmpty());

    Api::securityToken = "demo-member-ana";
    // The two scripted replies are used in order: t1 gets the 200 and t2 the 400, whose message
    // becomes the result text.
    service->scriptJson("POST", "/wallet/purchase/apple", 200, QJsonObject{{"ok", true}});
    service->scriptJson("POST", "/wallet/purchase/apple", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Compra já usada."}}}});
    // Six updates give five results: S::other stays silent. Only purchased and restored ones are
    // sent to the service for credit.
    test::await(store._onPurchases({{S::pending, "p", false},
                                    {S::purchased, "t1", true},
                                    {S::restored, "t2", true},
                                    {S::error, "t3", true},
                                    {S::canceled, "t4", false},
                                    {S::other, "t5", true}}));
    // In the order of the updates. A cancelled purchase reports false with an empty text, so there
    // is nothing to show the user.
    const QList<QPair<bool, QString>> expected{
        {false, "Pagamento pendente. As moedas entram quando a loja aprovar."},
        {true, "Moedas na sua carteira! Agora é só enviar presentes."},
        {false, "Compra já usada."},
        {false, "A compra não foi concluída."},
        {false, ""},
    };
    // Has to stop the test on a mismatch, because the loop below indexes results by the expected
    // count.
    ASSERT_EQ(results.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(results.at(i).at(0).toBool(), expected[i].first) << i;
        EXPECT_EQ(results.at(i).at(1).toString(), expected[i].second) << i;
    }
    // A credit the service refused stays uncompleted; a failed store purchase is completed.
    EXPECT_EQ(f->completed, (QStringList{"t1", "t3"}));
    const QJsonArray credits = service->log("/wallet/purchase/apple");
    // t3 was completed without a credit request, so just t1 and t2 appear here.
    ASSERT_EQ(credits.size(), 2);
    EXPECT_EQ(credits.at(0)["body"].toString(), R"({"transactionId":"t1"})");

    // Subscribed once; the desktop's own client answers no products at once.
    store.init();
    ASSERT_TRUE(f->listener);
    // Replaces the fake, so f must not be used from here on.
    store.setClient(nullptr);
    EXPECT_TRUE(test::await(store.products({"coins_100"})).isEmpty());
    // The token is static and would leave later tests signed in.
    Api::securityToken.reset();
}
