// The boleto screen and the payer sheet against the stand-in.
#include "WalletFixture.h"
#include "activity/sitePayment/BoletoPayment.h"
#include "activity/sitePayment/PaymentParts.h"
#include "activity/sitePayment/PaymentQr.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Field.h"
#include "util/Browser.h"
#include "util/Session.h"

#include <QApplication>
#include <QClipboard>

using wallet::WalletTest;

namespace {

// The CPF is bare digits, the form an order carries. The payer sheet test later expects the same
// number back as "390.533.447-05".
const QJsonObject kPayer{{"name", "Maria Lima"}, {"cpf", "39053344705"}};

QJsonObject boletoOrder(int coins = 1234)
{
    return QJsonObject{{"coins", coins}, {"method", "BOLETO"}, {"payer", kPayer}};
}

} // namespace

// Follows one boleto from opening to payment: what the first frame shows, two polls that lack the
// boleto's data, the copy and PDF buttons, then the poll that finds it paid.
TEST_F(WalletTest, BoletoWaitsFromItsFirstFrameAndKeepsItsData)
{
    const QJsonObject p = purchase(boletoOrder());
    // The order is placed before the log is cleared, so the poll counts below start from zero.
    service->clearLog();
    QList<QUrl> opened;
    Browser::opener = [&](const QUrl &u) {
        opened.append(u);
        return true;
    };
    auto *boleto = new BoletoPayment(p);
    auto route = open(boleto);
    EXPECT_EQ(boleto->findChild<PaymentCode *>("barcode")->code(), p["barcode"].toString());
    EXPECT_TRUE(boleto->qr()->isVisible());
    // Comparing the dark modules with a fresh encoding shows that the code on screen holds exactly
    // the pixCopiaECola text.
    EXPECT_EQ(boleto->qr()->matrix()->dark, QrMatrix::encode(p["pixCopiaECola"].toString())->dark);
    EXPECT_TRUE(boleto->findChild<SafeText *>("dueDate")->text().startsWith("Vencimento: "));
    shot("boleto");

    // Checks the period from both sides: nothing at 3999 ms, the first poll at 4000.
    advance(3999);
    EXPECT_EQ(polls(p["id"]), 0);
    advance(1);
    // The poll count rises before its reply has been handled. Waiting for checking() to end as
    // well makes the next lines see the data after the reply.
    ASSERT_TRUE(test::waitUntil([&] { return polls(p["id"]) == 1 && !boleto->waiting().checking(); }));
    // The stand-in left the data out; then a reply with the line null.
    EXPECT_EQ(boleto->p()["barcode"], p["barcode"]);
    // The id goes through a QVariant because QJsonValue::toString() gives an empty string for a
    // number.
    const QString path = QStringLiteral("/wallet/purchase/") + p["id"].toVariant().toString();
    service->scriptJson("GET", path, 200,
                        QJsonObject{{"id", p["id"]}, {"status", "PENDING"}, {"barcode", QJsonValue::Null}, {"coins", 1234}});
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return polls(p["id"]) == 2 && !boleto->waiting().checking(); }));
    EXPECT_EQ(boleto->p()["barcode"], p["barcode"]);
    // The scripted reply has no boletoUrl at all and a null barcode, so both a missing key and a
    // null must leave the old value standing.
    EXPECT_EQ(boleto->p()["boletoUrl"], p["boletoUrl"]);
    EXPECT_EQ(boleto->findChild<PaymentCode *>("barcode")->code(), p["barcode"].toString());

    QTest::mouseClick(boleto->findChild<GradientButton *>("copyBarcode"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), p["barcode"].toString());
    EXPECT_EQ(notice(), "Linha digitável copiada");
    QTest::mouseClick(boleto->findChild<GhostButton *>("openPdf"), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(p["boletoUrl"].toString())});

    settle(p["id"], "PAID");
    advance(4000);
    ASSERT_TRUE(test::waitUntil([&] { return route->done; }));
    EXPECT_EQ(route->result, QVariant(true));
    EXPECT_EQ(notice(), "Pagamento confirmado! As moedas já estão na sua carteira.");
    // The opener captures a local list by reference and must not outlive this test.
    Browser::opener = nullptr;
}

TEST_F(WalletTest, BoletoViews)
{
    // Without a Pix, without a line and with a PDF address that is no web address.
    QList<QUrl> opened;
    Browser::opener = [&](const QUrl &u) {
        opened.append(u);
        return true;
    };
    // Each missing or unusable value has its own effect: no barcode disables the copy button, no
    // Pix text hides the QR code, the javascript address hides the PDF button, and "nunca" is no
    // date, so the due date is hidden.
    auto *bare = new BoletoPayment(QJsonObject{{"id", 1}, {"status", "PENDING"}, {"coins", 1234}, {"priceCentavos", 5862},
                                               {"boletoUrl", "javascript:alert(1)"}, {"expiresAt", "nunca"}});
    open(bare);
    EXPECT_FALSE(bare->qr()->isVisible());
    EXPECT_FALSE(bare->findChild<GradientButton *>("copyBarcode")->enabledForTap());
    EXPECT_FALSE(bare->findChild<GhostButton *>("openPdf")->isVisible());
    EXPECT_FALSE(bare->findChild<SafeText *>("dueDate")->isVisible());
    EXPECT_EQ(bare->findChild<SafeText *>("note")->text(),
              "As moedas entram quando o boleto compensar (1 a 3 dias úteis). Pode fechar esta tela.");
    shot("boleto-without-pix");
    EXPECT_TRUE(opened.isEmpty());
    Navigator::close(bare);

    // Opened paid or failed: no request at all; failed shows the expired boleto.
    service->clearLog();
    for (const char *status : {"PAID", "FAILED"}) {
        auto *b = new BoletoPayment(QJsonObject{{"id", 2}, {"status", status}, {"coins", 10}, {"barcode", "123"}});
        auto route = open(b);
        // Three whole periods of 4000 ms, enough for a poll to show if a settled purchase still
        // started the timer.
        advance(12000);
        EXPECT_EQ(polls(2), 0) << status;
        EXPECT_EQ(b->findChild<GhostButton *>("back")->isVisible(), QLatin1String(status) == QLatin1String("FAILED"));
        if (QLatin1String(status) == QLatin1String("FAILED")) {
            shot("boleto-expired");
            QTest::mouseClick(b->findChild<GhostButton *>("back"), Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return route->done; }));
            EXPECT_EQ(route->result, QVariant(false));
        } else {
            // A paid boleto has no visible back button, so the test closes it itself. The failed
            // one closes through its button with the result false.
            Navigator::close(b);
        }
    }
    Browser::opener = nullptr;
}

namespace {

// Plain pointers into the sheet on screen. They belong to that sheet, so fetch them again each
// time one opens.
struct PayerSheet
{
    Field *name = nullptr, *cpf = nullptr;
    GradientButton *go = nullptr;
};

PayerSheet payerSheet(RootHost &root)
{
    PayerSheet s;
    // The result of this wait is dropped. If no sheet appears the pointers stay null, which is why
    // callers assert on go before using the rest.
    test::waitUntil([&] { return root.findChild<Field *>("payerCpf") != nullptr; });
    s.name = root.findChild<Field *>("payerName");
    s.cpf = root.findChild<Field *>("payerCpf");
    s.go = root.findChild<GradientButton *>("makeBoleto");
    return s;
}

} // namespace

TEST_F(WalletTest, PayerSheetChecksNameAndCpf)
{
    test::await(Session::start(QJsonObject{{"securityToken", "demo-member-ana"}}));
    const QString own = Session::instance().user->value("name").toString();
    ASSERT_FALSE(own.isEmpty());
    auto *page = new QWidget;
    open(page);

    // No last payer: the member's own name, an empty CPF.
    std::optional<QJsonObject> answer;
    bool done = false;
    // Started without being awaited, so the test can work the sheet while the coroutine is
    // suspended. It captures nothing and takes its targets as pointers. The answer is written
    // before the flag, so done means that answer is ready.
    auto ask = [](QWidget *ctx, std::optional<QJsonObject> *out, bool *flag) -> QCoro::Task<void> {
        *out = co_await askBoletoPayer(ctx);
        *flag = true;
    };
    ask(page, &answer, &done);
    PayerSheet s = payerSheet(*root);
    ASSERT_TRUE(s.go);
    EXPECT_EQ(s.name->text(), own);
    EXPECT_EQ(s.cpf->text(), "");
    shot("payer-sheet");

    // One word is no full name, with or without spaces around it. 529.982.247-26 has a wrong last
    // digit, as the valid number ends in 25. 111.111.111-11 satisfies the check digit sums and is
    // still refused for its repeated digit.
    const struct { const char *name, *cpf, *error; } refused[] = {
        {"Ana", "529.982.247-25", "Informe o nome completo de quem vai pagar"},
        {"   Ana   ", "529.982.247-25", "Informe o nome completo de quem vai pagar"},
        {"Ana Souza", "529.982.247-26", "CPF inválido"},
        {"Ana Souza", "111.111.111-11", "CPF inválido"},
    };
    for (const auto &c : refused) {
        s.name->params().controller->setText(QString::fromUtf8(c.name));
        s.cpf->params().controller->setText(QString::fromUtf8(c.cpf));
        QTest::mouseClick(s.go, Qt::LeftButton);
        QTest::qWait(20);
        EXPECT_EQ(notice(), QString::fromUtf8(c.error)) << c.name << " / " << c.cpf;
        // A refused press must leave the sheet open, so the coroutine has not returned.
        EXPECT_FALSE(done);
    }
    // Typed, the CPF is laid into its pattern.
    s.cpf->params().controller->setText({});
    s.cpf->lineEdit()->setFocus();
    // Real key presses go through the field's input rules: the "a" is dropped and the eleven
    // digits left are punctuated.
    QTest::keyClicks(s.cpf->lineEdit(), "529a98224725");
    EXPECT_EQ(s.cpf->text(), "529.982.247-25");
    s.name->params().controller->setText(QStringLiteral("  Ana   Souza "));
    QTest::mouseClick(s.go, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    ASSERT_TRUE(answer);
    // The outer spaces of the name are trimmed while the inner ones stay, and the CPF loses its
    // punctuation.
    EXPECT_EQ(*answer, (QJsonObject{{"name", "Ana   Souza"}, {"cpf", "52998224725"}}));

    // The last payer of a boleto comes first, even with another name than the member's.
    purchase(boletoOrder());
    done = false;
    ask(page, &answer, &done);
    s = payerSheet(*root);
    ASSERT_TRUE(s.go);
    EXPECT_EQ(s.name->text(), "Maria Lima");
    EXPECT_EQ(s.cpf->text(), "390.533.447-05");
    Navigator::close(s.go);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // The variable still held the first payer, so an empty value here proves that closing the
    // sheet wrote a new, empty answer.
    EXPECT_FALSE(answer);
    // The session is shared by the whole process, so it is ended here to keep later tests from
    // starting signed in.
    test::await(Session::clear());
}
