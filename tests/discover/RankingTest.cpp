// The rankings against the stand-in: the first view, tabs and chips (re-taps reload), the spinner of every
// load, a slow reply of an earlier choice dropped, rank rows, the own position bar, empty and error states.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LivePage.h"
#include "activity/ranking/RankingPage.h"
#include "activity/userProfile/UserProfile.h"
#include "component/Level/LevelBadge.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// Signs in Ana and shows a root window with an empty request log, so asked() lists just the
// ranking loads a test caused. The token, the user and the cover count are global and are cleared
// when it ends.
struct RankHost
{
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);

    explicit RankHost(QSize size = {480, 800})
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        root->resize(size);
        if (si)
            si->clearLog();
    }
    ~RankHost()
    {
        root.reset();
        Api::securityToken.reset();
        Session::instance().user.reset();
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    RankingPage *page(bool embedded = false)
    {
        auto *p = new RankingPage(embedded);
        root->navigator()->push(p);
        return p;
    }
    // Done means a reply or an error. This works right after a click only because a new load first
    // drops the earlier reply; otherwise it would return at once on the old one.
    static bool settled(RankingPage *p)
    {
        return test::waitUntil([p] { return p->reply() || p->error(); }, 5000);
    }
    // One query per load, in order of arrival, so the size counts the loads and last() is the
    // newest choice.
    QList<QJsonObject> asked() const
    {
        QList<QJsonObject> out;
        for (const QJsonValue &e : si->log("/ranking"))
            out.append(e["query"].toObject());
        return out;
    }
};

QJsonObject rankQuery(const char *type, const char *period) { return QJsonObject{{"type", type}, {"period", period}}; }

// Searches the whole widget tree below the given widget by object name; null if nothing there has
// both that name and that type.
template<class W>
W *rankNamed(QWidget *in, const char *name)
{
    return in->findChild<W *>(QString::fromLatin1(name));
}

} // namespace

// Each step clicks one control and names the type and period expected afterwards: a tab must keep
// the period, a chip must keep the type. Tapping what is already selected must still load.
TEST(Ranking, StartsOnStreamersOfTheDayTabsKeepThePeriodAndReTapsReload)
{
    RankHost h;
    ASSERT_TRUE(h.si);
    RankingPage *p = h.page();
    ASSERT_TRUE(RankHost::settled(p));
    ASSERT_EQ(h.asked(), QList<QJsonObject>{rankQuery("streamers", "day")});
    EXPECT_EQ(p->rows().size(), 3);
    test::saveShot(*h.root, "discover", "ranking-streamers-day");

    const struct
    {
        const char *control;
        const char *type, *period;
    } steps[] = {
        {"rankGifters", "gifters", "day"},   {"rankWeek", "gifters", "week"},   {"rankStreamers", "streamers", "week"},
        {"rankStreamers", "streamers", "week"}, // the selected tab again: a reload
        {"rankWeek", "streamers", "week"},      // the selected chip again
        {"rankDay", "streamers", "day"},
    };
    // Starts at 1 for the load on opening. Each click must add just one, so a missing or a double
    // load fails at its own step.
    int n = 1;
    for (const auto &s : steps) {
        QTest::mouseClick(rankNamed<QWidget>(p, s.control), Qt::LeftButton);
        ASSERT_TRUE(RankHost::settled(p));
        ++n;
        ASSERT_EQ(h.asked().size(), n) << s.control;
        EXPECT_EQ(h.asked().last(), rankQuery(s.type, s.period)) << s.control;
        EXPECT_EQ(p->type(), s.type);
        EXPECT_EQ(p->period(), s.period);
    }
    QTest::mouseClick(rankNamed<QWidget>(p, "rankGifters"), Qt::LeftButton);
    ASSERT_TRUE(RankHost::settled(p));
    EXPECT_EQ(rankNamed<RankTab>(p, "rankGifters")->selected(), true);
    EXPECT_EQ(rankNamed<RankTab>(p, "rankStreamers")->selected(), false);
    EXPECT_TRUE(p->ownBarShown()); // Ana leads the day's gifters of the seed
    EXPECT_EQ(p->ownBarText(), "Sua posição: #1 · 5.200 moedas");
    test::saveShot(*h.root, "discover", "ranking-gifters-own-bar");
}

TEST(Ranking, EveryLoadShowsTheSpinnerAndAnEarlierChoicesSlowReplyIsDropped)
{
    RankHost h;
    ASSERT_TRUE(h.si);
    RankingPage *p = h.page();
    ASSERT_TRUE(RankHost::settled(p));
    ASSERT_TRUE(p->ownBarShown() == false);

    const QJsonObject slow{{"rows", QJsonArray{QJsonObject{{"position", 1}, {"user", QJsonObject{{"nickname", "Lenta"}}}, {"coins", 1}}}}};
    // Meant for the next ranking request only; the one after it is answered from the seed, which
    // is how the two replies come to change their order.
    h.si->scriptJson("GET", "/ranking", 200, slow, 600);
    p->choose(QStringLiteral("streamers"), QStringLiteral("week"));
    QTest::qWait(30);
    // Looked at after 30 ms, long before the 600 ms reply: the old rows must already be gone and
    // the spinner up.
    EXPECT_FALSE(p->reply());
    EXPECT_TRUE(p->rows().isEmpty());
    EXPECT_TRUE(p->findChild<ToolSpinner *>()->isVisible());
    // nullopt leaves the period as it is, so this asks for the gifters of the week, as the last
    // check confirms.
    p->choose(QStringLiteral("gifters"), std::nullopt); // answered at once by the seed
    ASSERT_TRUE(RankHost::settled(p));
    // 800 ms is longer than the delay, so the slow reply has had time to come in and would have
    // replaced the rows if it were not dropped.
    QTest::qWait(800);
    ASSERT_TRUE(p->reply());
    const QList<RankRow *> rows = p->rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(Json::str(Json::map(rows[0]->row(), u"user"), u"nickname"), "Ana Souza");
    EXPECT_EQ(p->type(), "gifters");
    EXPECT_EQ(p->period(), "week");
}

// Eight rows mix right and wrong kinds of position, live and level, shown once as streamers and
// once as gifters. Trophies, rank texts and rings must come out the same in both; the level badge
// is for gifters only.
TEST(Ranking, RankRowsTrophiesRingsLevelsAndWhereTheyLead)
{
    RankHost h;
    ASSERT_TRUE(h.si);
    QJsonArray rows;
    const struct
    {
        QJsonValue position;
        QJsonValue liveId;
        int level;
    } cases[] = {{1, QJsonValue(), 50}, {2, "9001", 12}, {3, 9002, 0}, {4, QJsonValue(QJsonValue::Null), 45},
                 {QJsonValue(), QJsonValue(), 3}, {0, QJsonValue(), 1}, {"7", QJsonValue(), 2}};
    for (const auto &c : cases) {
        QJsonObject row{{"user", QJsonObject{{"nickname", "Membro"}, {"username", "bruno"}, {"level", c.level}}},
                        {"coins", 12345}};
        if (!c.position.isUndefined())
            row.insert("position", c.position);
        if (!c.liveId.isUndefined())
            row.insert("liveId", c.liveId);
        rows.append(row);
    }
    rows.append(QJsonObject{{"position", 8}, {"user", "ninguém"}, {"coins", "muitas"}}); // wrong kinds
    for (const char *type : {"streamers", "gifters"}) {
        h.si->scriptJson("GET", "/ranking", 200, QJsonObject{{"rows", rows}, {"me", "primeiro"}});
        // A page opens on streamers, so the gifters round takes two scripted replies: the first
        // for the opening load, the second for choose().
        if (QString(type) == "gifters")
            h.si->scriptJson("GET", "/ranking", 200, QJsonObject{{"rows", rows}, {"me", "primeiro"}});
        RankingPage *p = h.page(true);
        if (QString(type) == "gifters") {
            // The opening load has to be finished first, so that each scripted reply meets the
            // request it is meant for.
            ASSERT_TRUE(RankHost::settled(p));
            p->choose(QStringLiteral("gifters"), std::nullopt);
        }
        ASSERT_TRUE(test::waitUntil([&] { return p->reply() && p->type() == type && p->rows().size() == 8; }, 5000));
        const QList<RankRow *> r = p->rows();
        EXPECT_EQ(r[0]->trophy(), RankRow::gold);
        EXPECT_EQ(r[1]->trophy(), RankRow::silver);
        EXPECT_EQ(r[2]->trophy(), RankRow::bronze);
        EXPECT_EQ(r[3]->trophy(), std::nullopt);
        // Position 4 is written out as text, while null, 0 and a "7" sent as a string leave the
        // rank empty.
        EXPECT_EQ(r[3]->rankText(), "4");
        EXPECT_EQ(r[4]->rankText(), "");
        EXPECT_EQ(r[5]->rankText(), "");
        EXPECT_EQ(r[6]->rankText(), "");
        EXPECT_EQ(r[7]->coinsText(), "0");
        const bool gifters = QString(type) == "gifters";
        // By row: false for level 0 and for the last row, whose user is no map.
        const bool level[] = {true, true, false, true, true, true, true, false};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(r[i]->levelShown(), gifters && level[i]) << type << i;
            EXPECT_EQ(bool(r[i]->findChild<LevelBadge *>()), gifters && level[i]) << type << i;
        }
        // Live rows: the gradient ring and "AO VIVO"; the others the level avatar (framed from 45).
        for (int i : {1, 2}) {
            // Row 1 has its liveId as text and row 2 as a number, and both count; the null in row
            // 3 does not make a live.
            EXPECT_TRUE(r[i]->ringed());
            EXPECT_TRUE(r[i]->findChild<LiveBadge *>());
            EXPECT_FALSE(r[i]->findChild<LevelAvatar *>());
        }
        EXPECT_TRUE(r[0]->findChild<LevelAvatar *>()->framed());
        EXPECT_TRUE(r[3]->findChild<LevelAvatar *>()->framed());
        EXPECT_FALSE(r[4]->findChild<LevelAvatar *>()->framed());
        EXPECT_FALSE(p->ownBarShown()); // "me" that is no map
        test::saveShot(*h.root, "discover", QStringLiteral("ranking-rows-%1").arg(type));
        h.root->navigator()->pop();
    }

    // A live row opens the live (its page loads the record); another opens the profile.
    h.si->scriptJson("GET", "/ranking", 200, QJsonObject{{"rows", rows}});
    RankingPage *p = h.page();
    ASSERT_TRUE(test::waitUntil([&] { return p->rows().size() == 8; }, 5000));
    QTest::mouseClick(p->rows()[1]->findChild<Panel *>(), Qt::LeftButton);
    // qobject_cast gives null if another kind of page is on top, so the ASSERT also proves which
    // page was opened.
    auto *live = qobject_cast<LivePage *>(h.root->navigator()->top());
    ASSERT_TRUE(live);
    EXPECT_EQ(live->liveId(), "9001");
    // Back to the ranking, since the next click needs it as the top page.
    h.root->navigator()->pop();
    QTest::mouseClick(p->rows()[0]->findChild<Panel *>(), Qt::LeftButton);
    auto *profile = qobject_cast<UserProfile *>(h.root->navigator()->top());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->username(), "bruno");
}

// One page is led through its states: empty day, empty week with an own position, error, dropped
// connection and, by the retry button, back to rows.
TEST(Ranking, EmptyTextsPerPeriodErrorsWithRetryAndTheTwoHeaders)
{
    RankHost h;
    ASSERT_TRUE(h.si);
    h.si->scriptJson("GET", "/ranking", 200, QJsonObject{});
    RankingPage *p = h.page(true);
    ASSERT_TRUE(RankHost::settled(p));
    // Gives an empty list while there is no rankEmpty widget, so its size can also be used to wait
    // for the empty state.
    const auto emptyText = [p] {
        QStringList texts;
        if (QWidget *e = p->findChild<QWidget *>("rankEmpty"))
            for (SafeText *s : e->findChildren<SafeText *>())
                texts.append(s->text());
        return texts;
    };
    EXPECT_EQ(emptyText(), (QStringList{"Ninguém no ranking ainda", "O ranking de hoje começa com o primeiro presente."}));
    test::saveShot(*h.root, "discover", "ranking-empty-embedded");
    // The own position does not depend on the rows: an empty list with a "me" map still fills the
    // bar, with 1200 coins written as 1.200.
    h.si->scriptJson("GET", "/ranking", 200, QJsonObject{{"rows", QJsonArray{}}, {"me", QJsonObject{{"position", 3}, {"coins", 1200}}}});
    QTest::mouseClick(p->findChild<QWidget *>("rankWeek"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return p->reply() && emptyText().size() == 2; }, 5000));
    EXPECT_EQ(emptyText().last(), "O ranking da semana começa com o primeiro presente.");
    EXPECT_EQ(p->ownBarText(), "Sua posição: #3 · 1.200 moedas");
    EXPECT_FALSE(p->findChild<QWidget *>("back"));

    // The service's message, then no reply at all: the error state, whose button loads again.
    h.si->scriptJson("GET", "/ranking", 503, QJsonObject{{"$error", QJsonObject{{"msg", "Ranking em manutenção"}}}});
    // Two nullopt values keep type and period, so this is a plain reload.
    p->choose(std::nullopt, std::nullopt);
    ASSERT_TRUE(RankHost::settled(p));
    EXPECT_EQ(p->error(), "Ranking em manutenção");
    // The bar came from the earlier reply and must go with it when a load fails.
    EXPECT_FALSE(p->ownBarShown());
    EXPECT_TRUE(p->findChild<QWidget *>("rankError")->isVisible());
    test::saveShot(*h.root, "discover", "ranking-error");
    h.si->scriptDrop("GET", "/ranking");
    QTest::mouseClick(p->findChild<QWidget *>("rankRetry"), Qt::LeftButton);
    // Waits for a text other than the first message, so a leftover of the earlier error cannot
    // pass for the new one.
    ASSERT_TRUE(test::waitUntil([&] { return p->error() && p->error() != "Ranking em manutenção"; }, 5000));
    EXPECT_EQ(p->error(), "Sem conexão com o Zomly. Confira sua internet e tente de novo.");
    QTest::mouseClick(p->findChild<QWidget *>("rankRetry"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return p->reply().has_value(); }, 5000));
    EXPECT_FALSE(p->rows().isEmpty());
    // The retry asked for the same choice as before the errors: streamers, and the week picked by
    // the chip.
    EXPECT_EQ(h.asked().last(), rankQuery("streamers", "week"));

    // From the live room: a page with its title bar and a way back.
    RankingPage *own = h.page(false);
    ASSERT_TRUE(RankHost::settled(own));
    EXPECT_TRUE(own->findChild<QWidget *>("back"));
    test::saveShot(*h.root, "discover", "ranking-page");
}
