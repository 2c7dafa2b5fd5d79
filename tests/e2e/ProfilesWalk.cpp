// Finding people, their profiles and follow lists, sharing a profile by message, unblocking in place; and a
// streamer's profile opened from his live, with the way back to it and the live's share sheet.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// The request log holds each body as text. Text that is not a JSON object parses to an empty
// object, so a field read from it is an empty string and the caller's comparison fails instead of
// crashing.
QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

// The control of that name whose middle lies inside `within`.
std::optional<Control> namedInside(const Screen &s, const QString &name, const QRect &within)
{
    // A name such as followButton can occur once per row, so the name alone is ambiguous. The
    // first control whose centre lies in the given rectangle wins, which ties a button to its row.
    for (const Control &c : s.controls)
        if (c.name == name && within.contains(c.center()))
            return c;
    return std::nullopt;
}

// The row of that name whose text is `text`.
std::optional<Control> row(const Screen &s, const QString &name, const QString &text)
{
    // The text must match whole: "Rafa" would not find "Rafa Costa". A control that is not
    // reachable is passed over, since callers click at the place they get back.
    for (const Control &c : s.controls)
        if (c.name == name && c.text == text && c.reachable)
            return c;
    return std::nullopt;
}

} // namespace

// Helpers for both tests below, which check each step from two sides: the screen through waitFor
// and waitRow, and the service's request log through waitRequests.
class ProfilesWalk : public Walk
{
protected:
    // Polls every 200 ms until the predicate holds or the time is up. The predicate runs once more
    // for the result, so a request logged during the last sleep still counts; it must therefore
    // have no side effects.
    template<class Pred>
    bool waitRequests(Pred pred, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QThread::msleep(200);
        return pred();
    }
    std::optional<Control> waitRow(const QString &name, const QString &text, int ms = 15000)
    {
        // The row is read again from the very screen that satisfied the wait, not from a fresh
        // one, so it cannot vanish in between. A timeout gives nullopt.
        const Screen s = client->waitFor([&](const Screen &sc) { return row(sc, name, text).has_value(); }, ms);
        return s.ok ? row(s, name, text) : std::nullopt;
    }
    // Clicks a row away from its avatar (which opens a live when the member is live).
    void clickRowText(const Control &r) { desktop.click(QPoint(r.shown.left() + 110, r.shown.center().y())); }
    // Returns void because ASSERT_TRUE needs that. The old text is selected and erased first;
    // otherwise the second search would type "bruno" after "ra".
    void search(const QString &text)
    {
        const auto field = client->waitNamed("peopleSearchField", 15000);
        ASSERT_TRUE(field) << "no search field";
        desktop.click(field->center());
        desktop.key("ctrl+a");
        desktop.key("BackSpace");
        desktop.type(text);
    }
};

TEST_F(ProfilesWalk, FindFollowShareAndUnblock)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(client->clickNamed("search", 15000)) << "no Buscar in the rail";
    ASSERT_TRUE(client->waitNamed("PeopleSearch", 10000));
    ASSERT_TRUE(client->waitNamed("personRow", 15000)) << "no suggestions";
    shot("suggestions");
    // Drops what was logged while the page opened, so the first search request found below comes
    // from the typing.
    service.clearLog();
    search("ra");
    ASSERT_TRUE(waitRequests([&] { return !requests("GET", "/user/search").isEmpty(); }));
    // The first logged search must already carry the whole "ra"; one request per key would put "r"
    // here and fail.
    EXPECT_EQ(requests("GET", "/user/search").first()["query"]["q"].toString(), "ra");
    // The results replace the suggestions (and the lives strip above them) before a row is clicked.
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return !s.named("livesStrip") && s.named("blockedRow"); }, 10000).ok);
    auto rafa = waitRow("personRow", "Rafa Costa");
    ASSERT_TRUE(rafa) << "typing \"ra\" does not find Rafa";
    shot("search-ra");

    // Follow in place: the button turns at once; one POST.
    const auto follow = namedInside(client->screen(), "followButton", rafa->shown);
    ASSERT_TRUE(follow);
    desktop.click(follow->center());
    // The button is looked up again inside the rectangle Rafa's row had before the click, so this
    // holds only while the row keeps its place.
    EXPECT_TRUE(client->waitFor([&](const Screen &s) {
        const auto b = namedInside(s, "followButton", rafa->shown);
        return b && b->text == "Seguindo";
    }, 10000).ok);
    ASSERT_TRUE(waitRequests([&] { return requests("POST", "/user/6/follow").size() == 1; }));
    shot("followed-rafa");

    // His profile: following, with the reply's count.
    clickRowText(*rafa);
    ASSERT_TRUE(client->waitNamed("UserProfile", 10000)) << "the row opens no profile";
    ASSERT_TRUE(client->waitNamed("profileFollow", 10000));
    // The matching screen is kept, so that the follower count below is read from the same moment
    // as the button's "Seguindo".
    const Screen prof = client->waitFor([](const Screen &s) {
        const auto f = s.named("profileFollow");
        return f && f->text == "Seguindo";
    }, 10000);
    EXPECT_TRUE(prof.ok) << "the profile does not show the follow";
    bool count = false;
    for (const Control &c : prof.controls)
        count |= c.text.startsWith("9,87"); // "9,87 mil", the follow reply's 9,871
    EXPECT_TRUE(count) << "followers from the follow reply";
    shot("profile-rafa");

    // His followers; follow one back.
    ASSERT_TRUE(client->clickNamed("followersItem"));
    ASSERT_TRUE(client->waitNamed("FollowListPage", 10000));
    auto bia = waitRow("personRow", "Bia Pires");
    ASSERT_TRUE(bia) << "Rafa's followers do not list Bia";
    shot("followers");
    const auto back = namedInside(client->screen(), "followButton", bia->shown);
    ASSERT_TRUE(back);
    desktop.click(back->center());
    ASSERT_TRUE(waitRequests([&] { return requests("POST", "/user/1003/follow").size() == 1; })) << "no follow back";
    EXPECT_TRUE(client->waitFor([&](const Screen &s) {
        const auto b = namedInside(s, "followButton", bia->shown);
        return b && b->text == "Seguindo";
    }, 10000).ok);
    shot("followed-back");
    desktop.key("Escape");
    // The list must be gone before the next step, which clicks a button of the profile beneath it.
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return !s.named("FollowListPage"); }, 10000).ok);

    // Share the profile with Bruno; the message carries the text and the link.
    ASSERT_TRUE(client->clickNamed("profileShare", 10000));
    ASSERT_TRUE(client->waitNamed("shareSheet", 10000));
    auto bruno = waitRow("sharePerson", "Bruno Lima");
    ASSERT_TRUE(bruno) << "Bruno is not among the people of the sheet";
    shot("share-sheet");
    desktop.click(bruno->center());
    ASSERT_TRUE(client->waitText("Enviado", 15000)) << "the cell never reads Enviado";
    shot("share-sent");
    // Read without polling: "Enviado" on the cell is the signal that the sending is done. The log
    // has not been cleared since the first search, so a count of one covers every step from there.
    ASSERT_EQ(requests("POST", "/chat/with/2").size(), 1);
    QJsonArray messages;
    // Picked by the ending of the path, so the test needs no conversation id.
    for (const QJsonValue &r : requests("POST", ""))
        if (r["path"].toString().endsWith("/messages"))
            messages.append(r);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(bodyOf(messages[0])["text"].toString(), "Siga Rafa Costa no Zomly\nhttps://zomly.com.br/u/rafa");
    // Copy the link.
    ASSERT_TRUE(client->clickNamed("shareCopy"));
    EXPECT_TRUE(client->waitText("Link do perfil copiado!", 10000)) << "no notice after the copy";
    shot("copied");

    // The message reaches the conversation with Bruno (his profile's "Mensagem").
    desktop.key("Escape");
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return !s.named("UserProfile"); }, 10000).ok);
    search("bruno");
    // Rafa's row disappearing shows that the "ra" results were replaced; Bruno's row is then taken
    // at its place in the new list.
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return !s.named("livesStrip") && !row(s, "personRow", "Rafa Costa"); }, 10000).ok);
    auto brunoRow = waitRow("personRow", "Bruno Lima");
    ASSERT_TRUE(brunoRow);
    clickRowText(*brunoRow);
    ASSERT_TRUE(client->clickNamed("profileMessage", 15000));
    // Either the link or the sentence is enough, so the check does not depend on how the
    // conversation lays out the message.
    const Screen chat = client->waitFor([](const Screen &s) {
        for (const Control &c : s.controls)
            if (c.text.contains("zomly.com.br/u/rafa") || c.text.contains("Siga Rafa Costa no Zomly"))
                return true;
        return false;
    }, 15000);
    EXPECT_TRUE(chat.ok) << "the shared profile is not in the conversation";
    shot("conversation");
    desktop.key("Escape");
    // Gives the first Escape time to take effect before the second, as two steps back lead to the
    // search page.
    QThread::msleep(400);
    desktop.key("Escape");
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return s.named("PeopleSearch") && !s.named("UserProfile"); }, 10000).ok);

    // Raul, whom Ana blocked, unblocks in place from a search.
    service.clearLog();
    // The log was just cleared because the "ra" and "bruno" searches would satisfy the wait below
    // at once.
    search("raul");
    ASSERT_TRUE(waitRequests([&] { return !requests("GET", "/user/search").isEmpty(); }));
    auto raul = waitRow("blockedRow", "Raul Pires");
    ASSERT_TRUE(raul) << "no blocked row for Raul";
    shot("search-blocked");
    desktop.click(raul->center());
    ASSERT_TRUE(client->clickText("Desbloquear", 10000)) << "no confirmation";
    ASSERT_TRUE(waitRequests([&] { return requests("DELETE", "/user/1001/block").size() == 1; }));
    // The name is the same as before; the change from blockedRow to personRow is what shows the
    // unblocking.
    EXPECT_TRUE(waitRow("personRow", "Raul Pires")) << "Raul does not come back as a person row";
    shot("unblocked-raul");
}

TEST_F(ProfilesWalk, AStreamersProfileOverHisLive)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live does not play";
    ASSERT_TRUE(client->clickNamed("streamerPill", 15000));
    ASSERT_TRUE(client->clickNamed("miniFullProfile", 15000)) << "no Ver perfil completo";
    ASSERT_TRUE(client->waitNamed("UserProfile", 10000));
    const auto bar = client->waitNamed("liveBar", 10000);
    ASSERT_TRUE(bar) << "no bar back to the live";
    EXPECT_EQ(bar->text, "Bruno Lima ao vivo");
    ASSERT_TRUE(client->waitNamed("liveCard", 10000)) << "no card of the running live";
    shot("profile-over-live");
    desktop.click(bar->center());
    // Both conditions matter: the profile closing alone would not show that the live is what came
    // back.
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return !s.named("UserProfile") && s.named("hostVideo"); }, 10000).ok)
        << "the bar does not lead back to the live";
    shot("back-in-live");
    service.clearLog();
    ASSERT_TRUE(client->clickText("Compartilhar", 10000));
    ASSERT_TRUE(client->waitNamed("shareSheet", 10000));
    EXPECT_TRUE(client->waitNamed("sharePerson", 15000)) << "the live's sheet lists no people";
    EXPECT_TRUE(client->waitNamed("shareWhatsApp", 5000));
    shot("live-share");
    // No polling is needed here, since the waits above have already seen the sheet filled with
    // people. The log was cleared before the sheet opened, so earlier requests cannot satisfy
    // this.
    EXPECT_FALSE(requests("GET", "/chat/bubbles").isEmpty());
}

} // namespace e2e
