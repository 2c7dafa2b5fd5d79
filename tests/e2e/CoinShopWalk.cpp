// Buying coins from a live as a member does: the gift sheet's "Recarregar", a package paid by Pix (settled by
// the service's control call), then a free amount by boleto with its payer.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <iostream>

namespace e2e {

namespace {

// Buys coins twice in one session and holds three records against each other: the controls on
// screen, the requests in the service's log and the purchases its control call lists. The walk is
// one chain, with each step starting from the sheet the last one left. The log is cleared once,
// just before the shop opens, so entries add up: one purchase after Pix, two after the boleto. The
// helpers turn log entries and coin counts into forms that can be compared directly.
QJsonObject coinShopBody(const QJsonValue &entry)
{
    // The log holds the body as text, so it is parsed here; a body that is no JSON object gives an
    // empty object, and the comparison then fails.
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

// Request paths of the log that start with `prefix`, in order.
QStringList coinShopPaths(const QJsonArray &log, const QString &prefix)
{
    QStringList out;
    for (const QJsonValue &r : log)
        if (r["path"].toString().startsWith(prefix))
            out.append(r["method"].toString() + u' ' + r["path"].toString());
    return out;
}

// A coin count as the Portuguese screen writes it: 251.234.
QString coinShopCount(qint64 n)
{
    QString digits = QString::number(n);
    // Dots go in from the right, so positions still to come do not shift: 1234 gets one at 1 and
    // reads 1.234. At 251234 the loop stops on 0, which keeps a dot from the front. The index is
    // signed because a count such as 50 starts it at -1.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    return digits;
}

} // namespace

TEST_F(Walk, BuyCoinsByPixAndBoletoFromALive)
{
    // The starting balance, read before anything is bought; the later check expects exactly 500
    // more.
    const qint64 before = service.call("GET", "/wallet", {}, "demo-member-ana")["coins"].toInteger();
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live does not play";
    ASSERT_TRUE(client->clickText("Presentes"));
    ASSERT_TRUE(client->waitNamed("balance", 15000));
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("recharge"));

    // The shop: packages and the free amount.
    ASSERT_TRUE(client->waitNamed("package", 15000)) << "no packages";
    ASSERT_TRUE(client->waitNamed("customCoins", 5000));
    shot("shop");
    ASSERT_TRUE(client->clickText("500 moedas"));
    ASSERT_TRUE(client->waitNamed("pay:PIX", 10000)) << "no payment sheet";
    EXPECT_TRUE(client->screen().named("pay:BOLETO"));
    shot("pay-sheet");
    ASSERT_TRUE(client->clickNamed("pay:PIX"));

    // Pix: the QR code and the countdown.
    ASSERT_TRUE(client->waitNamed("pixQr", 15000)) << "no QR code";
    const std::optional<Control> countdown = client->waitText("Vence em ", 5000);
    ASSERT_TRUE(countdown) << "no countdown";
    // Two prefixes pass because the first second may already be gone when the screen is read:
    // 30:00 becomes 29:59.
    EXPECT_TRUE(countdown->text.startsWith("Vence em 29:") || countdown->text.startsWith("Vence em 30:"))
        << qPrintable(countdown->text);
    shot("pix");
    const QJsonArray posts = requests("POST", "/wallet/purchase/site");
    ASSERT_EQ(posts.size(), 1);
    // The whole object is compared, so an extra field fails as surely as a wrong one.
    EXPECT_EQ(coinShopBody(posts.at(0)), (QJsonObject{{"CreditPackageId", 2}, {"method", "PIX"}}));
    const QJsonArray made = service.control("GET", "wallet/purchases").toArray();
    ASSERT_EQ(made.size(), 1);
    // Through a variant the id comes out as text whether the service sends a number or a string;
    // toString() on a JSON number would give an empty string.
    const QString id = made.at(0)["id"].toVariant().toString();
    const QString path = "/wallet/purchase/" + id;
    // Polled every 4 seconds.
    QDeadlineTimer polled(15000);
    // Two requests show repeated asking. This has to come before the purchase is settled, while
    // there is still something to wait for.
    while (requests("GET", path).size() < 2 && !polled.hasExpired())
        QThread::msleep(200);
    EXPECT_GE(requests("GET", path).size(), 2);

    // Paid: the notice, the shop closes and the room plays again.
    service.control("POST", "wallet/purchase/" + id, QJsonObject{{"status", "PAID"}});
    ASSERT_TRUE(client->waitText("Pagamento confirmado! As moedas já estão na sua carteira.", 15000)) << "no notice";
    shot("paid");
    EXPECT_TRUE(client->waitGone("Comprar moedas", 10000)) << "the shop stays open";
    ASSERT_TRUE(waitForMovingVideo(desktop, *client, 20000)) << "the room does not play again";
    ASSERT_TRUE(client->clickText("Presentes"));
    const Screen sheet = client->waitFor([&](const Screen &s) {
        const auto b = s.named("balance");
        return b && b->text == coinShopCount(before + 500);
    }, 15000);
    // waitFor also returns its last screen when time runs out, so the balance is compared again. A
    // start of 250734 must read 251.234.
    EXPECT_TRUE(sheet.named("balance") && sheet.named("balance")->text == coinShopCount(before + 500))
        << qPrintable(sheet.named("balance") ? sheet.named("balance")->text : QString());
    shot("new-balance");

    // 1,234 coins by boleto.
    ASSERT_TRUE(client->clickNamed("recharge"));
    const std::optional<Control> field = client->waitNamed("customCoins", 15000);
    ASSERT_TRUE(field);
    typeInto(*field, "1234");
    ASSERT_TRUE(client->waitText("Comprar 1.234 moedas", 5000)) << "the button does not follow the field";
    shot("free-amount");
    ASSERT_TRUE(client->clickNamed("buyCustom"));
    ASSERT_TRUE(client->clickNamed("pay:BOLETO", 10000));
    const std::optional<Control> cpf = client->waitNamed("payerCpf", 15000);
    ASSERT_TRUE(cpf) << "no payer sheet";
    typeInto(*cpf, "52998224725");
    // The mask belongs to the field alone: the request further down must carry the bare eleven
    // digits.
    ASSERT_TRUE(client->waitText("529.982.247-25", 5000)) << "the CPF is not masked";
    shot("payer-sheet");
    ASSERT_TRUE(client->clickNamed("makeBoleto"));
    ASSERT_TRUE(client->waitNamed("copyBarcode", 15000)) << "no boleto";
    shot("boleto");
    ASSERT_TRUE(client->clickNamed("copyBarcode"));
    EXPECT_TRUE(client->waitText("Linha digitável copiada", 10000));
    shot("line-copied");

    // The Pix purchase is still in the log, so the boleto is the second entry.
    const QJsonArray all = requests("POST", "/wallet/purchase/site");
    ASSERT_EQ(all.size(), 2);
    const QJsonObject boleto = coinShopBody(all.at(1));
    EXPECT_EQ(boleto["coins"], 1234);
    EXPECT_EQ(boleto["method"], "BOLETO");
    EXPECT_EQ(boleto["payer"].toObject()["cpf"], "52998224725");
    // The walk types no name, so the payer sheet must supply one of at least two words. Empty
    // parts are skipped, so a trailing space does not pass for a surname.
    EXPECT_EQ(boleto["payer"].toObject()["name"].toString().split(' ', Qt::SkipEmptyParts).size() >= 2, true);
    const QJsonArray after = service.control("GET", "wallet/purchases").toArray();
    ASSERT_EQ(after.size(), 2);
    const QString boletoPath = "/wallet/purchase/" + after.at(1)["id"].toVariant().toString();
    QDeadlineTimer waited(15000);
    while (requests("GET", boletoPath).isEmpty() && !waited.hasExpired())
        QThread::msleep(200);
    EXPECT_FALSE(requests("GET", boletoPath).isEmpty()) << "the boleto is never asked about";
    // Every purchase call in order, for the record.
    std::cout << qPrintable(coinShopPaths(requests("", ""), "/wallet/purchase").join('\n')) << std::endl;
}

} // namespace e2e
