// Sending gifts in a demo live as a member does: a gift from the sheet, its confirmation with the tick kept,
// then two more taps on the quick gift while its combo runs. And a streamer's gift goals, filling in the room
// of a viewer in a second window.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

namespace e2e {

namespace {

// How many of `gift` the chat shows sent ("enviou Rosa", "enviou Rosa x3").
int sentInChat(const QString &chat, const QString &gift)
{
    int n = 0;
    const QRegularExpression line(QStringLiteral("^enviou %1(?: x(\\d+))?(?: para .+)?$").arg(QRegularExpression::escape(gift)),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(chat); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        n += m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
    }
    return n;
}

QJsonArray waitRequests(const std::function<QJsonArray()> &read, int count, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    QJsonArray got = read();
    while (got.size() < count && !deadline.hasExpired()) {
        QThread::msleep(200);
        got = read();
    }
    return got;
}

// The first shown control of that name whose text is `text`, reachable by a click.
std::optional<Control> namedWithText(const Screen &s, const QString &name, const QString &text)
{
    for (const Control &c : s.controls)
        if (c.name == name && c.text == text && c.reachable)
            return c;
    return std::nullopt;
}

} // namespace

TEST_F(Walk, SendGiftsAndCombo)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(client->clickText("@bruno"));
    ASSERT_TRUE(client->waitNamed("hostVideo", 40000)) << "the live does not open";
    const std::optional<Control> idle = client->waitNamed("quickGift", 20000);
    ASSERT_TRUE(idle) << "no quick gift in the room";
    EXPECT_EQ(idle->text, QStringLiteral("Enviar Rosa com um toque"));
    shot("room");

    // The sheet: a gift tile, then its confirmation with "never ask again" ticked from the start.
    service.clearLog();
    ASSERT_TRUE(client->clickText("Presentes"));
    const Screen sheet = client->waitFor([](const Screen &s) { return namedWithText(s, "giftTile", "Rosa").has_value(); },
                                         20000);
    const std::optional<Control> rose = namedWithText(sheet, "giftTile", "Rosa");
    ASSERT_TRUE(rose) << "no Rosa in the gift sheet";
    EXPECT_TRUE(sheet.named("balance")) << "no balance in the sheet";
    shot("gift-sheet");
    desktop.click(rose->center());
    ASSERT_TRUE(client->waitNamed("giftConfirm", 10000)) << "no confirmation";
    ASSERT_TRUE(client->waitText("Enviar Rosa?", 5000));
    EXPECT_TRUE(client->screen().named("neverAsk"));
    shot("confirmation");
    ASSERT_TRUE(client->clickNamed("ok"));

    // Sent: the sheet closes and the quick gift carries the combo.
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("giftSheet") && !s.named("giftConfirm"); }, 10000).ok);
    const std::optional<Control> combo = client->waitText("Toque de novo para enviar mais", 10000);
    ASSERT_TRUE(combo && combo->name == QStringLiteral("quickGift")) << "the quick gift shows no combo";
    shot("combo");

    // Two taps inside the combo's four seconds: each one a gift at once, no question.
    desktop.click(combo->center());
    QThread::msleep(300);
    desktop.click(combo->center());
    const QJsonArray posts = waitRequests([&] { return requests("POST", "/wallet/gift"); }, 3);
    shot("combo-taps");
    ASSERT_EQ(posts.size(), 3) << qPrintable(QJsonDocument(posts).toJson(QJsonDocument::Compact));
    for (const QJsonValue &p : posts) {
        const QJsonObject body = QJsonDocument::fromJson(p["body"].toString().toUtf8()).object();
        EXPECT_EQ(body["quantity"].toInt(), 1);
        EXPECT_EQ(body["GiftId"].toVariant().toString(), "1") << qPrintable(p["body"].toString());
    }
    EXPECT_FALSE(client->screen().named("giftConfirm")) << "a combo tap asked again";
    const QJsonArray confirms = requests("PUT", "/wallet/gifts/confirm");
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(confirms.first()["body"].toString().toUtf8()).object()["confirm"], false);

    // The three gifts reach the room's chat.
    const Screen shown = client->waitFor([](const Screen &s) {
        const auto chat = s.named("chatList");
        return chat && sentInChat(chat->text, QStringLiteral("Rosa")) >= 3;
    }, 15000);
    const auto chat = shown.named("chatList");
    EXPECT_TRUE(chat && sentInChat(chat->text, QStringLiteral("Rosa")) >= 3)
        << qPrintable(chat ? chat->text : QString());
    shot("gifts-in-chat");

    // Four quiet seconds end the combo.
    EXPECT_TRUE(client->waitText("Enviar Rosa com um toque", 10000)) << "the combo never ends";
}

TEST_F(Walk, GiftGoalsFillForAViewer)
{
    // The streamer goes live with a title the viewer finds on the rail.
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(client->clickNamed("post"));
    ASSERT_TRUE(client->clickNamed("create:live", 10000));
    const Screen ready = client->waitFor([](const Screen &s) {
        const auto b = s.named("startButton");
        return b && b->enabled;
    }, 30000);
    ASSERT_TRUE(ready.named("startButton")) << "the start button never becomes ready";
    const QString title = QStringLiteral("Metas pelo teclado");
    const std::optional<Control> titleField = client->waitNamed("titleField");
    ASSERT_TRUE(titleField);
    typeInto(*titleField, title);
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";

    // Two goals: Rosa x3 and Coração x2.
    service.clearLog();
    ASSERT_TRUE(client->clickText("Metas de presentes"));
    int quantities = 0;
    for (const auto &goal : {std::pair{QStringLiteral("Rosa"), QStringLiteral("3")},
                             std::pair{QStringLiteral("Coração"), QStringLiteral("2")}}) {
        const QString gift = goal.first;
        const QString count = goal.second;
        ASSERT_TRUE(client->clickNamed("addGoal", 10000));
        const Screen picker = client->waitFor([&](const Screen &s) { return namedWithText(s, "pickTile", gift).has_value(); },
                                              15000);
        const std::optional<Control> tile = namedWithText(picker, "pickTile", gift);
        ASSERT_TRUE(tile) << "no " << qPrintable(gift) << " in the picker";
        desktop.click(tile->center());
        // The new row is the lowest; its field starts at 10.
        const int before = quantities;
        const Screen rows = client->waitFor([&](const Screen &s) {
            int n = 0;
            for (const Control &c : s.controls)
                n += c.name == QStringLiteral("quantity");
            quantities = n;
            return n > before && !namedWithText(s, "pickTile", gift);
        }, 10000);
        std::optional<Control> box, field;
        for (const Control &c : rows.controls)
            if (c.name == QStringLiteral("quantity") && (!box || c.shown.top() > box->shown.top()))
                box = c;
        for (const Control &c : rows.ofClass("QLineEdit"))
            if (box && box->shown.contains(c.center()) && c.reachable)
                field = c;
        ASSERT_TRUE(field) << "no quantity field";
        desktop.click(field->center());
        // On a busy machine the click's focus can land after the keys: select and type only once it has.
        const auto fieldBecomes = [&](const std::function<bool(const Control &)> &holds) {
            const auto here = [&](const Screen &s) {
                for (const Control &c : s.ofClass("QLineEdit"))
                    if (c.full == field->full && holds(c))
                        return true;
                return false;
            };
            return here(client->waitFor(here, 10000));
        };
        ASSERT_TRUE(fieldBecomes([](const Control &c) { return c.focus; })) << "the quantity field takes no focus";
        desktop.key("ctrl+a");
        desktop.type(count);
        EXPECT_TRUE(fieldBecomes([&](const Control &c) { return c.text == count; })) << qPrintable(count);
    }
    shot("goals-editor");
    ASSERT_TRUE(client->clickText("Salvar metas"));
    ASSERT_TRUE(client->waitText("Metas salvas!", 10000)) << "no notice after saving";
    shot("goals-saved");
    QJsonArray puts;
    for (const QJsonValue &r : requests("PUT", ""))
        if (r["path"].toString().endsWith("/goals"))
            puts.append(r);
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(puts.first()["body"].toString().toUtf8()).object(),
              (QJsonObject{{"goals", QJsonArray{QJsonObject{{"GiftId", 1}, {"target", 3}},
                                                QJsonObject{{"GiftId", 2}, {"target", 2}}}}}))
        << qPrintable(puts.first()["body"].toString());

    // A viewer in a second window sees them, and sees them fill with her gifts.
    auto viewer = secondClient("viewer");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(signIn(*viewer, "ana@zomly.test"));
    const std::optional<Control> rail = viewer->waitNamed("railLives");
    ASSERT_TRUE(rail);
    desktop.wheel(rail->center(), -5);
    ASSERT_TRUE(viewer->clickText(title)) << "the live is not on the rail";
    const auto panelShows = [&](const QString &text) {
        const Screen s = viewer->waitFor([&](const Screen &s) {
            const auto p = s.named("goalsPanel");
            return p && p->text == text;
        }, 20000);
        const auto p = s.named("goalsPanel");
        return p && p->text == text ? ::testing::AssertionSuccess()
                                    : ::testing::AssertionFailure() << qPrintable(p ? p->text : QStringLiteral("no panel"));
    };
    EXPECT_TRUE(panelShows(QStringLiteral("Metas 0/2\nRosa 0/3\nCoração 0/2")));
    shot("viewer-goals");

    // One Rosa through the quick gift and its confirmation, then two combo taps.
    ASSERT_TRUE(viewer->clickNamed("quickGift"));
    ASSERT_TRUE(viewer->waitNamed("giftConfirm", 10000));
    ASSERT_TRUE(viewer->clickNamed("ok"));
    EXPECT_TRUE(panelShows(QStringLiteral("Metas 0/2\nRosa 1/3\nCoração 0/2")));
    const std::optional<Control> combo = viewer->waitText("Toque de novo para enviar mais", 10000);
    ASSERT_TRUE(combo);
    desktop.click(combo->center());
    QThread::msleep(300);
    desktop.click(combo->center());
    EXPECT_TRUE(panelShows(QStringLiteral("Metas 1/2\nRosa 3/3\nCoração 0/2")));
    shot("viewer-goal-reached");
    viewer->close();
}

} // namespace e2e
