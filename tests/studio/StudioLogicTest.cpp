// The studio's rules that need no media: chat-line options, moderation, pins and chat, the invitation
// texts, the summary rows and the realtime handlers, on a studio that holds a live of the seed.
#include "StudioFixture.h"
#include "component/LiveExtras/Goals.h"
#include "util/Detach.h"
#include "component/Level/EntryQueue.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LivePills.h"
#include "component/Member/Member.h"
#include "support/FxChannel.h"
#include "util/LiveLook.h"

namespace {

// Works on the studio's state object over a live of the seed: a test calls a handler or an action,
// then compares the state's fields, the banner and the requests the service logged. Handler
// payloads carry live id 9001, the live this studio holds, and several tests send another id or a
// malformed value to see it ignored. Log indexes start at zero for a path and grow through a test,
// so the order of the calls inside one test matters. Timers follow the manual clock, while
// waitUntil polls for real work such as requests, the camera and dialogs. The second fixture, near
// the end, installs an effects plug-in before its studio opens, because that changes what the room
// is told about the look.
class StudioLogic : public StudioOnSeedLive
{
protected:
    // Goes through LiveEvent::from, so the line is parsed from a payload as a received one is.
    // userId is a JSON value so that a case can pass the number 1 or the string "1"; null leaves
    // the user out altogether. The result is a pointer that the table test checks before using it.
    static LiveEventPtr line(const QString &id, const QString &type, const QJsonValue &userId, const QString &text = "oi")
    {
        QJsonObject p{{"id", id}, {"type", type}, {"text", text}};
        if (!userId.isNull())
            p.insert("user", QJsonObject{{"id", userId}, {"nickname", "Ana"}});
        if (type == "gift")
            p.insert("gift", QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 5}});
        return LiveEvent::from(p);
    }
    // Reads the service's realtime log and returns the first argument of each matching event, in
    // the order logged. QJsonObject keeps its keys sorted, so the compact text is stable and can
    // be compared with a literal: "liveId" comes before "messageId" whatever order the sender
    // used.
    QStringList realtimeEvents(const QString &event)
    {
        QStringList out;
        for (const QJsonValue &v : svc->control("GET", "realtime/log").toArray())
            if (v["type"].toString() == "event" && v["event"].toString() == event)
                out << QString::fromUtf8(QJsonDocument(v["args"].toArray().at(0).toObject()).toJson(QJsonDocument::Compact));
        return out;
    }
};

} // namespace

TEST_F(StudioLogic, ChatLineChoices)
{
    // Only the id decides between the two pin choices: with m2 pinned, the streamer's own m1
    // offers "pin" and m2 offers "unpin".
    st()->pinned = QJsonObject{{"id", "m2"}};
    // Lists are compared in order, so "pin" has to come before these four. User 2 is the streamer,
    // who gets none of them on their own lines; a system line offers nothing at all.
    const QStringList all{"mod", "mute", "kick", "block"};
    const struct
    {
        const char *name;
        LiveEventPtr line;
        QStringList choices;
    } cases[] = {
        {"system line", LiveEvent::system("Bem-vindos"), {}},
        {"own gift", line("g1", "gift", 2), {}},
        {"own level-up", line("l1", "levelup", 2), {}},
        {"own chat", line("m1", "chat", 2), {"pin"}},
        {"own pinned chat", line("m2", "chat", 2), {"unpin"}},
        {"member's chat", line("m3", "chat", 1), QStringList{"pin"} + all},
        {"member's gift", line("g2", "gift", 1), all},
        {"member's club line", line("c1", "member", "1"), all},
    };
    for (const auto &c : cases) {
        // Must stay an ASSERT: the next line dereferences the pointer, and an EXPECT would carry
        // on into a null one.
        ASSERT_TRUE(c.line) << c.name;
        EXPECT_EQ(st()->chatChoices(*c.line), c.choices) << c.name;
    }
}

TEST_F(StudioLogic, MutedByTheRecordUntilTheStreamerDecides)
{
    const QJsonObject ana{{"id", 1}, {"nickname", "Ana"}, {"muted", true}};
    EXPECT_TRUE(st()->isMuted(ana));
    EXPECT_FALSE(st()->isMuted(QJsonObject{{"id", 1}, {"muted", "true"}})); // only JSON true counts
    // The result is the state now in force, false for "not muted"; an empty optional means that
    // the call failed.
    EXPECT_EQ(test::await(st()->mute("1", "Ana", false)), std::optional<bool>(false));
    // The record passed in still says muted: true, so the false here can only come from the
    // streamer's answered decision, which is remembered by user id and outranks the record.
    EXPECT_FALSE(st()->isMuted(ana));
    ASSERT_EQ(log("/live/9001/mute").size(), 1);
    EXPECT_EQ(bodyOf("/live/9001/mute", 0), (QJsonObject{{"UserId", "1"}, {"muted", false}}));
    EXPECT_EQ(banner(), "Ana pode escrever no chat de novo.");

    // A refused call shows the service's message and changes nothing.
    svc->scriptJson("POST", "/live/9001/mute", 403, QJsonObject{{"$error", QJsonObject{{"msg", "Sem permissão."}}}});
    EXPECT_EQ(test::await(st()->mute("1", "Ana", true)), std::nullopt);
    // The attempted mute must leave no trace: the earlier decision (not muted) still stands after
    // the 403.
    EXPECT_FALSE(st()->isMuted(ana));
    EXPECT_EQ(banner(), "Sem permissão.");
}

TEST_F(StudioLogic, KickRemovesTheMembersChatButKeepsTheirGifts)
{
    // Two authors and two kinds of line: m1 and m3 are user 1's chat, g1 is user 1's gift, m2 is
    // somebody else's chat. Filtering by author alone would lose g1, filtering by kind alone would
    // lose m2.
    st()->lines = {line("m1", "chat", 1), line("g1", "gift", 1), line("m2", "chat", 3), line("m3", "chat", 1)};
    // Kept unfinished on purpose: kick() first asks a question, and awaiting it here would block
    // before the test could press the answer.
    auto kicked = st()->kick("1", "Ana");
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("Ana sai agora e não entra de novo nesta live."); }));
    ASSERT_TRUE(clickTopButton("Tirar"));
    EXPECT_TRUE(test::await(std::move(kicked)));
    QStringList ids;
    for (const auto &l : st()->lines)
        ids << l->id;
    EXPECT_EQ(ids, (QStringList{"g1", "m2"}));
    EXPECT_EQ(bodyOf("/live/9001/kick", 0), (QJsonObject{{"UserId", "1"}}));
    EXPECT_EQ(banner(), "Ana saiu da live.");

    // Refusing the question sends nothing.
    auto refused = st()->kick("3", "Rafa");
    // The click sits inside the poll: it fails until the question is up, then presses once and
    // ends the wait.
    ASSERT_TRUE(test::waitUntil([&] { return clickTopButton("Cancelar"); }));
    EXPECT_FALSE(test::await(std::move(refused)));
    EXPECT_EQ(log("/live/9001/kick").size(), 1);
}

TEST_F(StudioLogic, ModeratorsLoadAndFollowTheStreamersChoices)
{
    // One id is a number and the other a string; both end up as strings in the set, which is what
    // lets contains() work for either form.
    svc->scriptJson("GET", "/live/moderators", 200, QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", 4}}, QJsonObject{{"id", "8"}}}}});
    test::await(st()->loadModerators());
    EXPECT_EQ(st()->moderators, (QSet<QString>{"4", "8"}));
    svc->scriptJson("POST", "/live/moderators", 200, QJsonObject{});
    test::await(st()->setModerator("1", "Ana", true));
    EXPECT_TRUE(st()->moderators.contains("1"));
    // Index 1, because the earlier GET has the same path and already took index 0.
    EXPECT_EQ(bodyOf("/live/moderators", 1), (QJsonObject{{"UserId", "1"}}));
    EXPECT_EQ(banner(), "Ana agora é moderador das suas lives.");
    svc->scriptJson("DELETE", "/live/moderators/4", 200, QJsonObject{});
    // Removal names the user in the path instead of a body. From {4, 8, 1} it leaves {1, 8}, and
    // the local set changes along with the answered call.
    test::await(st()->setModerator("4", "Rafa", false));
    EXPECT_EQ(st()->moderators, (QSet<QString>{"1", "8"}));
    EXPECT_EQ(banner(), "Rafa não é mais moderador.");
    // A failed load keeps what was there.
    svc->scriptJson("GET", "/live/moderators", 500, QJsonObject{});
    test::await(st()->loadModerators());
    EXPECT_EQ(st()->moderators, (QSet<QString>{"1", "8"}));
}

TEST_F(StudioLogic, PinningThePinnedLineUnpinsAndRefusalsAreShown)
{
    // The pins and chat below travel over the realtime connection, so the room is joined and the
    // answer checked first.
    EXPECT_EQ(test::await(Realtime::join("9001")).value("ok"), QJsonValue(true));
    test::await(st()->pin(line("m1", "chat", 1)));
    // Stands for the "live:pinned" event that would follow. pin() itself leaves the field alone,
    // so without this line the second pin of m1 would be sent as a fresh pin and not as an unpin.
    st()->pinned = QJsonObject{{"id", "m1"}};
    test::await(st()->pin(line("m1", "chat", 1)));
    test::await(st()->unpin());
    // In order: the first pin, the pin of the already pinned line turned into an unpin, and the
    // explicit unpin. A null messageId is how both unpins are sent.
    EXPECT_EQ(realtimeEvents("live:pin"), (QStringList{R"({"liveId":"9001","messageId":"m1"})",
                                                       R"({"liveId":"9001","messageId":null})",
                                                       R"({"liveId":"9001","messageId":null})"}));
    EXPECT_EQ(st()->pinned, (QJsonObject{{"id", "m1"}})); // only "live:pinned" changes it

    // The scripted refusal serves one message only: the first sendChat gets it and returns false
    // with the service's text as banner, the second is accepted.
    svc->control("POST", "realtime/answer", QJsonObject{{"event", "live:chat"}, {"answer", QJsonObject{{"ok", false}, {"msg", "Você está silenciado."}}}});
    EXPECT_FALSE(test::await(st()->sendChat("olá")));
    EXPECT_EQ(banner(), "Você está silenciado.");
    EXPECT_TRUE(test::await(st()->sendChat("olá de novo")));
}

TEST_F(StudioLogic, InvitationTextsAndBattleLabels)
{
    const auto member = [](const char *nick, const char *status) {
        return QJsonObject{{"status", status}, {"streamer", QJsonObject{{"nickname", nick}}}};
    };
    const QJsonArray two{member("Luna", "INVITED")};
    // Mel has already accepted, so the text names only Luna and Rafa, the members still INVITED.
    const QJsonArray many{member("Luna", "INVITED"), member("Rafa", "INVITED"), member("Mel", "ACCEPTED")};
    // Nobody is left to wait for here, so the text turns on the host: when it is this live (9001)
    // the streamer is told to invite someone, when it is another (9002) they can only wait.
    const QJsonArray none{member("Mel", "ACCEPTED")};
    const struct
    {
        QJsonObject invite;
        const char *text;
        const char *label;
    } cases[] = {
        {{{"members", two}}, "Esperando Luna aceitar a batalha...", "Cancelar convite"},
        {{{"members", two}, {"mode", "TOGETHER"}, {"size", 2}}, "Esperando Luna aceitar a live juntos...", "Cancelar convite"},
        {{{"members", many}, {"size", 4}}, "Esperando Luna e Rafa aceitar...", "Convites"},
        {{{"members", none}, {"size", 4}, {"host", 9001}}, "Vaga aberta: toque em Convites para chamar outra pessoa.", "Convites"},
        {{{"members", none}, {"size", 3}, {"host", 9002}}, "Esperando mais lives...", "Convites"},
    };
    for (const auto &c : cases) {
        // inviteText() reads its argument but battleLabel() reads the state, so the invitation has
        // to be stored as well. A missing size is treated like 2: the button cancels the
        // invitation; with 3 or 4 it opens the list.
        st()->invite() = c.invite;
        EXPECT_EQ(st()->inviteText(c.invite), c.text);
        EXPECT_EQ(st()->battleLabel(), c.label);
    }
    // Cleared first so that the labels below come from the battle field alone.
    st()->invite().reset();
    EXPECT_EQ(st()->battleLabel(), "Batalha ou live juntos");
    st()->battle = QJsonObject{{"status", "ACTIVE"}};
    EXPECT_EQ(st()->battleLabel(), "Batalha");
    // A battle that is present but not ACTIVE reads as merely connected.
    st()->battle = QJsonObject{{"status", "INVITED"}};
    EXPECT_EQ(st()->battleLabel(), "Conectados");
}

TEST_F(StudioLogic, SummaryRowsAndDurations)
{
    const struct
    {
        std::optional<qint64> seconds;
        const char *text;
    } durations[] = {{std::nullopt, "00:00"}, {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "01:00:00"}, {36061, "10:01:01"}};
    for (const auto &d : durations)
        EXPECT_EQ(LiveStudioState::durationText(d.seconds), d.text);

    // Without a summary (its fetch failed) the numbers are 0 and the likes the studio counted.
    st()->likes = 7;
    const auto rows = st()->summaryRows(std::nullopt);
    // Label and value are joined so that one comparison covers the texts, the numbers and the
    // order of the rows; the indexes 1 and 4 used below depend on that order.
    QStringList values;
    for (const auto &r : rows)
        values << r.first + "=" + r.second;
    EXPECT_EQ(values, (QStringList{"Duração=00:00", "Pico de espectadores=0", "Pessoas que passaram=0",
                                   "Moedas em presentes=0", "Curtidas=7"}));
    // The service's 2500 beats the 7 the studio counted, and thousands are grouped with a dot.
    EXPECT_EQ(st()->summaryRows(QJsonObject{{"likes", 2500}, {"peakViewers", "9"}}).at(4).second, "2.500");
    EXPECT_EQ(st()->summaryRows(QJsonObject{{"peakViewers", "9"}}).at(1).second, "0"); // not a number
}

TEST_F(StudioLogic, HandlersReadOnlyTheirOwnLive)
{
    const auto mine = [](QJsonObject o) {
        o.insert("liveId", "9001");
        return QJsonValue(o);
    };
    st()->viewers = 5;
    st()->onViewers(QJsonObject{{"liveId", "9002"}, {"viewers", 40}});
    // A payload that is not an object must be dropped before any field is read; otherwise a
    // missing count would pass for 0 viewers.
    st()->onViewers(QJsonValue(QJsonArray{}));
    EXPECT_EQ(st()->viewers, 5);
    st()->onViewers(mine({}));
    EXPECT_EQ(st()->viewers, 0); // absent counts as 0 here

    st()->likes = 95;
    // The two numbers have separate uses: "likes" replaces the total even when it is lower (95
    // becomes 90), while "added" drives the hearts, here 5.
    st()->onLikes(mine({{"added", 5}, {"likes", 90}}));
    EXPECT_EQ(st()->likes, 90);
    EXPECT_EQ(st()->hearts, 5);
    // Without a total the old one stays; "added" is not summed into it, or this would give 91.
    st()->onLikes(mine({{"added", 1}}));
    EXPECT_EQ(st()->likes, 90);

    // A gift without a recipient puts its badge on the streamer; a free gift shows none.
    st()->onGift(mine({{"id", "g1"}, {"type", "gift"}, {"user", QJsonObject{{"id", 1}, {"nickname", "Ana"}}},
                       {"gift", QJsonObject{{"id", 3}, {"name", "Rosa"}, {"coins", 10}}}, {"quantity", 2}}));
    // The badge is keyed by user id, and "2" is the streamer. It counts coins times quantity: 10 x
    // 2 = 20.
    ASSERT_TRUE(st()->plus.contains("2"));
    EXPECT_EQ(st()->plus.value("2").coins, 20);
    st()->onGift(mine({{"id", "g2"}, {"type", "gift"}, {"user", QJsonObject{{"id", 1}, {"nickname", "Ana"}}},
                       {"gift", QJsonObject{{"id", 4}, {"name", "Nada"}, {"coins", 0}}}, {"to", QJsonObject{{"id", 8}, {"nickname", "Mel"}}}}));
    EXPECT_FALSE(st()->plus.contains("8"));
    // The free gift still gets its chat line, although its recipient gets no badge.
    EXPECT_EQ(st()->lines.size(), 2);
    // Two gifts to one seat: the badge holds the second and lives 1.8 s after it.
    clock.advance(1000);
    st()->onGift(mine({{"id", "g3"}, {"type", "gift"}, {"user", QJsonObject{{"id", 3}, {"nickname", "Rafa"}}},
                       {"gift", QJsonObject{{"id", 5}, {"name", "Sol"}, {"coins", 3}}}}));
    // Now 2000 ms after the first gift, past its own 1800 ms. The first gift's timer must not take
    // away the badge the second one has since replaced, so 3 coins still show.
    clock.advance(1000);
    ASSERT_TRUE(st()->plus.contains("2"));
    EXPECT_EQ(st()->plus.value("2").coins, 3);
    // 2800 ms in all, which is 1800 ms after the second gift at 1000 ms.
    clock.advance(800);
    EXPECT_FALSE(st()->plus.contains("2"));

    // "pinned" has to be an object; a bare id leaves nothing pinned.
    st()->onPinned(mine({{"pinned", "m1"}}));
    EXPECT_FALSE(st()->pinned.has_value());
    st()->onGoals(mine({{"goals", QJsonArray{QJsonObject{{"giftId", 1}}}}}));
    EXPECT_EQ(st()->goals.size(), 1);
    // Here a wrong type counts as an empty list, unlike the malformed pin above, which sets
    // nothing.
    st()->onGoals(mine({{"goals", "x"}}));
    EXPECT_TRUE(st()->goals.isEmpty());

    // Seat requests: a notice only when the list grows.
    st()->onGuestRequests(mine({{"requests", QJsonArray{QJsonObject{{"user", QJsonObject{{"nickname", "Ana"}}}}}}}));
    EXPECT_EQ(banner(), "Ana pediu para entrar na janelinha.");
    st()->onGuestDeclined(mine({}));
    EXPECT_EQ(banner(), "Ana pediu para entrar na janelinha."); // no user: nothing
    st()->onGuestDeclined(mine({{"user", QJsonObject{{"nickname", "Luna"}}}}));
    EXPECT_EQ(banner(), "Luna recusou o convite.");

    // Dropped from a battle for freezing: the battle goes and the notice shows.
    st()->battle = QJsonObject{{"id", 1}};
    // The payload has no battle in it; "frozen" alone ends the one the studio holds.
    st()->onBattle(mine({{"frozen", true}}));
    EXPECT_FALSE(st()->battle.has_value());
    EXPECT_EQ(banner(), "Você ficou travado por mais de 20 segundos e saiu da batalha.");
    // Once a battle arrives, the invitation with the same id has served its purpose and goes, even
    // though the battle's status still says INVITED.
    st()->invite() = QJsonObject{{"id", 2}};
    st()->onBattle(mine({{"battle", QJsonObject{{"id", 2}, {"status", "INVITED"}}}}));
    EXPECT_FALSE(st()->invite().has_value());
    EXPECT_TRUE(st()->battle.has_value());
}

TEST_F(StudioLogic, WithoutACameraTheStartStaysDisabledUntilARetryOpensIt)
{
    auto *devices = static_cast<media::TestDeviceProvider *>(media::MediaDevices::instance().provider());
    // The devices are taken away before the second studio is created, so that its first attempt at
    // opening them fails.
    devices->setDevices({}, false);
    auto *other = new LiveStudio(&clock);
    nav()->push(other);
    ASSERT_TRUE(test::waitUntil([&] { return other->state()->cameraError.has_value(); }, 20000));
    // Given back before the checks below: devices that return do not clear the error by
    // themselves, only the retry does.
    devices->setDevices(media::TestDeviceProvider::defaultDevices(), false);
    EXPECT_EQ(*other->state()->cameraError,
              "Não conseguimos abrir a câmera e o microfone. Libere o acesso nas configurações do aparelho.");
    EXPECT_FALSE(other->view()->startButton()->enabledForTap());
    EXPECT_FALSE(other->view()->control("effects")->isVisible());
    EXPECT_TRUE(other->view()->control("close")->isVisible());
    auto *retry = other->view()->findChild<QWidget *>("retryButton");
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return other->state()->cameraReady; }, 20000));
    EXPECT_FALSE(other->state()->cameraError.has_value());
    EXPECT_TRUE(other->view()->startButton()->enabledForTap());
    EXPECT_TRUE(other->view()->control("effects")->isVisible());
    // Closing leads to a deferred deletion; the guarded pointer turns null when it has happened,
    // which is why the test waits for it.
    QPointer<LiveStudio> gone(other);
    Navigator::close(other);
    EXPECT_TRUE(test::waitUntil([&] { return !gone; }));
}

TEST_F(StudioLogic, GuestRecordsOfTheOwnLiveAddStageLinesAndSetTheQuality)
{
    const auto guest = [](int id, const char *nick) {
        return QJsonObject{{"user", QJsonObject{{"id", id}, {"nickname", nick}}}, {"status", "ACTIVE"}};
    };
    st()->onGuests(QJsonObject{{"liveId", "9002"}, {"guests", QJsonArray{guest(1, "Ana")}}});
    EXPECT_FALSE(st()->guests.has_value()); // another live outside a battle
    // "host.tier" is the quality asked of this studio's own picture, and it ends up in the
    // publisher.
    st()->onGuests(QJsonObject{{"liveId", "9001"}, {"layout", "GRID4"}, {"host", QJsonObject{{"tier", "half"}}},
                               {"guests", QJsonArray{guest(1, "Ana")}}});
    ASSERT_TRUE(st()->guests.has_value());
    // Guards the two calls of last() below, which need a list that is not empty.
    ASSERT_FALSE(st()->lines.isEmpty());
    EXPECT_TRUE(st()->lines.last()->isSystem());
    EXPECT_TRUE(st()->lines.last()->text.contains("Ana"));
    EXPECT_EQ(st()->publisher->quality, "half");
}

TEST_F(StudioLogic, BannersQueueOneAtATimeAndTheClubIsShared)
{
    const auto mine = [](QJsonObject o) {
        o.insert("liveId", "9001");
        return QJsonValue(o);
    };
    // Sender and gift together make a combo: g2 repeats both of g1 and raises it to 2, g3 differs
    // in both and queues behind it. That leaves two chat lines for three gifts.
    const auto gift = [&](const QString &id, int senderId, int giftId) {
        st()->onGift(mine({{"id", id}, {"type", "gift"}, {"user", QJsonObject{{"id", senderId}, {"nickname", "Ana"}}},
                           {"gift", QJsonObject{{"id", giftId}, {"name", "Rosa"}, {"coins", 5}}}}));
    };
    // The first gift shows at once; a repeat of it merges into its combo; another gift waits its turn. Gifts
    // without an effect: a gift whose effect plays takes no repeats into it.
    gift("g1", 1, 1);
    ASSERT_TRUE(st()->giftBanner);
    EXPECT_EQ(st()->giftBanner->id, "g1");
    gift("g2", 1, 1);
    gift("g3", 3, 4);
    EXPECT_EQ(st()->giftBanner->id, "g1");
    EXPECT_EQ(st()->gifts().comboOf(st()->giftBanner), 2);
    EXPECT_EQ(st()->gifts().waiting(), 1);
    EXPECT_EQ(st()->lines.size(), 2); // the repeat counts up its chat line

    // Entries: the first shows, at most four wait behind it.
    for (int i = 1; i <= 6; ++i)
        st()->onEntered(mine({{"user", QJsonObject{{"id", i}, {"nickname", QString("M%1").arg(i)}}}}));
    ASSERT_TRUE(st()->entryBanner.has_value());
    EXPECT_EQ(st()->entryBanner->value("user").toObject().value("nickname").toString(), "M1");
    EXPECT_EQ(st()->entries().waiting().size(), EntryQueue::kMaxWaiting);
    // The handlers only changed the state here; the view is brought up to date before its banners
    // are checked.
    studio->view()->refresh();
    EXPECT_TRUE(studio->view()->giftBanner()->isVisible());
    EXPECT_TRUE(studio->view()->entryBanner()->isVisible());
    shot("banners-narrow", {420, 860});

    st()->onClub(mine({{"club", "Fãs da Bia"}}));
    EXPECT_EQ(LiveClub::name(), std::optional<QString>("Fãs da Bia"));
    // A payload without a club clears the name. It is shared by the whole process, so this also
    // keeps it from reaching the next test.
    st()->onClub(mine({}));
    EXPECT_FALSE(LiveClub::name().has_value());
}

TEST_F(StudioLogic, GoalsEditorOpensOnTheStudiosGoalsAndSavesThem)
{
    // Goals as the studio holds them; the editor's rows come from them once.
    st()->goals = QJsonArray{QJsonObject{{"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}}}, {"target", 3}, {"count", 2}},
                             QJsonObject{{"GiftId", 3}, {"target", 10}}};
    // Not awaited, because the test has to use the sheet while it is open.
    detach(st()->openGoals());
    GoalsEditor *editor = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (editor = root->findChild<GoalsEditor *>()) != nullptr; }));
    ASSERT_EQ(editor->rowCount(), 2);
    EXPECT_EQ(editor->rowText(0), "3");
    EXPECT_EQ(editor->rowText(1), "10");
    editor->openPicker();
    ASSERT_TRUE(test::waitUntil([&] { return editor->catalogLoaded(); }));
    shot("goals-narrow", {420, 860});
    QPointer<GoalsEditor> sheet(editor);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet; }));
    EXPECT_EQ(banner(), "Metas salvas!");
    // The untouched rows are sent in order with id and target only; the progress (count 2) is left
    // out.
    EXPECT_EQ(bodyOf("/live/9001/goals", 0),
              QJsonDocument::fromJson(R"({"goals":[{"GiftId":1,"target":3},{"GiftId":3,"target":10}]})").object());

    // What the service then sends fills the studio's panel.
    QJsonArray kept = svc->control("GET", "goals/9001").toArray();
    ASSERT_EQ(kept.size(), 2);
    QJsonObject first = kept[0].toObject();
    // Raises the first goal to 3 of 3 while the second stays short of 10, so the panel's title
    // reads one reached of two.
    first["count"] = 3;
    kept[0] = first;
    st()->onGoals(QJsonObject{{"liveId", "9001"}, {"goals", kept}});
    studio->view()->refresh();
    auto *panel = studio->findChild<GoalsPanel *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), "Metas 1/2");
}

TEST_F(StudioLogic, UnprocessedCameraSharesTheFilterIdOnTheRoom)
{
    ASSERT_TRUE(test::waitUntil([&] { return st()->cameraReady; }, 20000));
    EXPECT_FALSE(st()->publisher->baked); // no effects plug-in here
    // The look is shared by the whole process, so it is set only around applyFx() and put back
    // before any assertion can leave the test. st()->fx still says "warm" afterwards because
    // applyFx() took its copy at once.
    LiveLook::instance().filter = "warm";
    st()->applyFx();
    LiveLook::instance().filter = "none";
    EXPECT_EQ(st()->fx.filter, "warm");
    ASSERT_TRUE(test::waitUntil([&] {
        const QStringList sent = realtimeEvents("live:fx");
        return !sent.isEmpty() && sent.last().contains(R"("filter":"warm")");
    }));
    const QJsonObject last = QJsonDocument::fromJson(realtimeEvents("live:fx").last().toUtf8()).object();
    EXPECT_EQ(last["liveId"].toString(), "9001");
    EXPECT_EQ(last["sticker"].toString(), "none");
    EXPECT_EQ(last["faces"].toArray(), QJsonArray());
}

namespace {

// A plug-in that takes the camera track: the filter is in the video, so the room is told "none".
class StudioProcessedLook : public StudioFixture
{
protected:
    // The plug-in and the filter are in place before the base fixture runs, so the studio finds
    // both when it opens. An ASSERT inside the base SetUp only leaves that function, hence the
    // check for a fatal failure before going on.
    void SetUp() override
    {
        ASSERT_TRUE(fx.ready());
        fx.plugIn();
        LiveLook::instance().filter = "warm";
        StudioFixture::SetUp();
        if (!HasFatalFailure())
            openOnSeedLive();
    }

    void TearDown() override
    {
        // Reset first, since the look outlives the fixture and would colour the next test.
        LiveLook::instance().filter = "none";
        StudioFixture::TearDown();
        // The publisher lets go of its track before the plug-in goes.
        test::waitUntil([&] { return fx.count("detach") > 0; }, 5000);
        settle();
    }

    // The fake channel that records the plug-in's calls, not to be confused with st()->fx, the
    // look told to the room. It must outlive TearDown, which still waits for "detach" on it.
    test::FxChannel fx;
};

} // namespace

TEST_F(StudioProcessedLook, ProcessedCameraSharesNoneAndSendsTheLookToThePlugIn)
{
    ASSERT_TRUE(test::waitUntil([&] { return st()->cameraReady; }, 20000));
    EXPECT_TRUE(st()->publisher->baked);
    ASSERT_TRUE(test::waitUntil([&] { return fx.count("set") >= 3; })); // attach's two, then the studio's own
    const auto &set = std::get<engine::EncodableMap>(fx.calls.back().arguments);
    // The plug-in gets the filter as a list of 20 values and not as its name.
    EXPECT_EQ(std::get<engine::EncodableList>(set.at("filter")).size(), 20u);
    EXPECT_EQ(st()->fx.filter, "none");

    st()->applyFx();
    // Two events are required so that the one caused by applyFx() is covered too. "warm" may
    // appear in none of them: viewers would apply the filter a second time to a picture that
    // already has it.
    ASSERT_TRUE(test::waitUntil([&] {
        QStringList events;
        for (const QJsonValue &v : svc->control("GET", "realtime/log").toArray())
            if (v["type"].toString() == "event" && v["event"].toString() == "live:fx")
                events << v["args"].toArray().at(0)["filter"].toString();
        return events.size() >= 2 && !events.contains("warm") && events.last() == "none";
    }));
}
