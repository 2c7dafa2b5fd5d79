// An agency's own page in the real window: the owner's data, team and streamers from the agency panel (a
// streamer answering the invite in a second window), and the administrator's whole page with the statement,
// the split and an earnings adjustment.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QThread>

namespace e2e {

class AgencyPageWalk : public Walk
{
protected:
    // Windows are picked by the client's process, so a second client's window keeps its size.
    bool resizeTo(QSize size) { return desktop.resizeWindowsOf(client->pid(), size); }
    // Wheels `over` (down, or up for `up`) until the control found by `find` shows whole; none when it never does.
    std::optional<Control> wheelTo(const std::function<std::optional<Control>(const Screen &)> &find, const QString &over,
                                   bool up = false)
    {
        // Forty rounds with a pause of 150 ms give the search about six seconds, besides the time
        // it takes to read the screens.
        for (int i = 0; i < 40; ++i) {
            const Screen s = client->screen();
            const auto hit = find(s);
            // Comparing the heights keeps the wheel going while the control is cut by the edge:
            // one 40 high with 25 showing is not returned yet. A caller can therefore click the
            // centre of what it gets.
            if (hit && hit->reachable && hit->shown.height() >= hit->full.height())
                return hit;
            // The area comes from the same snapshot as the failed search. If it is not on the
            // screen there is nothing to wheel over, and the search ends before its rounds are
            // used up.
            const auto area = s.named(over);
            if (!area)
                return std::nullopt;
            // Negative steps wheel down and positive ones up. The pause after it lets the page
            // move before the next snapshot is taken.
            desktop.wheel(area->shown.center(), up ? 3 : -3);
            QThread::msleep(150);
        }
        return std::nullopt;
    }
    std::optional<Control> wheelToText(const QString &text, const QString &over)
    {
        return wheelTo([&](const Screen &s) { return s.withText(text); }, over);
    }
    // The control named `name` inside the row (a control named `row`) that shows `text`.
    static std::optional<Control> inRowOf(const Screen &s, const QString &row, const QString &text, const QString &name)
    {
        const auto label = s.withText(text);
        if (!label)
            return std::nullopt;
        for (const Control &r : s.controls) {
            if (r.name != row || !r.full.contains(label->shown.center()))
                continue;
            for (const Control &c : s.controls)
                if (c.name == name && r.full.contains(c.shown.center()))
                    return c;
        }
        // Reached when no row holds the label, and also when the row does but has no control of
        // that name. Callers can poll on it while the row is still being built.
        return std::nullopt;
    }
};

TEST_F(AgencyPageWalk, AnOwnersTeamAndStreamersFromTheAgencyPanel)
{
    ASSERT_TRUE(signIn(*client, "diego@zomly.test"));
    ASSERT_TRUE(resizeTo(QSize(1300, 900)));
    ASSERT_TRUE(client->clickText("Painel da agência", 15000));
    ASSERT_TRUE(client->waitNamed("PanelShell", 15000));

    // Settings: the agency's data with the split in force.
    ASSERT_TRUE(client->clickText("Configurações", 10000));
    ASSERT_TRUE(client->clickNamed("tab:data", 10000));
    ASSERT_TRUE(client->waitNamed("splitTiles", 15000)) << "no split tiles in \"Dados da agência\"";
    for (const char *tile : {"tile:streamer", "tile:agency", "tile:platform"})
        EXPECT_TRUE(client->screen().named(tile)) << tile;
    EXPECT_TRUE(client->waitText("Segue o parâmetro geral da plataforma.", 5000));
    EXPECT_FALSE(client->screen().named("splitEdit")) << "only administrators change the split";
    shot("data");

    // The team: Ana added by her @ with "Pedir saque", then one more right by its chip.
    ASSERT_TRUE(client->clickNamed("tab:team", 10000));
    ASSERT_TRUE(client->waitNamed("members", 15000));
    ASSERT_TRUE(client->clickNamed("memberAdd"));
    ASSERT_TRUE(client->waitNamed("memberDialog", 10000));
    const auto login = client->waitNamed("memberLogin", 5000);
    ASSERT_TRUE(login);
    typeInto(*login, "@ana");
    ASSERT_TRUE(client->clickNamed("tick:canWithdraw", 5000));
    shot("add-member");
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(client->waitText("Ana Souza", 15000)) << "Ana is not on the team";
    // Read after Ana's name shows, so the request had its time to reach the log. Exactly one entry
    // means the click on "ok" did not send the form twice.
    const QJsonArray added = requests("POST", "/agency/501/members");
    ASSERT_EQ(added.size(), 1);
    // The whole set of rights goes with a new member: the one ticked as true and the two left
    // alone as false.
    EXPECT_EQ(requestBody(added.first()),
              QJsonObject({{"login", "@ana"}, {"canFinance", false}, {"canWithdraw", true}, {"canStreamers", false}}));
    // The predicate stores what it finds in `chip`, so the control that ended the polling is the
    // one clicked below.
    std::optional<Control> chip;
    ASSERT_TRUE(pollUntil([&] { return (chip = inRowOf(client->screen(), "member", "Ana Souza", "flag:canFinance")).has_value(); }))
        << "no chips on Ana's row";
    desktop.click(chip->center());
    // The path ends in a member id the test does not know, so PUTs are asked for without a path
    // and the start of the path is checked afterwards. This is the first PUT expected in the test,
    // hence a count of one.
    ASSERT_TRUE(pollUntil([&] { return requests("PUT", QString()).size() == 1; })) << "the chip sent nothing";
    const QJsonValue put = requests("PUT", QString()).first();
    EXPECT_TRUE(put["path"].toString().startsWith("/agency/501/members/")) << put["path"].toString().toStdString();
    // A chip sends just the right it changes, unlike the POST above, which carries all three.
    EXPECT_EQ(requestBody(put), QJsonObject({{"canFinance", true}}));
    EXPECT_TRUE(pollUntil([&] { return requests("GET", "/agency/501").size() >= 1; }));
    shot("team");

    // Streamers: Mel's old invite cancelled, a new one sent by her @.
    ASSERT_TRUE(client->clickNamed("menu:streamers", 10000));
    ASSERT_TRUE(client->waitNamed("streamers", 15000));
    EXPECT_TRUE(client->waitText("Streamers (40)", 5000));
    const auto cancel = scrollIntoView(desktop, *client, "inviteCancel", "agencyScroll");
    ASSERT_TRUE(cancel) << "no pending invite under the streamers";
    desktop.click(cancel->center());
    ASSERT_TRUE(client->waitText("Cancelar o convite para Mel Ferreira?", 10000));
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(pollUntil([&] { return requests("DELETE", "/agency/501/invites/inv-501-mel").size() == 1; }));
    // The new invite below shows this same label. The old one has to be gone first, or the later
    // search for the label could be met by the cancelled invite.
    ASSERT_TRUE(client->waitGone("Convite enviado · esperando resposta", 10000));
    // Wheeled upwards, because the list was scrolled down to reach the pending invite and the
    // invite button lies above it.
    const auto invite = wheelTo([](const Screen &s) { return s.named("streamerInvite"); }, "agencyScroll", true);
    ASSERT_TRUE(invite);
    desktop.click(invite->center());
    ASSERT_TRUE(client->waitNamed("inviteDialog", 10000));
    const auto inviteLogin = client->waitNamed("inviteLogin", 5000);
    ASSERT_TRUE(inviteLogin);
    typeInto(*inviteLogin, "@mel");
    ASSERT_TRUE(client->clickNamed("ok"));
    EXPECT_TRUE(client->waitText("Convite enviado! Avisamos quando o streamer responder.", 10000));
    const QJsonArray invited = requests("POST", "/agency/501/streamers");
    ASSERT_EQ(invited.size(), 1);
    EXPECT_EQ(requestBody(invited.first()), QJsonObject({{"login", "@mel"}}));
    ASSERT_TRUE(wheelToText("Convite enviado · esperando resposta", "agencyScroll")) << "the new invite is not listed";
    shot("invited");

    // Mel, in her own window, accepts in "Minha agência".
    auto mel = secondClient("mel");
    ASSERT_TRUE(mel);
    ASSERT_TRUE(signIn(*mel, "mel@zomly.test"));
    // The way to the profile has one of two names, depending on which navigation the window shows.
    // The choice is made from the screen as it is after signing in.
    const QString profile = mel->screen().named("tab3") ? "tab3" : "menu:action0";
    ASSERT_TRUE(mel->clickNamed(profile));
    ASSERT_TRUE(mel->waitNamed("Profile", 15000));
    // `wheelTo` reads only the first client's screen, so Mel's window is scrolled with the helper
    // that takes the client as an argument.
    ASSERT_TRUE(scrollIntoView(desktop, *mel, "myAgency", "Profile")) << "no \"Minha agência\" on Mel's profile";
    ASSERT_TRUE(mel->clickNamed("myAgency"));
    ASSERT_TRUE(mel->waitNamed("invite", 15000));
    ASSERT_TRUE(mel->clickNamed("accept"));
    ASSERT_TRUE(mel->waitText("Aceitar o convite de Estrela Talentos?", 10000));
    ASSERT_TRUE(mel->clickNamed("ok"));
    EXPECT_TRUE(mel->waitText("Pronto! Agora você faz parte de Estrela Talentos.", 15000));
    shot("mel-accepted");
    // The id differs from the cancelled inv-501-mel, which shows that the invite accepted is the
    // one sent in this test.
    EXPECT_EQ(requests("POST", "/user/me/agency/invites/inv-501-u7/accept").size(), 1);
    mel->close();

    // Back in Diego's window: a refresh lists Mel among the streamers.
    ASSERT_TRUE(client->waitActive(10000));
    // Counted before the click, since the page has already loaded the agency earlier. With 3 loads
    // so far, only a fourth ends the wait below.
    const int loads = int(requests("GET", "/agency/501").size());
    ASSERT_TRUE(client->clickNamed("refresh", 10000));
    ASSERT_TRUE(pollUntil([&] { return requests("GET", "/agency/501").size() > loads; })) << "the refresh loaded nothing";
    ASSERT_TRUE(wheelToText("Mel Ferreira", "agencyScroll")) << "Mel is not among the streamers";
    EXPECT_FALSE(client->screen().withText("Convite enviado · esperando resposta")) << "the answered invite is still listed";
    shot("mel-listed");
    // Mel takes the count from the 40 seen earlier to 41. The heading stands above her row, so the
    // wheel goes up.
    EXPECT_TRUE(wheelTo([](const Screen &s) { return s.withText("Streamers (41)"); }, "agencyScroll", true));
}

TEST_F(AgencyPageWalk, TheAdministratorsWholeAgencyPage)
{
    ASSERT_TRUE(signIn(*client, "carla@zomly.test"));
    ASSERT_TRUE(resizeTo(QSize(1300, 900)));
    ASSERT_TRUE(client->clickText("Painel administrativo", 15000));
    ASSERT_TRUE(client->clickNamed("menu:agencies", 15000));
    ASSERT_TRUE(client->clickNamed("filter:APPROVED", 15000));
    ASSERT_TRUE(client->clickNamed("agency:501", 15000));
    ASSERT_TRUE(client->waitNamed("AgencyDetail", 15000));
    ASSERT_TRUE(client->waitNamed("agencyStatus", 15000)) << "no review block on the administrator's page";
    shot("page");

    // The statement and back: the page loads once more.
    const auto statement = scrollIntoView(desktop, *client, "agencyStatement", "agencyScroll");
    ASSERT_TRUE(statement);
    // Taken before leaving the page, so that the loads after "pageBack" can be told from the one
    // that first filled it.
    const int loads = int(requests("GET", "/agency/501").size());
    desktop.click(statement->center());
    ASSERT_TRUE(client->waitNamed("Statement", 15000));
    EXPECT_TRUE(pollUntil([&] { return !requests("GET", "/wallet/agency/501/statement").isEmpty(); }));
    shot("statement");
    ASSERT_TRUE(client->clickNamed("pageBack", 10000));
    ASSERT_TRUE(pollUntil([&] { return requests("GET", "/agency/501").size() > loads; })) << "no reload after the statement";
    ASSERT_TRUE(client->waitNamed("agencyStatement", 10000));
    // The poll above ends at the first new load. This half second gives a second one time to reach
    // the log, so the exact count below can catch it.
    QThread::msleep(500);
    EXPECT_EQ(int(requests("GET", "/agency/501").size()), loads + 1) << "the page loads once on the way back";

    // The split of this agency: 12,5 % to the agency, 70 % to the streamer.
    const auto split = scrollIntoView(desktop, *client, "splitEdit", "agencyScroll");
    ASSERT_TRUE(split);
    desktop.click(split->center());
    ASSERT_TRUE(client->waitNamed("splitDialog", 10000));
    typeOver("splitAgency", "12,5");
    typeOver("splitStreamer", "70");
    shot("split-dialog");
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(pollUntil([&] { return requests("PUT", "/agency/501/split").size() == 1; })) << "no split sent";
    // The raw text of the body is compared, not a parsed object, so the order of the keys and the
    // form of the numbers count too. The "12,5" typed with a comma has to go out as the number
    // 12.5.
    EXPECT_EQ(requests("PUT", "/agency/501/split").first()["body"].toString(), R"({"agencyPercent":12.5,"streamerPercent":70})");
    EXPECT_TRUE(client->waitText("12,5%", 10000)) << "the tiles keep the old split";
    // The platform's share is never typed: 100 - 70 - 12.5 leaves 17.5.
    EXPECT_TRUE(client->waitText("17,5%", 5000)) << "the platform's share is not what is left";
    shot("split-saved");

    // "10.50" is not read as R$ 10,50: refused with the form, nothing sent.
    const auto adjust = scrollIntoView(desktop, *client, "agencyAdjust", "agencyScroll");
    ASSERT_TRUE(adjust);
    desktop.click(adjust->center());
    ASSERT_TRUE(client->waitNamed("adjustDialog", 10000));
    typeOver("adjustAmount", "10.50");
    typeOver("adjustReason", "Bonus de dezembro");
    EXPECT_TRUE(client->waitText("Escreva o valor como 10,50.", 5000)) << "no reading under the field";
    shot("adjust-refused");
    ASSERT_TRUE(client->clickNamed("ok"));
    // The same sentence stood under the field inside the dialog. Waiting for the dialog to go
    // first means the text found next is the notice on the page.
    ASSERT_TRUE(pollUntil([&] { return !client->screen().named("adjustDialog"); }, 5000));
    EXPECT_TRUE(client->waitText("Escreva o valor como 10,50.", 5000)) << "no notice of the refusal";
    // Nothing on the screen marks a request that was not sent, so a short wait gives a wrong one
    // time to show up in the log before it is checked to be empty.
    QThread::msleep(300);
    EXPECT_TRUE(requests("POST", "/wallet/admin/adjustment").isEmpty()) << "a refused amount was sent";

    // "10,50": the confirmation names the amount, and 1050 centavos go.
    ASSERT_TRUE(client->clickNamed("agencyAdjust", 10000));
    ASSERT_TRUE(client->waitNamed("adjustDialog", 10000));
    typeOver("adjustAmount", "10,50");
    // The space after "R$" is a no-break space (U+00A0). An ordinary space in this text would not
    // be equal to it.
    EXPECT_TRUE(client->waitText(QString::fromUtf8("R$\u00a010,50"), 5000)) << "the amount is not read back";
    typeOver("adjustReason", "Bonus de dezembro");
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(client->waitText("10,50 a Estrela Talentos?", 10000)) << "no confirmation naming the amount";
    shot("adjust-confirm");
    // This "ok" belongs to the confirmation; the one before it belonged to the form. The request
    // is waited for only after both.
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(pollUntil([&] { return requests("POST", "/wallet/admin/adjustment").size() == 1; }));
    // The amount goes as a whole number of centavos, 10,50 x 100 = 1050, while the agency's id
    // goes as text.
    EXPECT_EQ(requestBody(requests("POST", "/wallet/admin/adjustment").first()),
              QJsonObject({{"AgencyId", "501"}, {"amountCentavos", 1050}, {"reason", "Bonus de dezembro"}}));
    EXPECT_TRUE(client->waitText("Ajuste feito. Ganhos agora:", 10000));
    shot("adjusted");
}

} // namespace e2e
