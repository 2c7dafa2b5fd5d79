// Paying by Pix against the stand-in: the QR and code, the countdown, the polling on its clock, and how the
// screen ends.
#include "WalletFixture.h"
#include "activity/sitePayment/PaymentParts.h"
#include "activity/sitePayment/PaymentQr.h"
#include "activity/sitePayment/PixPayment.h"
#include "component/Ui/Buttons.h"

#include <QApplication>
#include <QClipboard>

using wallet::WalletTest;

namespace {

QJsonObject pixOrder()
{
    return QJsonObject{{"CreditPackageId", 2}, {"method", "PIX"}};
}

} // namespace

TEST_F(WalletTest, PixPollsOnItsClockKeepsTheCodeAndClosesTrueWhenPaid)
{
    const QJsonObject p = purchase(pixOrder());
    ASSERT_EQ(p["status"], "PENDING");
    const QString code = p["pixCopiaECola"].toString();
    ASSERT_FALSE(code.isEmpty());
    service->clearLog();
    auto *pix = new PixPayment(p);
    auto opened = open(pix);
    EXPECT_EQ(pix->qr()->matrix()->dark, QrMatrix::encode(code)->dark);
    EXPECT_TRUE(pix->qr()->isVisible());
    EXPECT_EQ(pix->findChild<PaymentCode *>("pixCode")->code(), code);
    EXPECT_EQ(pix->findChild<SafeText *>("amount")->text(), QStringLiteral("R$\u00a023,74"));
    EXPECT_EQ(pix->findChild<SafeText *>("coins")->text(), "500 moedas");
    shot("pix");

    // The first request 4 s after opening, then every 4 s.
    advance(3999);
    EXPECT_EQ(polls(p["id"]), 0);
    advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return polls(p["id"]) == 1 && !pix->waiting().checking(); }));
    // That reply came without the code (the stand-in leaves it out every other time): it stays.
    EXPECT_EQ(pix->code(), code);
    EXPECT_EQ(pix->findChild<PaymentCode *>("pixCode")->code(), code);
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return polls(p["id"]) == 2 && !pix->waiting().checking(); }));

    // A reply slower than the period: the ticks meanwhile send nothing.
    const QString path = QStringLiteral("/wallet/purchase/") + p["id"].toVariant().toString();
    service->scriptJson("GET", path, 200, QJsonObject{{"id", p["id"]}, {"status", "PENDING"}}, 1500);
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return polls(p["id"]) == 3; }));
    advance(4000);
    advance(4000);
    EXPECT_EQ(polls(p["id"]), 3);
    ASSERT_TRUE(test::waitUntil([&] { return !pix->waiting().checking(); }, 5000));
    EXPECT_EQ(pix->code(), code);
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return polls(p["id"]) == 4 && !pix->waiting().checking(); }));

    // Copy puts the code on the clipboard.
    QApplication::clipboard()->clear();
    QTest::mouseClick(pix->findChild<GradientButton *>("copyPix"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), code);
    EXPECT_EQ(notice(), "Código Pix copiado");

    settle(p["id"], "PAID");
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return opened->done; }));
    EXPECT_EQ(opened->result, QVariant(true));
    EXPECT_EQ(notice(), "Pagamento confirmado! As moedas já estão na sua carteira.");
    EXPECT_FALSE(pix->waiting().waiting());
}

TEST_F(WalletTest, PixCountdown)
{
    const QDateTime base = QDateTime::fromString("2026-12-17T12:00:00.000Z", Qt::ISODateWithMs);
    now = base.toLocalTime();
    const struct { qint64 inMs; const char *shown; bool expired; } cases[] = {
        {(29 * 60 + 5) * 1000, "Vence em 29:05", false},
        {75 * 60 * 1000, "Vence em 75:00", false},
        {999, "Vence em 0:00", false},
        {0, "Vence em 0:00", false},
        {-1000, "Pix vencido", true},
    };
    for (const auto &c : cases) {
        QJsonObject p{{"id", 1}, {"status", "PENDING"}, {"coins", 100}, {"priceCentavos", 500}, {"pixCopiaECola", "X"},
                      {"expiresAt", base.addMSecs(c.inMs).toString(Qt::ISODateWithMs)}};
        PixPayment pix(p);
        EXPECT_EQ(pix.remaining(), QString::fromUtf8(c.shown)) << c.inMs;
        EXPECT_EQ(pix.expired(), c.expired) << c.inMs;
    }
    // No expiry: no countdown and never expired by time; credit instead of coins.
    PixPayment credit(QJsonObject{{"id", 1}, {"status", "PENDING"}, {"creditCentavos", 500}, {"pixCopiaECola", "X"}});
    credit.show(); // the page frame puts its body in place when first shown
    EXPECT_EQ(credit.remaining(), "");
    EXPECT_FALSE(credit.expired());
    EXPECT_EQ(credit.findChild<SafeText *>("coins")->text(), QStringLiteral("Crédito de R$\u00a05,00"));
}

TEST_F(WalletTest, PixThatFailsShowsTheExpiredViewAndGoesBackFalse)
{
    const QJsonObject p = purchase(pixOrder());
    auto *pix = new PixPayment(p);
    auto opened = open(pix);
    settle(p["id"], "FAILED");
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return pix->status() == "FAILED"; }));
    EXPECT_TRUE(pix->expired());
    EXPECT_FALSE(pix->qr()->isVisible());
    auto *back = pix->findChild<GhostButton *>("back");
    ASSERT_TRUE(back && back->isVisible());
    shot("pix-expired");
    const int asked = polls(p["id"]);
    advance(8000);
    EXPECT_EQ(polls(p["id"]), asked);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return opened->done; }));
    EXPECT_EQ(opened->result, QVariant(false));
}

TEST_F(WalletTest, PixSettledOtherwiseStopsAndHidesTheCode)
{
    // Paid on opening: never asked about.
    service->clearLog();
    auto *paid = new PixPayment(QJsonObject{{"id", 77}, {"status", "PAID"}, {"coins", 100}, {"pixCopiaECola", "X"}});
    open(paid);
    advance(20000);
    EXPECT_EQ(polls(77), 0);
    Navigator::close(paid);

    // Refunded while waiting: no more requests, and no code left to pay.
    const QJsonObject p = purchase(pixOrder());
    auto *pix = new PixPayment(p);
    auto opened = open(pix);
    settle(p["id"], "REFUNDED");
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return pix->status() == "REFUNDED"; }));
    EXPECT_FALSE(pix->findChild<PaymentCode *>("pixCode")->isVisible());
    EXPECT_FALSE(pix->findChild<SafeText *>("waiting")->isVisible());
    EXPECT_TRUE(pix->findChild<SafeText *>("finalStatus")->isVisible());
    EXPECT_TRUE(pix->findChild<SafeText *>("finalStatus")->text().contains("REFUNDED"));
    const int asked = polls(p["id"]);
    advance(12000);
    EXPECT_EQ(polls(p["id"]), asked);
    EXPECT_FALSE(opened->done);
}

TEST_F(WalletTest, PixBadRecordsNeverCrash)
{
    // A code too long for any QR code: no QR, the copy still works.
    const QString longCode(8000, u'9');
    auto *pix = new PixPayment(QJsonObject{{"id", "x/../y"}, {"status", "PENDING"}, {"priceCentavos", 1e300},
                                           {"coins", "muitas"}, {"pixCopiaECola", longCode}, {"expiresAt", "logo"}});
    open(pix);
    EXPECT_FALSE(pix->qr()->isVisible());
    QTest::mouseClick(pix->findChild<GradientButton *>("copyPix"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), longCode);
    EXPECT_EQ(pix->remaining(), "");
    advance(8000); // a junk id is asked as one segment and refused by the service: silent
    shot("pix-long-code");

    // No code: no QR and a disabled copy button; junk replies keep the record.
    service->scriptJson("GET", "/wallet/purchase/5", 200, QJsonArray{1, 2});
    auto *empty = new PixPayment(QJsonObject{{"id", 5}, {"status", "PENDING"}, {"pixCopiaECola", QJsonValue::Null}});
    open(empty);
    EXPECT_FALSE(empty->qr()->isVisible());
    EXPECT_FALSE(empty->findChild<GradientButton *>("copyPix")->enabledForTap());
    advance(4000);
    QTest::qWait(200);
    EXPECT_EQ(empty->status(), "PENDING");
}
