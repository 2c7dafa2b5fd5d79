// Private messages in the real program: two members talk in two windows (badge, row, typing, receipt, the
// answer), and one member answers a request, writes to someone new, follows back from the activity feed and
// goes from a link card into a live and back.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

template<class Pred>
bool within(int ms, Pred pred)
{
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired())
        QThread::msleep(200);
    return pred();
}

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

} // namespace

class MessagesWalk : public Walk
{
protected:
    // From home: the Messages tab (the bar's or the rail's third entry).
    bool openMessages(Client &c)
    {
        if (!c.clickNamed("tab2", 15000))
            return false;
        return c.waitNamed("Messages", 15000).has_value();
    }
    // Types into the conversation's composer and sends with the send control.
    bool write(Client &c, const QString &text)
    {
        const auto field = c.waitNamed("composerField", 15000);
        if (!field)
            return false;
        typeInto(*field, text);
        return c.clickNamed("send", 5000);
    }
    QJsonArray posts(const QString &suffix)
    {
        QJsonArray out;
        for (const QJsonValue &r : requests("POST", ""))
            if (r["path"].toString().endsWith(suffix))
                out.append(r);
        return out;
    }
};

TEST_F(MessagesWalk, TwoMembersTalk)
{
    // Both sides are people here: the demo's own answers stay out.
    service.control("POST", "chat/demo", QJsonObject{{"answers", false}});
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openMessages(*client));
    ASSERT_TRUE(client->waitText("Bruno Lima", 15000)) << "no conversation with Bruno";
    shot("ana-messages");
    ASSERT_TRUE(client->clickText("Bruno Lima"));
    ASSERT_TRUE(client->waitNamed("composerField", 15000)) << "the conversation does not open";
    ASSERT_TRUE(within(10000, [&] { return !realtimeEvents("chat:open").isEmpty(); })) << "no chat:open";
    service.clearLog();
    ASSERT_TRUE(write(*client, "Oi Bruno, tudo bem?"));
    ASSERT_TRUE(within(10000, [&] { return posts("/messages").size() == 1; })) << "the message is not posted";
    EXPECT_EQ(bodyOf(posts("/messages").first())["text"].toString(), "Oi Bruno, tudo bem?");
    ASSERT_TRUE(client->waitText("Enviado", 10000));
    EXPECT_FALSE(realtimeEvents("chat:typing").isEmpty()) << "typing sends chat:typing";
    shot("ana-sent");

    // Bruno in a second window: the badge and Ana's row, then the conversation.
    auto bruno = secondClient("bruno");
    ASSERT_TRUE(bruno);
    ASSERT_TRUE(bruno->waitNamed("login", 30000));
    ASSERT_TRUE(signIn(*bruno, "bruno@zomly.test"));
    ASSERT_TRUE(openMessages(*bruno));
    ASSERT_TRUE(bruno->waitText("Oi Bruno, tudo bem?", 15000)) << "Bruno's row has no preview of Ana's message";
    EXPECT_TRUE(bruno->screen().named("rowBadge")) << "no unread count on the row";
    shot("bruno-row");
    ASSERT_TRUE(bruno->clickText("Ana Souza"));
    ASSERT_TRUE(bruno->waitNamed("composerField", 15000));

    // Ana's message is read: her receipt turns into "Visto".
    ASSERT_TRUE(within(10000, [&] { return posts("/read").size() >= 1; })) << "Bruno's screen marks nothing read";
    ASSERT_TRUE(desktop.raiseWindowsOf(client->pid()));
    ASSERT_TRUE(client->waitText("Visto", 15000)) << "Ana never sees Visto";
    shot("ana-seen");

    // Bruno types: Ana sees "digitando…", then his answer.
    ASSERT_TRUE(desktop.raiseWindowsOf(bruno->pid()));
    ASSERT_TRUE(bruno->waitActive(10000));
    const auto field = bruno->waitNamed("composerField", 10000);
    ASSERT_TRUE(field);
    typeInto(*field, "Tudo otimo");
    ASSERT_TRUE(desktop.raiseWindowsOf(client->pid()));
    ASSERT_TRUE(client->waitText("digitando…", 10000)) << "no typing indicator in Ana's window";
    shot("ana-typing");
    ASSERT_TRUE(desktop.raiseWindowsOf(bruno->pid()));
    ASSERT_TRUE(bruno->waitActive(10000));
    ASSERT_TRUE(bruno->clickNamed("send", 5000));
    ASSERT_TRUE(desktop.raiseWindowsOf(client->pid()));
    ASSERT_TRUE(client->waitText("Tudo otimo", 15000)) << "Bruno's answer never reaches Ana";
    EXPECT_TRUE(client->waitGone("digitando…", 10000)) << "his message ends the typing indicator";
    shot("ana-answer");
    ASSERT_EQ(posts("/messages").size(), 2) << "one send each";
    EXPECT_EQ(bodyOf(posts("/messages").last())["text"].toString(), "Tudo otimo");

    // Leaving the conversation gives it up on the socket.
    ASSERT_TRUE(client->waitActive(10000));
    ASSERT_TRUE(client->clickNamed("back", 5000));
    ASSERT_TRUE(within(10000, [&] { return !realtimeEvents("chat:close").isEmpty(); })) << "no chat:close";
    shot("ana-back");
    bruno->close();
}

TEST_F(MessagesWalk, RequestsNewMessageActivityAndALiveCard)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openMessages(*client));
    // Rafa's request: accepted from its conversation.
    ASSERT_TRUE(client->clickNamed("tabRequests", 15000));
    ASSERT_TRUE(client->waitText("Rafa Costa", 10000)) << "no request from Rafa";
    shot("requests");
    ASSERT_TRUE(client->clickText("Rafa Costa"));
    ASSERT_TRUE(client->waitNamed("requestPanel", 15000)) << "no request panel";
    shot("request-panel");
    ASSERT_TRUE(client->clickNamed("accept", 5000));
    ASSERT_TRUE(within(10000, [&] { return posts("/accept").size() == 1; }));
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return !s.named("requestPanel"); }, 10000).ok) << "the panel stays";
    ASSERT_TRUE(client->clickNamed("back", 5000));

    // The pencil, "lu", Luna, a first message.
    ASSERT_TRUE(client->clickNamed("newChat", 10000));
    const auto search = client->waitNamed("search", 10000);
    ASSERT_TRUE(search);
    typeInto(*search, "lu");
    ASSERT_TRUE(within(10000, [&] { return !requests("GET", "/user/search").isEmpty(); })) << "no search";
    ASSERT_TRUE(client->waitText("Luna Alves", 10000));
    shot("new-message");
    ASSERT_TRUE(client->clickText("Luna Alves"));
    ASSERT_TRUE(client->waitNamed("composerField", 15000));
    ASSERT_TRUE(within(10000, [&] { return posts("/chat/with/5").size() == 1; }));
    ASSERT_TRUE(write(*client, "Oi Luna!"));
    ASSERT_TRUE(within(10000, [&] {
        for (const QJsonValue &r : posts("/messages"))
            if (bodyOf(r)["text"].toString() == "Oi Luna!")
                return true;
        return false;
    })) << "the first message to Luna is not posted";
    shot("luna-conversation");
    // Back lands on the list, not on the new-message page.
    ASSERT_TRUE(client->clickNamed("back", 5000));
    ASSERT_TRUE(client->waitNamed("Messages", 10000));
    EXPECT_FALSE(client->screen().named("NewChat"));

    // Atividades: follow Rafa back.
    ASSERT_TRUE(client->clickNamed("ActivityEntry", 10000));
    ASSERT_TRUE(client->waitNamed("activityRow", 15000));
    shot("activity");
    ASSERT_TRUE(client->clickNamed("followBack", 10000));
    ASSERT_TRUE(within(10000, [&] { return posts("/user/6/follow").size() == 1; })) << "follow back is not posted";
    ASSERT_TRUE(client->waitText("Seguindo", 10000));
    shot("followed-back");
    ASSERT_TRUE(client->clickNamed("back", 5000));

    // Bruno's live card: into the live and back to the conversation.
    ASSERT_TRUE(client->waitText("Bruno Lima", 10000));
    ASSERT_TRUE(client->clickText("Bruno Lima"));
    ASSERT_TRUE(client->waitText("Abrir a live", 15000)) << "no live card";
    shot("live-card");
    ASSERT_TRUE(client->clickText("Abrir a live"));
    ASSERT_TRUE(waitForMovingVideo(desktop, *client, 40000)) << "the live does not play";
    shot("in-the-live");
    // Leaving through the close button and its question.
    ASSERT_TRUE(client->clickText("Fechar"));
    ASSERT_TRUE(client->waitText("Sair da live?", 10000)) << "no leave question";
    ASSERT_TRUE(client->clickText("Sair"));
    ASSERT_TRUE(client->waitNamed("composerField", 20000)) << "leaving does not return to the conversation";
    shot("back-in-conversation");

    // On the list, the avatar of a member who is live opens the live instead of the conversation.
    ASSERT_TRUE(client->clickNamed("back", 5000));
    ASSERT_TRUE(client->waitNamed("Messages", 10000));
    service.clearLog();
    const Screen list = client->waitFor([](const Screen &s) { return s.withText("Bruno Lima").has_value(); }, 10000);
    const auto brunoName = list.withText("Bruno Lima");
    ASSERT_TRUE(brunoName);
    std::optional<Control> avatar;
    for (const Control &c : list.controls)
        if (c.name == "rowAvatar" && c.shown.top() <= brunoName->center().y() && c.shown.bottom() >= brunoName->center().y())
            avatar = c;
    ASSERT_TRUE(avatar) << "no avatar on Bruno's row";
    desktop.click(avatar->center());
    ASSERT_TRUE(waitForMovingVideo(desktop, *client, 40000)) << "Bruno's avatar does not open his live";
    EXPECT_TRUE(requests("GET", "/chat/1").isEmpty()) << "the conversation was opened instead";
    shot("avatar-live");
    ASSERT_TRUE(client->clickText("Fechar"));
    ASSERT_TRUE(client->waitText("Sair da live?", 10000));
    ASSERT_TRUE(client->clickText("Sair"));
    ASSERT_TRUE(client->waitNamed("Messages", 20000));
}

} // namespace e2e
