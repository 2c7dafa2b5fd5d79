// Paying by card against the stand-in, with a fake in place of the hidden card page: saved cards, the new-card
// form and its rules, the address by CEP, the token's failures, pending then paid, refusals and removal.
#include "WalletFixture.h"
#include "activity/sitePayment/CardPayment.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

using wallet::WalletTest;

namespace {

// Takes the place of the real tokeniser: it notes what it was asked and gives back the reply set
// by the test.
class FakeTokeniser : public CardTokeniser
{
public:
    // The data comes by value, so the coroutine owns its copy. There is no co_await inside, so the
    // token is ready as soon as it is asked for.
    QCoro::Task<QJsonObject> cardToken(QJsonObject data) override
    {
        asked.append(data);
        const QJsonObject r = reply;
        co_return r;
    }
    QList<QJsonObject> asked;
    // Set it before tapping pay. It stays in place for later calls until a test changes it.
    QJsonObject reply;
};

// Builds a successful token reply. The last four digits steer these tests: "4444" leads to a
// pending purchase and "0002" to a refusal.
QJsonObject cardTokenOf(const char *last4)
{
    return {{"ok", true}, {"token", QStringLiteral("tok_%1_ab").arg(last4)},
            {"mask", QStringLiteral("**** **** **** %1").arg(last4)}, {"brand", "mastercard"}};
}

// A card that passes every rule on 17/12/2026 (its expiry is that month).
QStringList goodCard()
{
    // The order must match the field numbers of CardPayment::F, since fill() goes by index. The
    // empty entry is the complement, the one text that may be left out.
    return {"4111 1111 1111 1111", "12/26", "123", "ANA SOUZA", "529.982.247-25", "10/05/1990", "01310-100",
            "Avenida Paulista", "1000", "", "Bela Vista", "São Paulo", "SP"};
}

class CardPaymentTest : public WalletTest
{
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        // The tokeniser is static and shared by every card screen, so it is set before a test
        // opens one.
        CardPayment::setTokeniser(&fake);
    }
    void TearDown() override
    {
        // The fake is a member of this fixture. The static pointer has to be dropped before the
        // fixture is destroyed.
        CardPayment::setTokeniser(nullptr);
        WalletTest::TearDown();
    }
    // Opens the screen for 500 coins at 2499 centavos and waits for the saved cards, because the
    // first selection depends on them.
    CardPayment *openCard(const QJsonObject &order = {{"CreditPackageId", 2}})
    {
        page = new CardPayment(order, 500, 2499);
        route = open(page);
        test::waitUntil([&] { return page->loaded(); });
        return page;
    }
    void fill(const QStringList &texts = goodCard())
    {
        // value() gives an empty text past the end of the list, so a short list clears the
        // remaining fields.
        for (int i = 0; i < CardPayment::kFields; ++i)
            page->field(CardPayment::F(i))->setText(texts.value(i));
    }
    void tapPay() { QTest::mouseClick(page->findChild<GradientButton *>("pay"), Qt::LeftButton); }
    QJsonArray posts() { return service->log("/wallet/purchase/site"); }
    // Needs at least one logged purchase, as there is no last entry in an empty array. Tests wait
    // for a request or a later state first.
    QJsonObject lastBody() { return test::loggedBody(posts().last()); }
    // Answers the confirmation dialog with its "ok" or "cancel" button. False means that no dialog
    // came, which callers turn into a failed assertion.
    bool answer(bool ok)
    {
        QPushButton *b = nullptr;
        if (!test::waitUntil([&] { return (b = root->findChild<QPushButton *>(ok ? "ok" : "cancel")) != nullptr; }))
            return false;
        b->click();
        return true;
    }

    FakeTokeniser fake;
    CardPayment *page = nullptr;
    std::shared_ptr<wallet::Opened> route;
};

} // namespace

// Puts one bad text at a time into a good form and checks which message comes back, with no screen
// needed.
TEST(CardRules, FirstBrokenRule)
{
    // A fixed day keeps the expiry cases stable: in December 2026 a card marked 12/26 still
    // passes, 11/26 has expired and 01/27 is fine.
    const QDate today(2026, 12, 17);
    const struct
    {
        // -1 leaves the good form untouched and proves that it passes as a whole.
        int field;
        const char *text;
        const char *message; // null: passes
    } cases[] = {
        {-1, "", nullptr},
        {CardPayment::number, "4111 1111 111", "Número do cartão inválido"},
        {CardPayment::expiry, "13/27", "Confira a validade do cartão (MM/AA)"},
        {CardPayment::expiry, "1/27", "Confira a validade do cartão (MM/AA)"},
        {CardPayment::expiry, "12/26", nullptr},
        {CardPayment::expiry, "11/26", "Este cartão está vencido"},
        {CardPayment::expiry, "01/27", nullptr},
        {CardPayment::cvv, "12", "Confira o código de segurança (CVV)"},
        {CardPayment::cvv, "1234", nullptr},
        {CardPayment::holder, "  ANA  ", "Informe o nome do titular como está no cartão"},
        {CardPayment::cpf, "111.111.111-11", "CPF inválido"},
        {CardPayment::birth, "31/02/1990", "Confira a data de nascimento do titular"},
        {CardPayment::cep, "01310-10", "Confira o CEP"},
        {CardPayment::complement, "", nullptr},
        {CardPayment::street, "   ", "Preencha o endereço da fatura do cartão"},
        {CardPayment::state, "S", "Preencha o endereço da fatura do cartão"},
        {CardPayment::state, "S1", "Preencha o endereço da fatura do cartão"},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh good form, so a message can come from the changed field
        // alone.
        QStringList t = goodCard();
        if (c.field >= 0)
            t[c.field] = QString::fromUtf8(c.text);
        const std::optional<QString> got = CardPayment::problem(t, today);
        SCOPED_TRACE(std::string(c.text));
        if (c.message) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, QString::fromUtf8(c.message));
        } else {
            EXPECT_FALSE(got) << got->toStdString();
        }
    }
    // The first failing rule wins.
    QStringList t = goodCard();
    t[CardPayment::cvv] = "1";
    // Both the expiry and the CVV are now wrong. The expiry comes earlier in the form, so its
    // message is the one returned, whichever was set first.
    t[CardPayment::expiry] = "00/27";
    EXPECT_EQ(CardPayment::problem(t, today), QStringLiteral("Confira a validade do cartão (MM/AA)"));
}

TEST(CardRules, LastDigitsAndTokenErrors)
{
    EXPECT_EQ(CardPayment::_last4({{"mask", "**** **** **** 4242"}}), "4242");
    // Fewer than four digits, a mask that is a number, or no mask at all give four dots, so a
    // partial number is not shown as if it were the ending.
    EXPECT_EQ(CardPayment::_last4({{"mask", "**12"}}), "••••");
    EXPECT_EQ(CardPayment::_last4({{"mask", 1234}}), "••••");
    EXPECT_EQ(CardPayment::_last4({}), "••••");
    // Codes with a message of their own come first. "token" and "null" have none and fall back to
    // the general advice to check the card data.
    const struct
    {
        const char *code, *message;
    } errors[] = {
        {"brand", "Bandeira do cartão não aceita. Use Visa, Mastercard, Elo, Amex ou Hipercard."},
        {"invalid_brand", "Bandeira do cartão não aceita. Use Visa, Mastercard, Elo, Amex ou Hipercard."},
        {"invalid_card_number", "Número do cartão inválido"},
        {"offline", "Sem conexão com o Zomly. Confira sua internet e tente de novo."},
        {"unauthorized_request", "Cartão indisponível no momento. Use o Pix."},
        {"token", "Confira os dados do cartão"},
        {"null", "Confira os dados do cartão"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(CardPayment::_tokenError(e.code), QString::fromUtf8(e.message)) << e.code;
}

TEST_F(CardPaymentTest, ASavedCardSendsOnlyItsId)
{
    openCard();
    ASSERT_TRUE(page->selected());
    // The saved card is selected on loading, which is why the form starts out hidden.
    EXPECT_EQ(*page->selected(), "card_ana_1");
    EXPECT_FALSE(page->findChild<QWidget *>("cardForm")->isVisible());
    EXPECT_EQ(page->findChild<SafeText *>("cardTitle")->text(), "VISA final 1111");
    shot("card-saved");
    tapPay();
    tapPay(); // a second tap while busy sends nothing more
    ASSERT_TRUE(test::waitUntil([&] { return route->done; }));
    EXPECT_EQ(route->result, QVariant(true));
    ASSERT_EQ(posts().size(), 1);
    const QJsonObject body = lastBody();
    // Compares the whole card object, so any extra field beside the id would fail the test.
    EXPECT_EQ(body.value("card").toObject(), (QJsonObject{{"id", "card_ana_1"}}));
    EXPECT_EQ(body.value("method").toString(), "CARD");
    EXPECT_EQ(body.value("CreditPackageId").toInt(), 2);
    // A saved card has no need of a new token, so the tokeniser must not be called.
    EXPECT_TRUE(fake.asked.isEmpty());
}

TEST_F(CardPaymentTest, ANewCardIsTokenisedThenPendingThenPaid)
{
    openCard();
    QTest::mouseClick(page->findChild<Panel *>("otherCard"), Qt::LeftButton);
    EXPECT_FALSE(page->selected());
    EXPECT_TRUE(page->findChild<QWidget *>("cardForm")->isVisible());
    fill();
    // The reply has to be in place before the tap, because the fake answers at once.
    fake.reply = cardTokenOf("4444");
    shot("card-form");
    tapPay();
    ASSERT_TRUE(test::waitUntil([&] { return page->waitingShown(); }));
    ASSERT_EQ(fake.asked.size(), 1);
    const QJsonObject data = fake.asked.first();
    // The data is normalised on its way: spaces and punctuation go, and 12/26 is split into month
    // "12" and year "2026".
    EXPECT_EQ(data.value("number").toString(), "4111111111111111");
    EXPECT_EQ(data.value("cvv").toString(), "123");
    EXPECT_EQ(data.value("month").toString(), "12");
    EXPECT_EQ(data.value("year").toString(), "2026");
    EXPECT_EQ(data.value("holderDocument").toString(), "52998224725");
    EXPECT_EQ(data.value("bank").toString(), "zomly-demo");
    EXPECT_EQ(data.value("sandbox"), QJsonValue(true));
    EXPECT_EQ(data.value("reuse"), QJsonValue(true));
    // The purchase carries the token, never the number or the code.
    const QJsonObject body = lastBody();
    const QJsonObject card = body.value("card").toObject();
    // Searches the raw body text, so the card number would be found in any field, not just in the
    // card object.
    EXPECT_FALSE(posts().last().toObject().value("body").toString().contains("4111111111111111"));
    EXPECT_FALSE(card.contains("cvv"));
    EXPECT_EQ(card.value("token").toString(), "tok_4444_ab");
    // The form's day first 10/05/1990 goes out as 1990-05-10.
    EXPECT_EQ(card.value("birthDate").toString(), "1990-05-10");
    EXPECT_EQ(card.value("zipCode").toString(), "01310100");
    // This "number" is the house number of the billing address, 1000, and not the card number.
    EXPECT_EQ(card.value("number").toString(), "1000");
    EXPECT_EQ(card.value("state").toString(), "SP");
    EXPECT_EQ(card.value("complement").toString(), "");
    // Cleared once the page has them.
    EXPECT_TRUE(page->field(CardPayment::number)->text().isEmpty());
    EXPECT_TRUE(page->field(CardPayment::cvv)->text().isEmpty());
    shot("card-waiting");
    QTest::qWait(1700); // the stand-in settles a pending card after 1.5 s
    advance(WaitPurchase::kPeriodMs);
    ASSERT_TRUE(test::waitUntil([&] { return route->done; }));
    EXPECT_EQ(route->result, QVariant(true));
}

TEST_F(CardPaymentTest, FailuresKeepTheForm)
{
    openCard();
    // Deselecting the saved card is what brings up the form.
    page->select(std::nullopt);
    // A rule broken: nothing goes anywhere.
    QStringList bad = goodCard();
    // The state is the last field of the form, so the check has to get through the good ones
    // before it.
    bad[CardPayment::state] = "S";
    fill(bad);
    tapPay();
    EXPECT_EQ(notice(), "Preencha o endereço da fatura do cartão");
    shot("card-errors");
    EXPECT_TRUE(fake.asked.isEmpty());
    // The page's own code.
    fill();
    fake.reply = {{"ok", false}, {"error", "invalid_card_number"}};
    tapPay();
    // Busy is also off before the tap takes effect, so the call count is needed to show that the
    // attempt really ran.
    ASSERT_TRUE(test::waitUntil([&] { return !page->busy() && fake.asked.size() == 1; }));
    EXPECT_EQ(notice(), "Número do cartão inválido");
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(page->field(CardPayment::street)->text(), "Avenida Paulista");
    // Refused by the bank: the form comes back.
    fake.reply = cardTokenOf("0002");
    // The form is not filled again, so this attempt works only if the number and the code were
    // kept after the failed token.
    tapPay();
    ASSERT_TRUE(test::waitUntil([&] { return posts().size() == 1 && !page->busy(); }));
    // Lets the screen lay itself out again before visibility is checked.
    QTest::qWait(30);
    EXPECT_EQ(notice(), "O cartão foi recusado. Confira os dados ou use outro cartão.");
    EXPECT_FALSE(page->waitingShown());
    EXPECT_TRUE(page->findChild<QWidget *>("cardForm")->isVisible());
    EXPECT_FALSE(route->done);
}

TEST_F(CardPaymentTest, ADroppedPurchaseRequestIsSentOnce)
{
    // Two drops, so an automatic repeat would be dropped and logged as a second entry.
    service->scriptDrop("POST", "/wallet/purchase/site", 2);
    openCard();
    tapPay();
    // Waits for a logged request as well, since a screen that is not busy could also be one that
    // has yet to send.
    ASSERT_TRUE(test::waitUntil([&] { return !page->busy() && posts().size() >= 1; }));
    QTest::qWait(200);
    EXPECT_EQ(posts().size(), 1);
    EXPECT_FALSE(route->done);
}

TEST_F(CardPaymentTest, TheAddressComesFromTheCepOnce)
{
    openCard();
    page->select(std::nullopt);
    // Typed before the lookup, to see whether a reply without a street would wipe it.
    page->field(CardPayment::street)->setText("Minha rua");
    auto *cep = page->findChild<Field *>("cep");
    cep->lineEdit()->setFocus();
    // The eighth digit completes the CEP and starts the lookup without a button.
    QTest::keyClicks(cep->lineEdit(), "70040010");
    ASSERT_TRUE(test::waitUntil([&] { return service->log("/wallet/cep/70040010").size() == 1 && !page->lookingUp(); }));
    // No street in the reply: the typed one stays.
    EXPECT_EQ(page->field(CardPayment::street)->text(), "Minha rua");
    EXPECT_EQ(page->field(CardPayment::city)->text(), "Brasília");
    EXPECT_EQ(page->field(CardPayment::state)->text(), "DF");
    page->field(CardPayment::district)->setText("Asa Sul");
    // The same eight digits, now with the hyphen. The lookup compares the CEP and not its
    // punctuation, so no second request goes out.
    page->field(CardPayment::cep)->setText("70040-010");
    QTest::qWait(100);
    EXPECT_EQ(service->log("/wallet/cep/70040010").size(), 1);
    // Enter asks again.
    QTest::keyClick(cep->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return service->log("/wallet/cep/70040010").size() == 2; }));
    // Replies of the wrong kind change nothing and break nothing.
    service->scriptJson("GET", "/wallet/cep/01310100", 200, QJsonArray{1, 2});
    page->field(CardPayment::cep)->setText("01310-100");
    ASSERT_TRUE(test::waitUntil([&] { return service->log("/wallet/cep/01310100").size() == 1 && !page->lookingUp(); }));
    // A reply that is an array is ignored as a whole, and the city from the earlier lookup stays.
    EXPECT_EQ(page->field(CardPayment::city)->text(), "Brasília");
    service->scriptJson("GET", "/wallet/cep/20040002", 200, QJsonObject{{"city", 5}, {"state", QJsonArray{}}, {"street", 1e300}});
    page->field(CardPayment::cep)->setText("20040-002");
    ASSERT_TRUE(test::waitUntil([&] { return service->log("/wallet/cep/20040002").size() == 1 && !page->lookingUp(); }));
    // A reply that is an object is applied. The city 5 is not text and reads as empty, which
    // clears the field, whereas an empty street leaves the typed one alone.
    EXPECT_EQ(page->field(CardPayment::city)->text(), "");
    EXPECT_EQ(page->field(CardPayment::street)->text(), "Minha rua");
}

TEST_F(CardPaymentTest, RemovingCardsMovesTheSelection)
{
    // No brand and a mask with a single digit, so its title falls back to "CARTÃO" and four dots.
    const QJsonObject second{{"id", "card_x"}, {"mask", "**** 4"}, {"holderName", "ANA"}};
    service->scriptJson("GET", "/wallet/cards", 200,
                        QJsonObject{{"setup", QJsonObject{{"bank", "b"}, {"account", "a"}}},
                                    {"cards", QJsonArray{QJsonObject{{"id", "card_ana_1"}, {"brand", "visa"}, {"mask", "**** 1111"}},
                                                         second, 7, "junk", QJsonObject{{"id", 9}}}}});
    service->scriptJson("DELETE", "/wallet/cards/card_x", 200, QJsonObject{{"ok", true}});
    openCard();
    // The 7, the string and the object whose id is a number are dropped, which leaves two cards
    // out of five entries.
    ASSERT_EQ(page->savedCards().size(), 2);
    EXPECT_EQ(page->findChildren<SafeText *>("cardTitle").last()->text().toStdString(), "CARTÃO final ••••");
    // Removing a card that is not selected leaves the selection.
    page->removeCard(second);
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return page->savedCards().size() == 1; }));
    // The selection is kept by id, so it survives the shorter list.
    EXPECT_EQ(*page->selected(), "card_ana_1");
    // Cancelled: nothing sent.
    page->removeCard(page->savedCards().first());
    ASSERT_TRUE(answer(false));
    QTest::qWait(50);
    // The log has no entry under the card's own path, so cancelling stopped the removal before any
    // request.
    EXPECT_TRUE(service->log("/wallet/cards/card_ana_1").isEmpty());
    // The last one: the form takes its place.
    page->removeCard(page->savedCards().first());
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return page->savedCards().isEmpty(); }));
    // With no card left to move to, the selection becomes empty, and that is the state in which
    // the form is shown.
    EXPECT_FALSE(page->selected());
    QTest::qWait(30);
    EXPECT_TRUE(page->findChild<QWidget *>("cardForm")->isVisible());
}

TEST_F(CardPaymentTest, WithoutSetupOnlySavedCardsPay)
{
    // The setup is a string instead of an object and counts as none, and the null list of cards
    // reads as empty.
    service->scriptJson("GET", "/wallet/cards", 200, QJsonObject{{"setup", "nope"}, {"cards", QJsonValue()}});
    openCard();
    EXPECT_FALSE(page->setup());
    QTest::qWait(30);
    EXPECT_TRUE(page->findChild<QWidget *>("noSetup")->isVisible());
    // With no saved card and no setup to make a token from, there is nothing to pay with.
    EXPECT_FALSE(page->findChild<GradientButton *>("pay")->enabledForTap());
    // A list that cannot load closes the screen.
    service->scriptJson("GET", "/wallet/cards", 500, QJsonObject{});
    // openCard() is passed over because loaded() can't be relied on when the list fails.
    auto *again = new CardPayment({{"coins", 50}}, 50, 499);
    auto closed = open(again);
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    // The result is an invalid QVariant, neither true nor false, so the caller can tell it from a
    // payment.
    EXPECT_FALSE(closed->result.isValid());
}
