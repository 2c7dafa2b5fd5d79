// The support inbox in a real window: the panel's list filtered and searched, a WhatsApp conversation opened,
// older messages brought in by scrolling up, the contact's number copied by a long press and pasted into a
// reply, the reply followed to "read", and a contact writing while the list is open.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

bool hasQuery(const QJsonArray &requests, const QString &key, const QString &value)
{
    for (const QJsonValue &r : requests)
        if (r["query"][key].toString() == value)
            return true;
    return false;
}

} // namespace

class InboxWalk : public Walk
{
protected:
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 15000)
    {
        return client->waitFor(pred, ms).ok;
    }
    bool untilAsked(const std::function<bool()> &pred, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (pred())
                return true;
            QThread::msleep(150);
        }
        return pred();
    }
    // The conversation rows on screen, top to bottom.
    static QStringList rows(const Screen &s)
    {
        QList<Control> found;
        for (const Control &c : s.controls)
            if (c.name.startsWith(QLatin1String("inboxRow:")))
                found.append(c);
        std::sort(found.begin(), found.end(), [](const Control &a, const Control &b) { return a.full.top() < b.full.top(); });
        QStringList out;
        for (const Control &c : found)
            out.append(c.name.mid(9));
        return out;
    }
    // The count on the menu's inbox entry, "" when it shows none.
    static QString badge(const Screen &s)
    {
        const std::optional<Control> entry = s.named("menu:inbox");
        if (entry)
            for (const Control &c : s.controls)
                if (c.cls == QLatin1String("UnreadBadge") && entry->full.contains(c.full.center()))
                    return c.text;
        return {};
    }
};

TEST_F(InboxWalk, AnswerAContactFromThePanel)
{
    // Replies are delivered and read quickly; no demo contact writes in between.
    service.control("POST", "inbox/config", QJsonObject{{"demo", false}, {"deliverMs", 600}, {"readMs", 1400}});
    ASSERT_TRUE(signIn(*client, "carla@zomly.test"));
    ASSERT_TRUE(desktop.resizeWindowsOf(client->pid(), QSize(1300, 860)));
    ASSERT_TRUE(client->clickText("Painel administrativo", 15000));
    ASSERT_TRUE(client->waitNamed("panelMenu", 15000));
    ASSERT_TRUE(client->clickNamed("menu:inbox", 10000));
    ASSERT_TRUE(client->waitNamed("inboxRow:101", 15000)) << "the list never shows";
    EXPECT_TRUE(client->screen().named("inboxRow:102"));
    shot("list");

    // WhatsApp only, then searched.
    ASSERT_TRUE(client->clickNamed("filter:WHATSAPP"));
    EXPECT_TRUE(until([](const Screen &s) { return !s.named("inboxRow:102") && s.named("inboxRow:101"); }))
        << "the Instagram conversation stays under the WhatsApp filter";
    EXPECT_TRUE(hasQuery(requests("GET", "/inbox"), "channel", "WHATSAPP"));
    const std::optional<Control> search = client->waitNamed("inboxSearch", 5000);
    ASSERT_TRUE(search);
    typeInto(*search, "mariana");
    ASSERT_TRUE(until([](const Screen &s) { return rows(s) == QStringList{"101"}; })) << rows(client->screen()).join(',').toStdString();
    EXPECT_TRUE(hasQuery(requests("GET", "/inbox"), "search", "mariana"));
    shot("searched");

    // Mariana's conversation, and the older messages above.
    ASSERT_TRUE(client->clickNamed("inboxRow:101"));
    ASSERT_TRUE(client->waitNamed("InboxChat", 10000));
    ASSERT_TRUE(client->waitText("Mariana Costa", 10000));
    ASSERT_TRUE(client->waitText("+5511987654321", 10000)) << "no number under the name";
    ASSERT_TRUE(client->waitNamed("composerField", 10000));
    shot("conversation");
    const std::optional<Control> messages = client->waitNamed("inboxMessages", 5000);
    ASSERT_TRUE(messages);
    ASSERT_TRUE(untilAsked([&] {
        desktop.wheel(messages->center(), 10);
        const QJsonArray asked = requests("GET", "/inbox/101");
        for (const QJsonValue &r : asked)
            if (!r["query"]["before"].toString().isEmpty())
                return true;
        return false;
    })) << "scrolling up never asks for older messages";
    shot("older");

    // A long press on the number copies it; the reply carries it.
    const std::optional<Control> address = client->waitNamed("inboxAddress", 5000);
    ASSERT_TRUE(address);
    desktop.press(address->center());
    const bool copied = client->waitText("WhatsApp copiado", 5000).has_value();
    desktop.release();
    ASSERT_TRUE(copied) << "the long press did not copy the number";
    shot("copied");
    const std::optional<Control> field = client->waitNamed("composerField", 5000);
    ASSERT_TRUE(field);
    typeInto(*field, "Oi Mariana! Anotei seu numero: ");
    desktop.key("ctrl+v");
    ASSERT_TRUE(client->clickNamed("send", 5000));
    ASSERT_TRUE(untilAsked([&] { return !requests("POST", "/inbox/101/messages").isEmpty(); }));
    const QJsonObject sent =
        QJsonDocument::fromJson(requests("POST", "/inbox/101/messages").first()["body"].toString().toUtf8()).object();
    EXPECT_EQ(sent["text"].toString(), QStringLiteral("Oi Mariana! Anotei seu numero: 5511987654321"));
    ASSERT_TRUE(client->waitText("Oi Mariana! Anotei seu numero: 5511987654321", 10000));
    // Sent, delivered, then read: the mark follows the service's events.
    EXPECT_TRUE(until([](const Screen &s) {
        std::optional<Control> last;
        for (const Control &c : s.controls)
            if (c.name == QLatin1String("statusMark") && (!last || c.full.top() > last->full.top()))
                last = c;
        return last && last->text == QLatin1String("READ");
    })) << "the reply never shows as read";
    EXPECT_TRUE(until([](const Screen &s) {
        const auto f = s.named("composerField");
        return f && f->text.isEmpty();
    }, 3000)) << "the field keeps the sent text";
    // The service told the open program each step of the reply's delivery.
    QStringList steps;
    for (const QJsonValue &e : service.control("GET", "inbox/events").toArray())
        if (e["conversationId"].toString() == QLatin1String("101") && !e["messageId"].toString().isEmpty() && e["sockets"].toInt() > 0)
            steps << e["status"].toString();
    EXPECT_EQ(steps, QStringList({"SENT", "DELIVERED", "READ"}));
    shot("read");

    // Back on the whole list, a contact writes: the row rises to the top with its count.
    ASSERT_TRUE(client->clickNamed("back", 5000));
    ASSERT_TRUE(client->waitNamed("inboxList", 10000));
    ASSERT_TRUE(client->clickNamed("filter:all", 5000));
    const std::optional<Control> box = client->waitNamed("inboxSearch", 5000);
    ASSERT_TRUE(box);
    desktop.click(box->center());
    desktop.key("ctrl+a");
    desktop.key("BackSpace");
    ASSERT_TRUE(until([](const Screen &s) { return rows(s).size() > 3; })) << "the list stays searched";
    const QString before = badge(client->screen());
    ASSERT_FALSE(before.isEmpty()) << "no count on the menu's entry";
    service.control("POST", "inbox/incoming",
                    QJsonObject{{"conversationId", 104}, {"text", "Consegui virar streamer, obrigado!"}});
    EXPECT_TRUE(until([](const Screen &s) {
        const QStringList r = rows(s);
        return !r.isEmpty() && r.first() == QLatin1String("104") && s.withText("Consegui virar streamer, obrigado!");
    })) << rows(client->screen()).join(',').toStdString();
    EXPECT_TRUE(until([&](const Screen &s) { return badge(s) == QString::number(before.toInt() + 1); }))
        << before.toStdString() << " -> " << badge(client->screen()).toStdString();
    shot("new-message");
}

} // namespace e2e
