// The studio end to end against the stand-in: going live with the test camera and microphone, heartbeats,
// republishing, away, the end and its summary, and the ways a start fails.
#include "StudioFixture.h"

#include "component/LiveParts/LiveFocus.h"
#include "util/Realtime.h"

namespace {

// Takes the studio through the whole life of a live by pressing its controls: the start creates
// the live, joins its room and publishes the picture, heartbeats then report on it, and the end
// leads to the summary. Replies, refusals, delays and lost connections are scripted on the local
// service before the step that meets them. Two kinds of time run side by side: the studio's timers
// follow the manual clock, while requests and media take real time, so a test advances the clock,
// waits for the effect and only then checks. Request counts add up through a test and include what
// going live has sent. To show that nothing happens, a test lets pending work settle before it
// counts.
class StudioTest : public StudioFixture
{
};

// Times (s since going live) at which beats started, as the clock moves in 5 s ticks.
QList<qint64> beatTimes(LiveStudioState *s, ManualClock &clock, qint64 from, int ticks)
{
    QList<qint64> out;
    for (int i = 0; i < ticks; ++i) {
        // A beat is recognised by its time stamp changing over a tick, so the very first one
        // counts as well. The stamps are in microseconds and the division gives whole seconds.
        const auto before = s->lastBeatUs;
        clock.advance(5000);
        if (s->lastBeatUs != before)
            out << (*s->lastBeatUs - from) / 1'000'000;
    }
    return out;
}

} // namespace

TEST_F(StudioTest, GoesLivePublishesBeatsAndEndsWithSummary)
{
    // An ASSERT inside open() only leaves open(); this wrapper makes its failure stop the test
    // too.
    ASSERT_NO_FATAL_FAILURE(open());
    shot("preview-narrow", {420, 860});
    shot("preview-wide", {1280, 800});
    EXPECT_EQ(studio->view()->statusText(), "Seus seguidores recebem um aviso quando a live começar.");

    auto *title = studio->view()->findChild<QWidget *>("titleField");
    ASSERT_TRUE(title);
    st()->title = "  Noite de violão ";
    QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
    // Read straight after the click, without waiting: the studio enters its starting state before
    // any reply, which also covers the time in which a second press could come.
    EXPECT_TRUE(st()->starting);
    EXPECT_EQ(studio->view()->statusText(), "Abrindo a live…");
    ASSERT_TRUE(test::waitUntil([&] { return st()->onAir(); }, 20000));
    liveId = *st()->liveId();
    // The manual clock has not moved since the press, so the beat times below count from the start
    // itself.
    const qint64 wentLive = clock.nowUs();
    EXPECT_EQ(bodyOf("/live", 0).value("title").toString(), "  Noite de violão "); // sent as typed
    EXPECT_EQ(log(livePath("/publish")).size(), 1);
    EXPECT_TRUE(Realtime::joined().contains(liveId));

    // The media server receives the camera and the microphone.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // More than 30 packets of each kind show media that keeps flowing, which an answered
            // publish call alone would not prove.
            const QJsonObject room = svc->control("GET", "media/rooms/" + liveId).toObject();
            const QJsonObject kinds = room.value("packetsByKind").toObject();
            return kinds.value("video").toInt() > 30 && kinds.value("audio").toInt() > 30;
        },
        20000));
    shot("onair-narrow", {420, 860});
    shot("onair-wide", {1280, 800});

    // Outside a battle: the first beat at the first tick, then every 20 s; inside one every 5 s.
    EXPECT_EQ(beatTimes(st(), clock, wentLive, 9), (QList<qint64>{5, 25, 45}));
    // The shorter interval applies from the next tick, without waiting for the 20 s already under
    // way: beats follow at 50 and 55 s.
    st()->battle = QJsonObject{{"id", 1}, {"status", "ACTIVE"}};
    EXPECT_EQ(beatTimes(st(), clock, wentLive, 2), (QList<qint64>{50, 55}));
    st()->battle.reset();
    // Three beats outside the battle and two inside. The stamps change before the requests arrive,
    // so the log is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() == 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(bodyOf(livePath("/heartbeat"), i).value("video").isBool());

    // The end asks first, posts, and shows the summary; the counted likes win over a smaller total.
    svc->control("POST", "studio/live", QJsonObject{{"liveId", liveId.toInt()}, {"peakViewers", 1234}, {"totalViewers", 40}, {"giftCoins", 500}, {"likes", 10}});
    st()->likes = 12;
    bool endedEvent = false;
    // Registered before the end is pressed, so the event cannot slip by unseen. The callback
    // refers to a local variable and therefore has to be removed before the test returns.
    const auto id = Realtime::on("live:ended", [&](const QJsonValue &) { endedEvent = true; });
    QTest::mouseClick(studio->view()->control("end"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clickTopButton("Encerrar"); }));
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("Live encerrada"); }));
    EXPECT_TRUE(st()->ended);
    EXPECT_EQ(log(livePath("/end")).size(), 1);
    const QStringList texts = topTexts();
    // The eleven 5 s ticks since going live.
    EXPECT_TRUE(texts.contains("00:55")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("1.234"));
    EXPECT_TRUE(texts.contains("40"));
    EXPECT_TRUE(texts.contains("500"));
    EXPECT_TRUE(texts.contains("12"));
    EXPECT_FALSE(texts.contains("10"));
    // The service's "live:ended" reaches the studio after its own end: no second summary.
    ASSERT_TRUE(test::waitUntil([&] { return endedEvent; }));
    settle();
    // The page below, the studio and one summary. A second summary would make it 4.
    EXPECT_EQ(nav()->depth(), 3);
    Realtime::off("live:ended", id);
    // No more heartbeats after the end.
    clock.advance(25000);
    settle();
    EXPECT_EQ(log(livePath("/heartbeat")).size(), 5);

    ASSERT_TRUE(clickTopButton("Fechar"));
    // Closing the summary takes the studio with it, which leaves only the first page.
    EXPECT_TRUE(test::waitUntil([&] { return !studio; }));
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(StudioTest, HeartbeatRepliesFrozenOnceAMinuteErrorsIgnoredAnd400Finishes)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    // HTTP 500 and a lost connection change nothing.
    svc->scriptJson("POST", livePath("/heartbeat"), 500, QJsonObject{{"$error", QJsonObject{{"msg", "Erro interno."}}}});
    clock.advance(5000);
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() == 1; }));
    // From here the beats come 20 s apart, after the first at 5 s.
    svc->scriptDrop("POST", livePath("/heartbeat"), 2);
    clock.advance(20000);
    // A lower bound, so that a repeated attempt at a dropped request does not break the test.
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() >= 2; }));
    settle(300);
    EXPECT_FALSE(st()->ended);

    // {"frozen": true} twice within a minute: one notice.
    svc->control("POST", "studio/live", QJsonObject{{"liveId", liveId.toInt()}, {"frozen", true}});
    // The count so far depends on how the dropped beat went, so the frozen beats are counted from
    // here.
    const int before = int(log(livePath("/heartbeat")).size());
    clock.advance(20000);
    ASSERT_TRUE(test::waitUntil([&] { return st()->frozenNoticeAtUs.has_value(); }));
    EXPECT_EQ(banner(), "Você ficou travado por mais de 20 segundos e saiu da batalha.");
    const qint64 first = *st()->frozenNoticeAtUs;
    // 20 s after the first notice, still within its minute. The reply says frozen again but must
    // not renew the time.
    clock.advance(20000);
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() >= before + 2; }));
    // The log shows that the request arrived, not that the reply was handled; without this pause
    // the unchanged time would prove little.
    settle();
    EXPECT_EQ(*st()->frozenNoticeAtUs, first);
    // 20 + 45 = 65 s since the first notice, so the next frozen reply may show one again.
    clock.advance(45000); // a minute after the first notice
    ASSERT_TRUE(test::waitUntil([&] { return *st()->frozenNoticeAtUs != first; }));

    // HTTP 400 finishes the live with the service's message above the summary.
    svc->scriptJson("POST", livePath("/heartbeat"), 400, QJsonObject{{"$error", QJsonObject{{"msg", "Sua live foi encerrada pela moderação."}}}});
    clock.advance(20000);
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("Live encerrada"); }));
    EXPECT_TRUE(topTexts().contains("Sua live foi encerrada pela moderação."));
    EXPECT_TRUE(st()->ended);
    EXPECT_EQ(log(livePath("/end")).size(), 0); // the service ended it
}

TEST_F(StudioTest, StatusEndedInAHeartbeatFinishes)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    // The beat is answered normally here and only the status in the reply says that the live is
    // over. The message is then the studio's own, as the service sends none.
    svc->control("POST", "studio/live", QJsonObject{{"liveId", liveId.toInt()}, {"status", "ENDED"}});
    clock.advance(5000);
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("Live encerrada"); }));
    EXPECT_TRUE(topTexts().contains("A live foi encerrada."));
    ASSERT_EQ(log(livePath("")).size(), 1); // the summary was fetched
}

TEST_F(StudioTest, AnEndTheServiceCannotHearStillLetsTheStreamerLeave)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    // The drops have to last through both tries at ending below, so that the second one fails as
    // well.
    svc->script(QJsonObject{{"method", "POST"}, {"path", livePath("/end")}, {"drop", true}, {"times", 4}});
    QTest::mouseClick(studio->view()->control("end"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clickTopButton("Encerrar"); }));
    // The call fails: the streamer is asked, and may stay and try again.
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("Sair sem avisar o serviço?"); }, 20000));
    ASSERT_TRUE(clickTopButton("Cancelar"));
    settle();
    EXPECT_FALSE(st()->ended);
    EXPECT_TRUE(studio);

    // Or leave: the heartbeats stop, the summary says the service was not told, the studio closes.
    QTest::mouseClick(studio->view()->control("end"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clickTopButton("Encerrar"); }));
    ASSERT_TRUE(test::waitUntil([&] { return clickTopButton("Sair da live"); }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("A live terminou sem aviso ao serviço."); }));
    EXPECT_TRUE(st()->ended);
    // Taken after the end; the 25 s that follow exceed the beat interval, so an unchanged count
    // means that the timer has stopped.
    const auto beats = log(livePath("/heartbeat")).size();
    clock.advance(25000);
    settle();
    EXPECT_EQ(log(livePath("/heartbeat")).size(), beats);
    ASSERT_TRUE(clickTopButton("Fechar"));
    EXPECT_TRUE(test::waitUntil([&] { return !studio; }));
}

TEST_F(StudioTest, DroppedPeerIsRepublishedWithGrowingWaits)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    clock.advance(31000); // past the start bound, so only the republish waits remain
    settle();
    // Other timers may be asleep on the same clock, so the republish wait is recognised as one
    // more than this number.
    const int sleepersBefore = clock.sleepers();
    // Exactly as many failures as the studio makes attempts; the next publish after them succeeds.
    svc->script(QJsonObject{{"method", "POST"}, {"path", livePath("/publish")}, {"status", 500},
                            {"json", QJsonObject{{"$error", QJsonObject{{"msg", "Não deu para publicar."}}}}}, {"times", 5}});
    st()->publisher->onFailed();
    EXPECT_TRUE(st()->reconnecting);
    for (int i = 0; i < 5; ++i) {
        // Attempt i+1 fails, then the studio waits 2 (i + 1) s.
        ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/publish")).size() == 2 + i; }, 20000)) << i;
        // The clock may move only once the wait has begun. Advanced earlier, the time would pass
        // before the sleeper exists and the wait would never end.
        ASSERT_TRUE(test::waitUntil([&] { return clock.sleepers() == sleepersBefore + 1; })) << i;
        // One millisecond short of the wait: 1999 of 2000 ms for the first, 9999 of 10000 for the
        // fifth. This pins the length from below, and the single millisecond after it from above.
        clock.advance(2000 * (i + 1) - 1);
        EXPECT_EQ(clock.sleepers(), sleepersBefore + 1) << i; // still waiting
        EXPECT_EQ(log(livePath("/publish")).size(), 2 + i);
        EXPECT_TRUE(st()->reconnecting);
        clock.advance(1);
    }
    // Giving up comes after the fifth wait, 2 + 4 + 6 + 8 + 10 = 30 s in all, and not with the
    // fifth failure itself.
    ASSERT_TRUE(test::waitUntil([&] { return !st()->reconnecting; }));
    EXPECT_EQ(log(livePath("/publish")).size(), 6);
    settle();
    EXPECT_EQ(mediaFlags(), QJsonArray({QJsonObject({{"reconnecting", true}})})); // never "false" after five failures

    // The next failure republishes at once and tells the service it is back.
    st()->publisher->onFailed();
    // Three flags in total: true from the first failure, then true and false from this one.
    ASSERT_TRUE(test::waitUntil([&] { return mediaFlags().size() == 3; }, 20000));
    EXPECT_EQ(mediaFlags().at(2), QJsonValue(QJsonObject({{"reconnecting", false}})));
    EXPECT_FALSE(st()->reconnecting);
}

TEST_F(StudioTest, AfterTheRepublishingGaveUpTheServiceComingBackSendsThePictureAgain)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    clock.advance(31000);
    settle();
    svc->script(QJsonObject{{"method", "POST"}, {"path", livePath("/publish")}, {"status", 500},
                            {"json", QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}}}, {"times", 5}});
    st()->publisher->onFailed();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/publish")).size() == 2 + i; }, 20000)) << i;
        // As in the test before, the wait has to be asleep before the clock moves past it.
        ASSERT_TRUE(test::waitUntil([&] { return clock.sleepers() > 0; })) << i;
        clock.advance(2000 * (i + 1));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !st()->reconnecting; }));
    // Remembers that the picture is gone for good. Without it, giving up would look the same as
    // having recovered, since "reconnecting" is false in both cases.
    EXPECT_TRUE(st()->publishLost);
    settle();

    // The realtime connection comes up again: the live is told it is alive and the picture goes out again,
    // without waiting for a peer failure that can no longer come.
    const auto beats = log(livePath("/heartbeat")).size();
    // Emits the link's own signal, so that the studio reacts as it would to a restored connection.
    emit Realtime::link().changed(true);
    // One publish from the start, five failed attempts, and this one.
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/publish")).size() == 7; }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return mediaFlags().size() == 3; }, 20000));
    EXPECT_EQ(mediaFlags().at(2), QJsonValue(QJsonObject({{"reconnecting", false}})));
    // The beat goes out at once; the manual clock has not moved, so no timer can have sent it.
    EXPECT_EQ(log(livePath("/heartbeat")).size(), beats + 1);
    EXPECT_FALSE(st()->publishLost);

    // A connection that comes up while the picture is going out changes nothing.
    emit Realtime::link().changed(true);
    settle();
    EXPECT_EQ(log(livePath("/publish")).size(), 7);
}

TEST_F(StudioTest, AwayWhenCoveredOutsideABattleAndWhenTheAppIsHidden)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    clock.advance(5000);
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() == 1; }));

    // Reports another page on top of the live without opening one. Each cover() is paired with an
    // uncover(), as this state is shared beyond the studio.
    LiveFocus::cover();
    ASSERT_TRUE(test::waitUntil([&] { return mediaFlags().size() == 1; }));
    EXPECT_EQ(mediaFlags().at(0), QJsonValue(QJsonObject({{"away", true}})));
    EXPECT_TRUE(st()->publisher->away);
    LiveFocus::uncover();
    ASSERT_TRUE(test::waitUntil([&] { return mediaFlags().size() == 2; }));
    EXPECT_EQ(mediaFlags().at(1), QJsonValue(QJsonObject({{"away", false}})));
    // No clock step lies between the two beats: the return itself sends the second.
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() == 2; })); // a beat at once

    // In a battle the streamer is never away by covering.
    st()->battle = QJsonObject{{"id", 7}, {"status", "ACTIVE"}};
    LiveFocus::cover();
    // Nothing is expected to happen, so pending work gets its chance before the check.
    settle();
    EXPECT_FALSE(st()->away);
    LiveFocus::uncover();
    settle();
    EXPECT_EQ(mediaFlags().size(), 2);

    // Hidden and back: told, the away field untouched, and a beat on return.
    st()->onAppState(LiveStudioState::AppState::paused);
    EXPECT_TRUE(st()->publisher->away);
    // Hiding the app stops the picture through the publisher only. The studio's own field stands
    // for being covered, and mixing the two would let the return from one cancel the other.
    EXPECT_FALSE(st()->away);
    st()->onAppState(LiveStudioState::AppState::resumed);
    EXPECT_FALSE(st()->publisher->away);
    ASSERT_TRUE(test::waitUntil([&] { return mediaFlags().size() == 4; }));
    EXPECT_EQ(mediaFlags().at(2), QJsonValue(QJsonObject({{"away", true}})));
    EXPECT_EQ(mediaFlags().at(3), QJsonValue(QJsonObject({{"away", false}})));
    // The first tick, the uncovering and the return of the app. Uncovering during the battle added
    // none, as the streamer had not been away.
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/heartbeat")).size() == 3; }));
}

TEST_F(StudioTest, StartAnsweredAfterTheBoundIsEndedAsAbrir)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The 1500 ms are real time, while the bound runs on the manual clock, so the jump below
    // passes the bound long before the reply comes.
    svc->scriptJson("POST", "/live", 200, QJsonObject{{"live", QJsonObject{{"id", 9177}}}, {"iceServers", QJsonArray()}}, 1500);
    QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
    // The request has to be on its way before the clock jumps; otherwise there would be no late
    // reply to deal with.
    ASSERT_TRUE(test::waitUntil([&] { return log("/live").size() == 1; }));
    clock.advance(31000);
    ASSERT_TRUE(test::waitUntil([&] { return !st()->starting; }));
    EXPECT_EQ(banner(), "A conexão está lenta e a live não começou. Confira sua internet e tente de novo.");
    EXPECT_FALSE(st()->live.has_value());
    // The late reply's live is ended with "abrir" and the time since the press.
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9177/end").size() == 1; }));
    // "ms" is measured on the manual clock, hence exactly the 31000 advanced. Ending it matters
    // because the service has created a live that no studio is showing.
    EXPECT_EQ(bodyOf("/live/9177/end", 0), (QJsonObject{{"failed", "abrir"}, {"ms", 31000}}));
    EXPECT_EQ(log("/live/9177/publish").size(), 0);
    EXPECT_EQ(studio->view()->statusText(), "Seus seguidores recebem um aviso quando a live começar.");
}

TEST_F(StudioTest, PublishFailureEndsTheLiveAsVideoAndTheStudioCanStartAgain)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Scripted before the live exists, so it relies on the service giving the next live the id
    // 9100.
    svc->scriptJson("POST", "/live/9100/publish", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Não deu para publicar."}}}});
    QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
    // Moved right after the press, while the start is still waiting; this becomes the "ms"
    // reported with the failure.
    clock.advance(1200);
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9100/end").size() == 1; }, 20000));
    EXPECT_EQ(bodyOf("/live/9100/end", 0), (QJsonObject{{"failed", "video"}, {"ms", 1200}}));
    EXPECT_EQ(banner(), "Não deu para publicar.");
    EXPECT_FALSE(st()->starting);
    EXPECT_FALSE(st()->live.has_value());

    // A refused start creates nothing and ends nothing.
    svc->scriptJson("POST", "/live", 403, QJsonObject{{"$error", QJsonObject{{"msg", "Sua conta ainda não pode abrir lives."}}}});
    QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !st()->starting && log("/live").size() == 2; }));
    EXPECT_EQ(banner(), "Sua conta ainda não pode abrir lives.");
    EXPECT_EQ(svc->log().size(), log("/live").size() + 2); // two posts, one publish, one end
}

TEST_F(StudioTest, ClosingTheStudioLeavesTheLiveRunning)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    Navigator::close(studio);
    ASSERT_TRUE(test::waitUntil([&] { return !studio; }));
    // Gives an unwanted end request time to show up before its absence is checked.
    settle(300);
    EXPECT_EQ(log(livePath("/end")).size(), 0);
    EXPECT_EQ(svc->control("GET", "studio/lives/" + liveId).toObject().value("status").toString(), "LIVE");
    // The live goes on, but this device has left: the room is no longer joined and messages no
    // longer count as shown inside a live.
    EXPECT_FALSE(Realtime::joined().contains(liveId));
    EXPECT_FALSE(Message::inLive());
}

TEST_F(StudioTest, AStartThatSucceedsAfterTheStudioClosedIsEnded)
{
    ASSERT_NO_FATAL_FAILURE(open());
    svc->script(QJsonObject{{"method", "POST"}, {"path", "/live"}, {"status", 200}, {"delayMs", 800},
                            {"json", QJsonObject{{"live", QJsonObject{{"id", 9188}}}, {"iceServers", QJsonArray()}}}});
    QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
    // Makes sure that the studio closes between the request and its reply, which the service holds
    // back for 800 ms.
    ASSERT_TRUE(test::waitUntil([&] { return log("/live").size() == 1; }));
    Navigator::close(studio);
    // The reply is still handled after the studio is gone. Otherwise the service would keep a live
    // that nobody is streaming.
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9188/end").size() == 1; }));
    EXPECT_EQ(bodyOf("/live/9188/end", 0).value("failed").toString(), "abrir");
    EXPECT_EQ(log("/live/9188/publish").size(), 0);
}

TEST_F(StudioTest, ARefusedJoinIsShownAndRetried)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // One refusal only, so the retry is accepted.
    svc->control("POST", "realtime/answer", QJsonObject{{"event", "live:join"}, {"answer", QJsonObject{{"ok", false}, {"msg", "Sala indisponível agora."}}}});
    QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return banner() == "Sala indisponível agora."; }, 20000));
    EXPECT_FALSE(st()->onAir());
    EXPECT_EQ(studio->view()->statusText(), "Entrando na sala da live…");
    // The retry waits on the manual clock and would not come by itself.
    clock.advance(2000);
    ASSERT_TRUE(test::waitUntil([&] { return st()->onAir(); }));
    EXPECT_TRUE(Realtime::joined().contains(*st()->liveId()));
}

TEST_F(StudioTest, GuestsButtonCountsRequestsAndItsSheetAnswersThem)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    // Sent by the service to the room, so this passes through the realtime connection and the
    // subscription and not straight into the handler.
    svc->control("POST", "room/emit", QJsonObject{{"liveId", liveId}, {"event", "live:guestRequests"},
                                                  {"payload", QJsonObject{{"liveId", liveId}, {"requests", QJsonArray{
                                                      QJsonObject{{"user", QJsonObject{{"id", 1}, {"nickname", "Ana"}}}},
                                                      QJsonObject{{"user", QJsonObject{{"id", 3}, {"nickname", "Rafa"}}}}}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return st()->guestRequests.size() == 2; }));
    // Two requests arrive in one list; the notice names the last of them.
    EXPECT_EQ(banner(), "Rafa pediu para entrar na janelinha.");
    // The sheet fetches the record itself instead of using the list the studio holds, so the same
    // two requests are scripted again.
    svc->scriptJson("GET", livePath("/guests"), 200,
                    QJsonObject{{"liveId", liveId}, {"layout", "SOLO"}, {"guests", QJsonArray()},
                                {"requests", QJsonArray{QJsonObject{{"user", QJsonObject{{"id", 1}, {"nickname", "Ana"}}}},
                                                        QJsonObject{{"user", QJsonObject{{"id", 3}, {"nickname", "Rafa"}}}}}}});
    QWidget *guests = studio->view()->control("guests");
    QTest::mouseClick(guests, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return nav()->top()->findChild<QWidget *>("GuestHostSheet") != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/guests")).size() == 1; }));
    // The log shows only that the record was asked for; the rows exist once the reply has been
    // handled.
    settle();
    EXPECT_TRUE(topTexts().contains("PEDIDOS PARA ENTRAR · 2"));
    auto *accept = nav()->top()->findChild<QPushButton *>("a1");
    ASSERT_TRUE(accept);
    accept->click();
    ASSERT_TRUE(test::waitUntil([&] { return log(livePath("/guests/1/accept")).size() == 1; }));
}

TEST_F(StudioTest, BattleButtonCancelsAOneToOneInvitation)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    svc->scriptJson("POST", "/live/battle/77/decline", 200, QJsonObject{});
    st()->invite() = QJsonObject{{"id", 77}, {"size", 2}, {"status", "INVITED"}};
    // The invitation was written straight into the field, so the view has to be told before its
    // button is used.
    st()->changed();
    EXPECT_EQ(st()->battleLabel(), "Cancelar convite");
    QTest::mouseClick(studio->view()->control("battle"), Qt::LeftButton);
    // The question's own button has the same text as the studio's battle button. Waiting for the
    // question's sentence makes sure that the click below lands on the question.
    ASSERT_TRUE(test::waitUntil([&] { return topTexts().contains("O convite de batalha deixa de valer."); }));
    ASSERT_TRUE(clickTopButton("Cancelar convite"));
    ASSERT_TRUE(test::waitUntil([&] { return !st()->invite().has_value(); }));
    EXPECT_EQ(log("/live/battle/77/decline").size(), 1);
    EXPECT_EQ(st()->battleLabel(), "Batalha ou live juntos");
}

// Screenshots of the stage modes, for a person to look at; the guests have no streams, so their tiles
// show their avatars.
TEST_F(StudioTest, ShotsOfTheStageModes)
{
    ASSERT_NO_FATAL_FAILURE(goLive());
    auto guest = [](int id, const char *name) {
        return QJsonObject{{"status", "ACTIVE"}, {"cam", true}, {"mic", id % 2 == 1}, {"tier", "full"}, {"coins", id * 10},
                           {"user", QJsonObject{{"id", id}, {"nickname", name}}}};
    };
    // The modes take the first one, two or three of these, so no entry of the table may ask for
    // more than three guests. The microphone is on for odd ids, which shows both states.
    const QJsonArray three{guest(11, "Ana Souza"), guest(12, "Rafa"), guest(13, "Lia Mendes")};
    const QJsonObject battle{{"id", 5},
                             {"status", "ACTIVE"},
                             {"host", liveId.toInt()},
                             {"members", QJsonArray{QJsonObject{{"liveId", liveId.toInt()}, {"slot", 1}, {"status", "ACCEPTED"}, {"score", 120},
                                                                {"streamer", QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}}}},
                                                    QJsonObject{{"liveId", 9002}, {"slot", 2}, {"status", "ACCEPTED"}, {"score", 80},
                                                                {"streamer", QJsonObject{{"id", 7}, {"nickname", "Lia"}}}}}}};
    st()->lines << LiveEvent::from(QJsonObject{{"id", "c1"}, {"text", "Boa noite!"}, {"user", QJsonObject{{"id", 11}, {"nickname", "Ana Souza"}}}})
                << LiveEvent::from(QJsonObject{{"id", "c2"}, {"text", "Toca aquela?"}, {"user", QJsonObject{{"id", 12}, {"nickname", "Rafa"}}}});
    st()->likes = 42;
    st()->viewers = 128;
    const struct
    {
        const char *name;
        const char *layout;
        int guests;
        bool battle, wide;
    } shots[] = {{"side-2", "SIDE", 2, false, false},     {"talk-3", "TALK", 3, false, false},
                 {"grid4-2", "GRID4", 2, false, true},    {"battle-1", "SOLO", 1, true, false},
                 {"battle-2", "SOLO", 2, true, true}};
    for (const auto &c : shots) {
        QJsonArray list;
        for (int i = 0; i < c.guests; ++i)
            list.append(three[i]);
        // Built with the parser used for real records instead of onGuests(), so changing the mode
        // adds no lines to the chat in the pictures.
        st()->guests = GuestsState::fromMap(QJsonObject{{"liveId", liveId}, {"layout", c.layout}, {"guests", list}});
        // Cleared explicitly when a mode has no battle, or the one from the mode before would stay
        // on the stage.
        st()->battle = c.battle ? std::optional<QJsonObject>(battle) : std::nullopt;
        st()->changed();
        shot(QString(c.name) + "-narrow", {420, 860});
        if (c.wide)
            shot(QString(c.name) + "-wide", {1280, 800});
    }
    st()->battle.reset();
    st()->guests.reset();
    st()->changed();
}
