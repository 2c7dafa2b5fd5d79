// The wallet from the profile: a member buys coins with a new card through the hidden card page; a streamer
// pages the earning statement, asks for a withdrawal and converts the rest of the earnings; a member opens a
// pending Pix again from the purchases.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// The log keeps a body as text, so it is parsed here. Text that is not a JSON object gives an
// empty object, and the comparisons then fail normally.
QJsonObject walletWalkBody(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

// From home to the wallet: the profile (last tab or the rail's menu), then "Minha carteira".
bool openWallet(Client &c)
{
    // The screen is read once to choose the way in: "tab3" when the layout has it, the rail's menu
    // entry otherwise. The steps then run left to right and stop at the first that fails.
    const QString profile = c.screen().named("tab3") ? "tab3" : "menu:action0";
    return c.clickNamed(profile) && c.clickNamed("wallet") && c.waitNamed("Wallet", 15000).has_value();
}

// Clicks a field and types over what it holds.
bool retype(Client &c, Desktop &desktop, const QString &name, const QString &text)
{
    const std::optional<Control> f = c.waitNamed(name, 10000);
    if (!f)
        return false;
    // The click gives the field the focus; without it the select-all and the typing would go to
    // whatever held the focus before.
    desktop.click(f->center());
    desktop.key("ctrl+a");
    desktop.type(text);
    return true;
}

} // namespace

// Follows one purchase from the form to the service's log: what the member sees is checked first,
// then what was sent, so that the request is known to be complete when its body is read.
TEST_F(Walk, AMemberBuysCoinsWithANewCard)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openWallet(*client)) << "no wallet from the profile";
    // Kept as shown text, not as a number, because the walk only needs to see it change. It has to
    // be read before buying.
    const QString before = client->waitNamed("coins", 15000).value_or(Control{}).text;
    ASSERT_TRUE(client->clickNamed("buyCoins"));
    ASSERT_TRUE(client->clickNamed("package", 15000)) << "no packages";
    ASSERT_TRUE(client->clickNamed("pay:CARD", 10000)) << "no card option";
    ASSERT_TRUE(client->waitNamed("CardPayment", 15000));
    ASSERT_TRUE(client->clickNamed("otherCard", 15000)) << "no \"Usar outro cartão\"";
    ASSERT_TRUE(retype(*client, desktop, "cardNumber", "4111111111111111"));
    ASSERT_TRUE(retype(*client, desktop, "cardExpiry", "1230"));
    ASSERT_TRUE(retype(*client, desktop, "cardCvv", "123"));
    ASSERT_TRUE(retype(*client, desktop, "holderName", "ANA SOUZA"));
    ASSERT_TRUE(retype(*client, desktop, "holderCpf", "52998224725"));
    ASSERT_TRUE(retype(*client, desktop, "holderBirth", "10051990"));
    shot("card-form");
    // This is a reading of where the field stood, not a live handle. Its centre serves below as a
    // fixed point to wheel over, even after the field itself has scrolled away.
    const std::optional<Control> field = client->waitNamed("holderBirth", 5000);
    ASSERT_TRUE(field);
    // Wheels in small turns and looks again before each one, stopping as soon as the house number
    // can be reached. Six turns are the limit, so a form that does not scroll fails at the next
    // step instead of looping.
    for (int i = 0; i < 6 && !(client->screen().named("houseNumber").value_or(Control{}).reachable); ++i)
        desktop.wheel(field->center(), -3);
    ASSERT_TRUE(retype(*client, desktop, "cep", "01310100"));
    // The street comes from the CEP lookup, so seeing it proves the answer has arrived before the
    // house number is typed.
    ASSERT_TRUE(client->waitText("Avenida Paulista", 15000)) << "the CEP did not fill the address";
    ASSERT_TRUE(retype(*client, desktop, "houseNumber", "1000"));
    shot("card-address");
    for (int i = 0; i < 10 && !(client->screen().named("pay").value_or(Control{}).reachable); ++i)
        desktop.wheel(field->center(), -3);
    ASSERT_TRUE(client->clickNamed("pay"));
    ASSERT_TRUE(client->waitText("Pagamento confirmado", 40000)) << "no confirmation";
    ASSERT_TRUE(client->waitNamed("Wallet", 15000));
    ASSERT_TRUE(client->waitFor([&](const Screen &s) {
        const auto c = s.named("coins");
        return c && c->text != before;
    }, 15000).ok) << "the coins did not arrive";
    shot("card-paid");
    // The page loaded once; the purchase carried the token, never the number or the code.
    EXPECT_EQ(requests("GET", "/public/pay/card.html").size(), 1);
    const QJsonArray posts = requests("POST", "/wallet/purchase/site");
    ASSERT_EQ(posts.size(), 1);
    // The body is searched as raw text, so the card number would be found under any key, not just
    // inside the card object.
    const QString raw = posts.at(0)["body"].toString();
    EXPECT_FALSE(raw.contains("4111111111111111"));
    EXPECT_FALSE(walletWalkBody(posts.at(0))["card"].toObject().contains("cvv"));
    EXPECT_TRUE(walletWalkBody(posts.at(0))["card"].toObject()["token"].toString().startsWith("tok_1111_"));
    // Typing the CEP key by key must lead to a single lookup of the full number.
    EXPECT_EQ(requests("GET", "/wallet/cep/01310100").size(), 1);
}

// The three parts build on each other: the withdrawal takes a fixed sum, and the conversion then
// takes what remains, so their order matters.
TEST_F(Walk, AStreamersWalletPagesWithdrawsAndConverts)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(openWallet(*client)) << "no wallet from the profile";
    ASSERT_TRUE(client->waitNamed("earnings", 15000)) << "no earnings panel";
    shot("wallet");

    // The earning statement, a page more.
    ASSERT_TRUE(client->clickNamed("earningStatement"));
    ASSERT_TRUE(client->waitNamed("Statement", 15000));
    ASSERT_TRUE(client->waitNamed("entry", 15000)) << "no entries";
    shot("earning-statement");
    const std::optional<Control> entry = client->waitNamed("entry", 5000);
    ASSERT_TRUE(entry);
    // The button for more entries lies at the end of the list, so the list is wheeled until the
    // button appears, at most 12 times.
    for (int i = 0; i < 12 && !client->screen().named("more"); ++i)
        desktop.wheel(entry->center(), -10);
    ASSERT_TRUE(client->clickNamed("more", 10000)) << "no \"Carregar mais\"";
    QDeadlineTimer paged(15000);
    // The click returns before the request is logged, so the log is polled. Two requests are
    // expected: the one from opening the statement and the one for the next page.
    while (requests("GET", "/wallet/statement").size() < 2 && !paged.hasExpired())
        QThread::msleep(200);
    const QJsonArray pages = requests("GET", "/wallet/statement");
    ASSERT_GE(pages.size(), 2);
    // Query values are compared as strings: a JSON number 2 would not equal "2".
    EXPECT_EQ(pages.at(1)["query"].toObject()["page"], "2");
    shot("earning-statement-page-2");
    desktop.key("Escape");
    // The statement has to be gone before the wallet's buttons are used again.
    ASSERT_TRUE(client->waitGone("Carregar mais", 10000));

    // A withdrawal of R$ 50,00 by Pix.
    ASSERT_TRUE(client->clickNamed("withdraw", 10000));
    const std::optional<Control> amount = client->waitNamed("amount", 15000);
    ASSERT_TRUE(amount);
    // Waits for the dash to give way to a figure before an amount is typed.
    ASSERT_TRUE(client->waitFor([](const Screen &s) {
        const auto a = s.named("available");
        return a && a->text != QStringLiteral("—");
    }, 15000).ok);
    typeInto(*amount, "50,00");
    ASSERT_TRUE(client->clickNamed("submit"));
    ASSERT_TRUE(client->waitText("Sacar R$", 10000)) << "no confirmation";
    shot("withdrawal-question");
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(client->waitText("Aguardando autorização", 15000)) << "the request is not in the history";
    shot("withdrawal-requested");
    const QJsonArray posts = requests("POST", "/wallet/withdrawal");
    ASSERT_EQ(posts.size(), 1);
    // The whole object is compared: "50,00" typed must arrive as 5000 centavos, and AgencyId must
    // be present as null, since a missing key would make the objects differ.
    EXPECT_EQ(walletWalkBody(posts.at(0)),
              (QJsonObject{{"ownerType", "USER"}, {"AgencyId", QJsonValue::Null}, {"amountCentavos", 5000}}));
    // Back on the wallet: what is left of the earnings into coins, after the question.
    desktop.key("Escape");
    ASSERT_TRUE(client->waitNamed("convert", 15000));
    // Clearing the log comes after the withdrawal's checks, which still need it; from here the
    // count covers the conversion alone.
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("convert"));
    // Either sign of the question is enough. The button is waited for only when the text has not
    // shown within 3 seconds.
    ASSERT_TRUE(client->waitText("Trocar por moedas?", 3000) || client->waitNamed("ok", 10000));
    shot("conversion-question");
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(client->waitText("moedas entraram na sua carteira.", 15000)) << "no notice after converting";
    ASSERT_EQ(requests("POST", "/wallet/convert").size(), 1);
    // The request must name no amount, only that everything is converted; an extra key would fail
    // the comparison.
    EXPECT_EQ(walletWalkBody(requests("POST", "/wallet/convert").at(0)), (QJsonObject{{"all", true}}));
    shot("converted");
}

TEST_F(Walk, APendingPixOpensAgainFromMyPurchases)
{
    // The purchase is made directly at the service before signing in, so the program can know of
    // it only through what the service lists.
    const QJsonObject made = service.call("POST", "/wallet/purchase/site",
                                          QJsonObject{{"CreditPackageId", 1}, {"method", "PIX"}}, "demo-member-ana")
                                 .toObject();
    ASSERT_EQ(made["status"], "PENDING");
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openWallet(*client)) << "no wallet from the profile";
    ASSERT_TRUE(client->clickNamed("purchases"));
    ASSERT_TRUE(client->waitText("Aguardando pagamento", 15000)) << "the pending Pix is not listed";
    shot("purchases");
    ASSERT_TRUE(client->clickText("Aguardando pagamento"));
    ASSERT_TRUE(client->waitNamed("pixQr", 15000)) << "the Pix does not open again";
    shot("pix-again");
    // The id goes through a variant because it may be a JSON number, for which toString alone
    // would give an empty string and a wrong path.
    service.control("POST", "wallet/purchase/" + made["id"].toVariant().toString(), QJsonObject{{"status", "PAID"}});
    // Nothing is clicked after the status changes, so the screen has to pick up the payment by
    // itself.
    ASSERT_TRUE(client->waitText("Pago", 20000)) << "the row is not paid";
    shot("purchases-paid");
}

} // namespace e2e
