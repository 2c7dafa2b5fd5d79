// The streamer's guest manager against the stand-in: layout, requests, permissions, removal, invitations,
// the one action at a time and the records of its own live only.
#include "Navigator.h"
#include "RootHost.h"
#include "component/Guests/GuestHostSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Realtime.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

class HostSheetTest : public ::testing::Test
{
protected:
    // GTEST_SKIP here leaves out the test body but TearDown still runs, so TearDown must cope with
    // a frame that was never made.
    void SetUp() override
    {
        svc = test::freshService();
        if (!svc)
            GTEST_SKIP() << "no stand-in";
        Api::securityToken = "demo-streamer-bruno";
        root = test::shownRoot(1);
    }
    void TearDown() override
    {
        // The frame goes before root, which is destroyed only with the fixture after TearDown; the
        // frame was built on root's navigator, so the reverse order could leave this pointer
        // dangling. Deleting null is harmless after a skip.
        delete frame;
        Realtime::close();
        // The token is static and would otherwise carry over into the next test.
        Api::securityToken.reset();
    }
    void seat(int userId, const char *status)
    {
        svc->control("POST", "room/seat", QJsonObject{{"liveId", "9001"}, {"userId", userId}, {"status", status}});
    }
    void open(std::optional<GuestsState> guests = std::nullopt, QString liveId = "9001", bool battle = false)
    {
        sheet = GuestHostSheet::build(battle, liveId, [this](const QJsonObject &u) { opened << u.value("id").toVariant().toString(); },
                                      {}, guests);
        // Framed as the opened sheet is: the dark world the studio's sheets live in.
        frame = new DarkWorld(sheet, root->navigator()->top());
        frame->resize(460, 1400);
        frame->show();
    }
    QAbstractButton *button(const QString &name) { return sheet->findChild<QAbstractButton *>(name); }
    QWidget *widget(const QString &name) { return sheet->findChild<QWidget *>(name); }
    QStringList texts()
    {
        QStringList out;
        // isVisibleTo(sheet) ignores whether the sheet's own ancestors are shown and drops only
        // texts hidden inside it.
        for (auto *t : sheet->findChildren<SafeText *>())
            if (t->isVisibleTo(sheet))
                out << t->text();
        return out;
    }
    QJsonArray log(const QString &path) { return svc->log(path); }
    // Wait until the log holds more than i entries before calling this, since an index past the
    // end yields no body to compare.
    QJsonObject body(const QString &path, int i = 0) { return test::loggedBody(log(path).at(i)); }
    // A logged GET shows only that the request arrived, so the event loop then runs a while to let
    // the reply reach the sheet. It watches live 9001 alone; a test on another live waits for its
    // own path.
    bool loaded() { return test::waitUntil([&] { return log("/live/9001/guests").size() >= 1; }) && settleSheet(); }
    // Returns true in every case so that it can be chained after a wait with &&.
    bool settleSheet()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        return true;
    }
    // A failed wait leaves this helper only, not the calling test, which goes on with the failure
    // recorded.
    void click(const QString &name)
    {
        QWidget *b = nullptr;
        // The widget is looked up again on each poll because a rebuild replaces the buttons and an
        // older pointer could be stale. Waiting for enabled also lets the previous action finish,
        // as the sheet locks its buttons meanwhile.
        ASSERT_TRUE(test::waitUntil([&] { return (b = widget(name)) && b->isEnabled(); })) << name.toStdString();
        if (auto *button = qobject_cast<QAbstractButton *>(b))
            button->click();
        else
            QTest::mouseClick(b, Qt::LeftButton);
    }

    StandIn *svc = nullptr;
    std::unique_ptr<RootHost> root;
    QWidget *sheet = nullptr;
    QWidget *frame = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(HostSheetTest, LayoutAcceptDeclineMediaRemoveAndInvite)
{
    seat(1, "REQUESTED");
    seat(8, "REQUESTED");
    seat(4, "ACTIVE");
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(test::waitUntil([&] { return button("a1") && button("m4"); }));

    click("layout-GRID4");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/layout").size() == 1; }));
    EXPECT_EQ(body("/live/9001/layout"), (QJsonObject{{"layout", "GRID4"}}));
    // The logged POST comes before its answer is applied, so the checked state needs a wait of its
    // own.
    ASSERT_TRUE(test::waitUntil([&] { return button("layout-GRID4") && button("layout-GRID4")->isChecked(); }));
    // A rebuilt sheet still asks for the height of all it holds.
    EXPECT_GT(frame->heightForWidth(460), 500);

    click("a1");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/1/accept").size() == 1; }));
    click("d8");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/8/decline").size() == 1; }));

    // The mic and camera buttons flip the streamer's permission.
    click("m4");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/media").size() == 1; }));
    // Guest 4 starts with the microphone allowed, so the first click sends false. The body names
    // only the permission that changes, and the id travels as a string.
    EXPECT_EQ(body("/live/9001/guests/media"), (QJsonObject{{"UserId", "4"}, {"mic", false}}));
    ASSERT_TRUE(test::waitUntil([&] { return button("m4") && button("m4")->toolTip() == I18n::t("Liberar microfone"); }));
    click("c4");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/media").size() == 2; }));
    EXPECT_EQ(body("/live/9001/guests/media", 1), (QJsonObject{{"UserId", "4"}, {"cam", false}}));

    // Viewers: those on stage are left out; an invitation posts for that viewer.
    svc->scriptJson("GET", "/live/9001/viewers", 200,
                    QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", 4}, {"nickname", "Diego"}},
                                                    QJsonObject{{"id", 6}, {"nickname", "Rafa"}, {"username", "rafa"}}}}});
    click("loadViewers");
    ASSERT_TRUE(test::waitUntil([&] { return button("inv6"); }));
    // Checked after inv6 has appeared, so the missing button means user 4 was filtered out and not
    // that the list is still loading.
    EXPECT_EQ(button("inv4"), nullptr);
    test::saveShot(*frame, "guests", "host-sheet");
    click("inv6");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/6/invite").size() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == I18n::t("Convite enviado para {0}.", {"Rafa"}); }));
    EXPECT_TRUE(button("inv6")); // stays listed

    // Removal goes at once, without a confirmation.
    const int depth = root->navigator()->depth();
    click("r4");
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/4/remove").size() == 1; }));
    // A confirmation opened as a page would have raised the navigator's depth.
    EXPECT_EQ(root->navigator()->depth(), depth);
    ASSERT_TRUE(test::waitUntil([&] { return !button("m4"); }));
}

TEST_F(HostSheetTest, OneActionAtATimeAndRequestsChangeOnlyWithTheirEvent)
{
    svc->control("POST", "realtime/token", QJsonObject{{"token", "demo-streamer-bruno"}, {"user", QJsonObject{{"id", 2}}}});
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    seat(1, "REQUESTED");
    seat(4, "ACTIVE");
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(test::waitUntil([&] { return button("a1"); }));
    // The scripted answer carries a layout and guests but no requests, which lets the test tell
    // the answer's effect from that of the requests event.
    svc->scriptJson("POST", "/live/9001/guests/1/accept", 200,
                    QJsonObject{{"liveId", "9001"}, {"layout", "SOLO"}, {"guests", QJsonArray{}}}, 600);
    click("a1");
    ASSERT_TRUE(test::waitUntil([&] { return button("a1") && !button("a1")->isEnabled(); }));
    // The list mixes layout, request and guest buttons, showing that one pending action locks more
    // than its own row.
    for (const char *name : {"layout-SOLO", "layout-TALK", "d1", "m4", "c4", "r4"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(button(name), nullptr);
        EXPECT_FALSE(button(name)->isEnabled());
    }
    ASSERT_NE(widget("loadViewers"), nullptr);
    EXPECT_TRUE(widget("loadViewers")->isEnabled());
    EXPECT_EQ(widget("inviteSpinner"), nullptr);
    // The button being enabled again marks the end of the action; only then does its presence say
    // anything about the request list.
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9001/guests/1/accept").size() == 1 && button("a1") && button("a1")->isEnabled(); }));
    // Still listed: the request list moves only with "live:guestRequests".
    EXPECT_NE(button("a1"), nullptr);

    // Another live's records change nothing; the own live's requests event empties the list.
    svc->control("POST", "realtime/emit", QJsonObject{{"event", "live:guests"},
                                                      {"args", QJsonArray{QJsonObject{{"liveId", "9002"}, {"layout", "TALK"}}}}});
    svc->control("POST", "realtime/emit", QJsonObject{{"event", "live:guestRequests"},
                                                      {"args", QJsonArray{QJsonObject{{"liveId", "9002"}, {"requests", QJsonArray{}}}}}});
    svc->control("POST", "realtime/emit", QJsonObject{{"event", "live:guestRequests"},
                                                      {"args", QJsonArray{QJsonObject{{"liveId", "9001"}, {"requests", QJsonArray{}}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return !button("a1"); }));
    // The own live's event was emitted last, so by the time its effect shows, the TALK layout of
    // live 9002 has had its chance to be wrongly applied.
    EXPECT_FALSE(button("layout-TALK")->isChecked());
    EXPECT_TRUE(texts().contains(I18n::t("Ninguém pediu para entrar agora.")));
}

TEST_F(HostSheetTest, RowsOffScreenCountsAndTalk)
{
    QJsonArray five;
    for (int i = 0; i < 5; ++i)
        five.append(QJsonObject{{"user", QJsonObject{{"id", 50 + i}, {"nickname", QString("G%1").arg(i)}}},
                                {"status", "ACTIVE"}, {"cam", true}, {"tier", "small"}});
    // A live the stand-in does not know: the GET fails and the record passed stays.
    open(GuestsState(QJsonObject{{"liveId", "7777"}, {"layout", "GRID4"}, {"guests", five}, {"max", 0}}), "7777");
    // Waiting for the GET and then settling gives the failed reply time to arrive, so the checks
    // below prove that the passed record survived it.
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/7777/guests").size() == 1; }));
    settleSheet();
    // The sheet asks for the height of all it holds (the navigator limits it and the rest scrolls).
    EXPECT_GT(frame->heightForWidth(420), 500);
    EXPECT_GT(frame->sizeHint().height(), 500);
    const QString off = I18n::t("Fora da tela: aguardando vaga");
    // Five active guests in GRID4 with two waiting leaves three on screen.
    EXPECT_EQ(texts().count(off), 2);
    // With max 0 the heading gives the bare count, "5"; the talk below has max 4 and reads "2/4".
    EXPECT_TRUE(texts().contains(I18n::t("Nas janelinhas").toUpper() + " · 5"));
    delete frame;
    // Cleared so that TearDown can't delete the same frame twice if the test ends before open sets
    // a new one.
    frame = nullptr;

    // Guest 50 is active and guest 60 only accepted; both count towards the 2 of "2/4", and the
    // accepted one shows the camera-starting text.
    QJsonArray two{five[0], QJsonObject{{"user", QJsonObject{{"id", 60}, {"nickname", "Novo"}}}, {"status", "ACCEPTED"}}};
    open(GuestsState(QJsonObject{{"liveId", "7777"}, {"layout", "TALK"}, {"guests", two}, {"max", 4}}), "7777", true);
    settleSheet();
    EXPECT_TRUE(texts().contains(I18n::t("Na conversa").toUpper() + " · 2/4"));
    EXPECT_TRUE(texts().contains(I18n::t("Ligando a câmera...")));
    EXPECT_TRUE(texts().contains(I18n::t("Durante a batalha, seus convidados aparecem do seu lado da tela.")));
    EXPECT_EQ(button("c50"), nullptr); // no camera in a talk
    // Guest 50 has "cam" true and its microphone button exists, so the missing c50 comes from the
    // layout and not from a missing row.
    EXPECT_NE(button("m50"), nullptr);
    test::saveShot(*frame, "guests", "host-sheet-talk");
}
