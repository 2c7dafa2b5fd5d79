// The statistics pages against the stand-in: the loads and their periods, the silent refresh and its overlaps,
// what each reply draws (missing parts, junk), the panel keys behind the tiles, lives entered from the overview,
// and the service's own refusal of outsiders.
#include "activity/dashboard/Charts.h"
#include "activity/dashboard/Dashboard.h"
#include "activity/dashboard/Overview.h"
#include "activity/live/LivePage.h"
#include "activity/panel/PanelShell.h"
#include "activity/panel/Panels.h"
#include "component/SafeText.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "util/Api.h"
#include "util/I18n.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "panel/PanelSupport.h"

using paneltest::Host;

namespace {

// Money as the formatter writes it: a no-break space after the sign.
QString brl(const char *s) { return QString::fromUtf8(s).replace(QStringLiteral("R$ "), QStringLiteral("R$\u00A0")); }

// Gives a logged request's query as one flat object, so a test can compare it with a single
// expected object. An entry that already holds its query as an object is returned as it stands.
// Otherwise the query is parsed out of the entry's url, percent-decoded, with every value as text;
// a key that occurs twice keeps its last value.
QJsonObject queryOf(const QJsonValue &entry)
{
    const QJsonValue q = entry["query"];
    if (q.isObject())
        return q.toObject();
    QJsonObject out;
    for (const auto &item : QUrlQuery(QUrl(entry["url"].toString()).query()).queryItems(QUrl::FullyDecoded))
        out.insert(item.first, item.second);
    return out;
}

// The texts shown inside w: its texts' and its lines' (which draw their own).
QStringList textsIn(const QWidget *w)
{
    // A null w gives an empty list, so the result of a findChild that found nothing can be passed
    // straight in: a later contains() is then false instead of a crash.
    QStringList out;
    if (!w)
        return out;
    for (auto *t : w->findChildren<SafeText *>())
        out << t->text();
    for (auto *l : w->findChildren<StatsLine *>())
        out << l->shownName() << l->secondLine() << l->params().value << l->params().secondValue;
    return out;
}

// The overview fed replies directly, as a refresh applies them.
class FedOverview : public Overview
{
public:
    using PeriodPage::accept;
};

// Finds a tile at any depth by its object name, "tile:" plus the Portuguese label. The name does
// not follow the language: after a switch to English the live tile is still found under "Ao vivo
// agora" while its text reads "Live now". Returns null when the page has no such tile, which the
// tests use to check for absence.
QWidget *tile(QWidget *page, const QString &label) { return page->findChild<QWidget *>("tile:" + label); }

template<class Page>
Page *shown(Host &h, Page *page)
{
    h.nav()->push(page);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // Page * cannot do. On a timeout the test is marked failed but the page is still handed back.
    EXPECT_TRUE(test::waitUntil([&] { return page->reply().has_value(); })) << "first reply";
    return page;
}

// The smallest overview reply with its usual parts, all at zero except agencyCentavos. That figure
// stays even without money, so a test can tell whether a page hides the earnings because the money
// part is absent. With money, the agency flag picks a balance in place of the platform's sold
// amount.
QJsonObject overviewReply(bool withMoney, bool agency = false)
{
    QJsonObject r{{"now", QJsonObject{{"lives", 0}, {"battles", 0}, {"viewers", 0}, {"rows", QJsonArray()}}},
                  {"gifts", QJsonObject{{"count", 0}, {"coins", 0}, {"gifters", 0}, {"agencyCentavos", 900}}},
                  {"movement", QJsonObject{{"lives", 0}}},
                  {"top", QJsonObject{{"streamers", QJsonArray()}, {"gifters", QJsonArray()}, {"gifts", QJsonArray()}}}};
    // Without money the key is left out altogether, not set to null or zero: its presence is what
    // decides which tiles a page draws.
    if (withMoney)
        r.insert("money", agency ? QJsonObject{{"balanceCentavos", 5}} : QJsonObject{{"soldCentavos", 5}});
    return r;
}

} // namespace

TEST(Overview, LoadsRefreshesAndDropsStalePeriods)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    s->clearLog();
    // The clock is fixed before the page is made, because the first load already works out its
    // period from it. Every date expected below counts back from 17 December 2026.
    PeriodPage::clock = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 0)); };
    auto *page = shown(h, new Overview);
    QJsonArray calls = paneltest::requests(s, "GET", "/dashboard/overview");
    ASSERT_EQ(calls.size(), 1);
    // Both ends count: 11 to 17 December is seven days, so "from" is today minus six.
    EXPECT_EQ(queryOf(calls[0]), QJsonObject({{"from", "2026-12-11"}, {"to", "2026-12-17"}}));
    EXPECT_EQ(page->days(), 7);
    EXPECT_TRUE(page->timer()->isActive());
    EXPECT_EQ(page->timer()->interval(), 30000);
    ASSERT_EQ(page->chips().size(), 4);
    EXPECT_TRUE(page->chips().at(1)->isChecked());
    EXPECT_TRUE(tile(page, "Moedas vendidas")) << "an administrator sees the money";

    // A tick reloads silently; a failing one keeps the figures and shows nothing.
    s->clearLog();
    page->tick();
    ASSERT_TRUE(test::waitUntil([&] { return !page->waiting(); }));
    EXPECT_EQ(paneltest::requests(s, "GET", "/dashboard/overview").size(), 1);
    // A copy of the reply, not a reference into the page, so the comparison after the failed
    // refresh is with the figures as they were before it.
    const QJsonObject before = *page->reply();
    s->scriptJson("GET", "/dashboard/overview", 500, QJsonObject{{"$error", QJsonObject{{"msg", "caiu"}}}});
    page->tick();
    ASSERT_TRUE(test::waitUntil([&] { return !page->waiting(); }));
    EXPECT_EQ(*page->reply(), before);
    EXPECT_EQ(test::noticeText(*h.root), "") << "a failed refresh tells nothing";

    // A tick while a reply still waits asks nothing more.
    s->clearLog();
    // The 600 ms delay keeps the first tick's request open while the second tick comes, which must
    // then be skipped.
    s->scriptJson("GET", "/dashboard/overview", 200, overviewReply(false), 600);
    page->tick();
    page->tick();
    ASSERT_TRUE(test::waitUntil([&] { return !page->waiting(); }));
    EXPECT_EQ(paneltest::requests(s, "GET", "/dashboard/overview").size(), 1);

    // The chips: 30 days, then "Hoje" answered late while 90 days answers first: the late one is dropped.
    s->clearLog();
    paneltest::click(page->chips().at(2));
    ASSERT_TRUE(test::waitUntil([&] { return !page->waiting(); }));
    calls = paneltest::requests(s, "GET", "/dashboard/overview");
    ASSERT_EQ(calls.size(), 1);
    // Thirty days with both ends counted: 13 in November (18 to 30) and 17 in December.
    EXPECT_EQ(queryOf(calls[0]), QJsonObject({{"from", "2026-11-18"}, {"to", "2026-12-17"}}));
    // The script answers one request, the one from choose(1), after 800 ms and without money. The
    // request from choose(90) gets the seed's reply, which has money, so that key tells which of
    // the two replies the page ended up with.
    s->scriptJson("GET", "/dashboard/overview", 200, overviewReply(false), 800);
    page->choose(1);
    page->choose(90);
    ASSERT_TRUE(test::waitUntil([&] { return !page->waiting(); }));
    EXPECT_EQ(page->days(), 90);
    EXPECT_TRUE(page->reply()->contains("money")) << "the stale reply of \"Hoje\" replaced the 90 days";
    EXPECT_TRUE(page->chips().at(3)->isChecked());
    // The selected chip again reloads the same period.
    s->clearLog();
    paneltest::click(page->chips().at(3));
    // Waits for the logged request as well as for the reply, since the next line reads the first
    // entry of the log and needs one to be there.
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/dashboard/overview").isEmpty() && !page->waiting(); }));
    // Ninety days with both ends counted: 12 in September (19 to 30), 31 in October, 30 in
    // November and 17 in December.
    EXPECT_EQ(queryOf(paneltest::requests(s, "GET", "/dashboard/overview")[0])["from"].toString(), "2026-09-19");
    // The clock is static and outlives this test; left set, it would hold the date of later pages
    // in the same process at 17 December.
    PeriodPage::clock = nullptr;
}

TEST(Overview, MoneyPartsOnlyWhenTheReplyHasThem)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    // Tiles that belong to the platform's money part. They are checked by name one by one, so a
    // failure prints the label that was drawn.
    const QStringList platformMoney{"Moedas vendidas", "Parte da plataforma", "Saques aguardando", "Denúncias abertas"};
    s->scriptJson("GET", "/dashboard/overview", 200, overviewReply(false));
    auto *plain = shown(h, new Overview);
    for (const QString &label : platformMoney)
        EXPECT_FALSE(tile(plain, label)) << label.toStdString();
    EXPECT_FALSE(plain->findChild<QWidget *>("card:A pagar (saldos em aberto)"));
    EXPECT_FALSE(plain->findChild<QWidget *>("card:Parte da plataforma por dia")) << "no series, no chart";
    EXPECT_TRUE(tile(plain, "Ao vivo agora"));
    EXPECT_TRUE(tile(plain, "Vídeos postados"));
    // With no rows the live card still stands and says that nobody is live, but the hint about
    // entering invisibly goes, as there is no line to tap.
    const QStringList live = textsIn(plain->findChild<QWidget *>("card:Ao vivo agora"));
    EXPECT_TRUE(live.contains("Ninguém ao vivo agora."));
    EXPECT_FALSE(live.contains("Toque para entrar invisível"));

    s->scriptJson("GET", "/dashboard/agency/501/overview", 200, overviewReply(false, true));
    auto *agency = shown(h, new Overview("501"));
    // The reply does carry agencyCentavos 900 under gifts, yet without a money part the earnings
    // tile must not appear: the figure alone does not bring it in.
    EXPECT_FALSE(tile(agency, "Ganhos da agência"));
    EXPECT_FALSE(tile(agency, "Disponível para saque"));
    EXPECT_TRUE(tile(agency, "Convites esperando"));
    EXPECT_FALSE(tile(agency, "Vídeos postados"));
    s->scriptJson("GET", "/dashboard/agency/501/overview", 200, overviewReply(true, true));
    auto *paid = shown(h, new Overview("501"));
    // The amount comes from gifts.agencyCentavos, 900 centavos or R$ 9,00, and not from the money
    // part, whose balance is only 5. The money part just lets the tile be drawn.
    EXPECT_TRUE(textsIn(tile(paid, "Ganhos da agência")).contains(brl("R$ 9,00")));
    EXPECT_TRUE(tile(paid, "Disponível para saque"));
    EXPECT_FALSE(tile(paid, "Moedas vendidas"));
}

TEST(Overview, LinesFromTheSeedAndJunkNeverCrashes)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *page = shown(h, new Overview);
    // Three lives on air in the seed, entered invisibly by an administrator.
    auto *liveCard = page->findChild<QWidget *>("card:Ao vivo agora");
    ASSERT_TRUE(liveCard);
    EXPECT_EQ(liveCard->findChildren<StatsLine *>().size(), 3);
    EXPECT_TRUE(textsIn(liveCard).contains("Toque para entrar invisível"));
    EXPECT_EQ(liveCard->findChildren<StatsLine *>().first()->actionButton()->toolTip(), "Entrar invisível");
    EXPECT_TRUE(page->findChild<QWidget *>("card:Parte da plataforma por dia"));

    // Agency overview: a top streamer without agency shows his gifts; on the platform "Sem agência".
    const QJsonObject rafa{{"user", QJsonObject{{"nickname", "Rafa"}, {"username", "rafa"}}}, {"gifts", 4}, {"coins", 10}};
    const QJsonObject top{{"streamers", QJsonArray{rafa}}};
    QJsonObject reply = overviewReply(false);
    // The same entry feeds both overviews, so the difference in its second line, gifts on one and
    // "Sem agência" on the other, comes from the kind of page alone.
    reply["top"] = top;
    s->scriptJson("GET", "/dashboard/agency/501/overview", 200, reply);
    auto *agency = shown(h, new Overview("501"));
    auto *line = agency->findChild<QWidget *>("card:Streamers mais presenteados")->findChild<StatsLine *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->secondLine(), "@rafa · 4 presentes");
    EXPECT_EQ(line->actionButton(), nullptr) << "not live: no button";
    s->scriptJson("GET", "/dashboard/overview", 200, reply);
    auto *plat = shown(h, new Overview);
    EXPECT_EQ(plat->findChild<QWidget *>("card:Streamers mais presenteados")->findChild<StatsLine *>()->secondLine(),
              "@rafa · Sem agência");

    // Objects where lists belong, lists where objects belong, huge amounts, a series that is a map.
    QJsonObject junk{{"now", QJsonArray{1, 2}},
                     {"money", QJsonObject{{"soldCentavos", 1e300}, {"withdrawalsPending", "x"}, {"liabilities", 3}}},
                     {"gifts", "muitos"},
                     {"top", QJsonObject{{"streamers", QJsonObject{{"a", 1}}}, {"gifts", QJsonArray{"?", QJsonValue()}},
                                         {"agencies", QJsonArray{QJsonObject{{"agency", 5}}}}}},
                     {"series", QJsonObject{{"day", "x"}}}};
    // 1e300 centavos lies far past a 64-bit integer (about 9.2e18), where a plain C++ conversion
    // is undefined. The tile for that amount must still be built.
    s->scriptJson("GET", "/dashboard/overview", 200, junk);
    auto *bad = shown(h, new Overview);
    EXPECT_TRUE(tile(bad, "Moedas vendidas"));
    // An entry whose agency is a number and not an object is kept and drawn as a deleted agency;
    // the line is not dropped.
    EXPECT_TRUE(textsIn(bad->findChild<QWidget *>("card:Agências mais presenteadas")).contains("Agência excluída"));
    // The whole body is a list here. shown() waits for reply() to hold a value, so such a body
    // must still count as a reply, and the page must draw its usual tiles from nothing.
    s->scriptJson("GET", "/dashboard/overview", 200, QJsonArray{1});
    auto *notMap = shown(h, new Overview);
    EXPECT_TRUE(tile(notMap, "Ao vivo agora"));
}

TEST(Overview, RefreshesChangeWhatIsShownInPlace)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *page = shown(h, new FedOverview);
    // From here on only accept() feeds the page. A tick of its own would fetch the seed and draw
    // it over the replies made below.
    page->timer()->stop();
    // Builds forty lives with ids from first upward, each with viewers + id watching. Moving first
    // by one ends one live and starts another, and changing viewers moves every figure. Forty
    // lines also make the page taller than the 860-pixel window, which the scroll check needs.
    auto replyWith = [](int first, int viewers, bool money) {
        QJsonArray rows;
        for (int id = first; id < first + 40; ++id)
            rows.append(QJsonObject{{"id", id}, {"viewers", viewers + id},
                                    {"streamer", QJsonObject{{"nickname", QStringLiteral("Live %1").arg(id)},
                                                             {"username", QStringLiteral("l%1").arg(id)}}}});
        QJsonObject r = overviewReply(money);
        r["now"] = QJsonObject{{"lives", 40}, {"rows", rows}};
        return r;
    };
    // Brings the widget tree up to date after a reply. processEvents() runs the queued work but
    // does not by itself deliver deleteLater() requests, so these are sent explicitly; otherwise
    // widgets already given up would still be found by findChild and counted.
    auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Passing page->days() presents the reply as one for the period now chosen, unlike the stale
    // replies a change of chips leaves behind.
    page->accept(replyWith(100, 0, true), page->days());
    settle();
    auto *card = page->findChild<StatsCard *>("card:Ao vivo agora");
    ASSERT_TRUE(card);
    // The pointers themselves are kept, for lives 100 to 139, to check afterwards that lines were
    // kept and not rebuilt with the same text.
    const QList<StatsLine *> before = card->lines();
    ASSERT_EQ(before.size(), 40);
    QWidget *sold = tile(page, "Moedas vendidas");
    ASSERT_TRUE(sold);
    QScrollBar *bar = page->scroll()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    // A place above zero is needed for the check to mean anything: at the very top, a refresh that
    // threw the page back to the start would look the same as one that kept the place.
    ASSERT_GT(place, 0);

    // The first live ended, another started, every figure moved: the same widgets show it where they were.
    page->accept(replyWith(101, 7, true), page->days());
    settle();
    EXPECT_EQ(bar->value(), place) << "a refresh keeps the place in the page";
    EXPECT_EQ(tile(page, "Moedas vendidas"), sold);
    const QList<StatsLine *> after = card->lines();
    ASSERT_EQ(after.size(), 40);
    EXPECT_EQ(after.first(), before[1]) << "the line of live 101 is kept";
    // Live 101 now has 7 + 101 = 108 viewers; the first reply gave it 101. So the kept line also
    // took the new figure.
    EXPECT_EQ(after.first()->params().value, "108");
    // A line's key is its live's id as text. Forty ids from 101 end at 140, the live that has just
    // started.
    EXPECT_EQ(after.last()->key(), "140");
    EXPECT_EQ(after.last()->shownName(), "Live 140");
    EXPECT_EQ(after.last()->secondLine(), "@l140");
    // Counted after the second reply and compared after the third, which again ends one live and
    // starts another. A line or label left behind at each refresh would raise the total.
    const qsizetype widgets = page->findChildren<QWidget *>().size();
    page->accept(replyWith(102, 9, true), page->days());
    settle();
    EXPECT_EQ(page->findChildren<QWidget *>().size(), widgets) << "refreshes build nothing new";

    // Without money the money tiles and the balances card go; the rest stays.
    page->accept(replyWith(102, 9, false), page->days());
    settle();
    EXPECT_FALSE(tile(page, "Moedas vendidas"));
    EXPECT_FALSE(page->findChild<QWidget *>("card:A pagar (saldos em aberto)"));
    EXPECT_EQ(page->findChild<StatsCard *>("card:Ao vivo agora"), card);

    // Another language: kept parts take the new texts.
    test::await(I18n::set("en"));
    settle();
    EXPECT_EQ(page->chips().first()->text(), "Today");
    EXPECT_TRUE(textsIn(tile(page, "Ao vivo agora")).contains("Live now"));
    // The language is shared by the whole process, and the other tests compare Portuguese texts,
    // so it is put back before this one ends.
    test::await(I18n::set("pt"));
}

TEST(Overview, TilesGoToPanelEntriesAndMissingOnesDoNothing)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860}, paneltest::diego(), "demo-agency-diego");
    // A member with the finance right but not the withdrawal one.
    const QJsonObject agency{{"id", 501}, {"tradeName", "Estrela Talentos"}, {"role", "MEMBER"}, {"canFinance", true}};
    auto *shell = new PanelShell(agencyPanel(agency));
    h.nav()->push(shell);
    Overview *page = nullptr;
    // The shell builds the overview itself, so it is looked up by type until it exists. The
    // assignment comes before && so that reply() is asked only of a page that was found.
    ASSERT_TRUE(test::waitUntil([&] { return (page = shell->findChild<Overview *>()) && page->reply(); }));
    QWidget *withdraw = tile(page, "Disponível para saque");
    ASSERT_TRUE(withdraw) << "the owner's figures come from the service";
    // The click goes to the Panel inside the tile, which takes the press; the tile is only the
    // named widget around it.
    paneltest::click(withdraw->findChild<Panel *>());
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a wrong
    // change of entry time to show before the current entry is read.
    QTest::qWait(100);
    EXPECT_EQ(shell->current(), "home");
    ASSERT_TRUE(PanelNav::shellOf(page)) << "the overview sits in the shell";
    paneltest::click(tile(page, "Ganhos da agência")->findChild<Panel *>());
    // The earnings tile leads to "statement", an entry this member does have through the finance
    // right, so the same kind of click now changes the shell's entry.
    ASSERT_TRUE(test::waitUntil([&] { return shell->current() == "statement"; }));
    test::await(shell->go("finance"));
    AgencyDashboard *finance = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (finance = shell->findChild<AgencyDashboard *>()) && finance->reply(); }));
    EXPECT_TRUE(tile(finance, "Ganhos dos streamers"));
    EXPECT_EQ(finance->findChildren<QWidget *>("streamerRow").size(), 40) << "every streamer of Estrela Talentos";
}

TEST(Overview, LivesOpenOnTheRootStackAndRefreshWhenTheyClose)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *page = shown(h, new Overview);
    EXPECT_TRUE(page->invisible());
    page->openLive("9001");
    LivePage *live = nullptr;
    // The cast stays null until a LivePage is on top of the host's own stack, which shows that the
    // live covers the whole window and not just a part of the overview's page.
    ASSERT_TRUE(test::waitUntil([&] { return (live = qobject_cast<LivePage *>(h.nav()->top())); }));
    EXPECT_TRUE(live->ghost());
    // The overview keeps refreshing while the live covers it.
    EXPECT_TRUE(page->timer()->isActive());
    // Emptied just before the pop, so requests from earlier refreshes cannot satisfy the wait that
    // follows.
    s->clearLog();
    h.nav()->pop();
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/dashboard/overview").isEmpty(); }))
        << "a refresh once the live closes";
}

TEST(Overview, TheTimerRefreshesByItselfAlsoUnderALive)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    // A short period in place of the 30 s; the page reads it when it is made.
    const int usual = Overview::interval;
    Overview::interval = 200;
    auto *page = shown(h, new Overview);
    // Put back as soon as the page has read it. The value is static, and another test expects a
    // new page's timer to stand at 30000 ms.
    Overview::interval = usual;
    ASSERT_EQ(page->timer()->interval(), 200);
    // Empties the log and then waits for a new request, so each call proves a refresh made after
    // it began. The limit of 5 s leaves room for about 25 periods of 200 ms.
    auto refreshed = [&] {
        s->clearLog();
        return test::waitUntil([&] { return !paneltest::requests(s, "GET", "/dashboard/overview").isEmpty(); }, 5000);
    };
    EXPECT_TRUE(refreshed()) << "no refresh came from the timer";

    // Covered by a live the timer goes on, and the service is asked.
    page->openLive("9001");
    LivePage *live = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (live = qobject_cast<LivePage *>(h.nav()->top())); }));
    EXPECT_TRUE(refreshed()) << "no refresh while the live covers the overview";
    // The live must still be on top: closing it also causes a refresh, and that would pass for one
    // from the timer.
    EXPECT_EQ(h.nav()->top(), live);
    // Stopped so that the 200 ms ticks do not go on through the pop and the end of the test.
    page->timer()->stop();
    h.nav()->pop();
}

TEST(Dashboards, PlatformPurchasesAndOpenBalances)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({900, 860});
    // The third price, 3000000000 centavos, is past the largest 32-bit signed integer
    // (2147483647), so a sum or a formatter that narrows to int shows up as a wrong amount.
    QJsonObject reply{{"purchases", QJsonArray{QJsonObject{{"provider", "GOOGLE"}, {"status", "PAID"}, {"count", 2}, {"priceCentavos", 1000}},
                                               QJsonObject{{"provider", "APPLE"}, {"status", "REFUNDED"}, {"count", 1}, {"priceCentavos", 500}},
                                               QJsonObject{{"provider", "EFI"}, {"status", "PAID"}, {"count", 1}, {"priceCentavos", 3000000000LL}},
                                               QJsonObject{{"provider", "PIX"}, {"status", "PENDING"}, {"count", 1}, {"priceCentavos", 7}}}},
                      {"liabilities", QJsonObject{{"coinsCentavos", 5000000000LL}}}};
    s->scriptJson("GET", "/dashboard/platform", 200, reply);
    auto *page = shown(h, new PlatformDashboard);
    // Only PAID purchases count: 1000 + 3000000000 = 3000001000. The refunded 500 and the pending
    // 7 are left out, though both still get a row below.
    EXPECT_EQ(PlatformDashboard::paidSum(reply["purchases"].toArray()), 3000001000LL);
    EXPECT_TRUE(textsIn(tile(page, "Compras de crédito")).contains(brl("R$ 30.000.010,00")));
    QStringList rows;
    for (QWidget *row : page->findChildren<QWidget *>("purchaseRow"))
        rows << textsIn(row).join(" | ");
    // The rows follow the order of the reply. A refunded purchase is marked in the row's name,
    // while a pending one carries no mark; each row gives the count and the amount with its
    // centavos.
    EXPECT_EQ(rows, QStringList({brl("Google | 2 · R$ 10,00"), brl("Apple (reembolsadas) | 1 · R$ 5,00"),
                                 brl("Site (Efí) | 1 · R$ 30.000.000,00"), brl("PIX | 1 · R$ 0,07")}));
    EXPECT_TRUE(textsIn(page).contains(brl("R$ 50.000.000,00"))) << "open balances past 2^31 centavos";
    EXPECT_EQ(page->chips().size(), 3);
    EXPECT_TRUE(page->chips().at(1)->isChecked());

    // An object where the list of purchases belongs is treated as an empty list: the card says
    // there were none, and the tile shows zero instead of going away.
    s->scriptJson("GET", "/dashboard/platform", 200, QJsonObject{{"purchases", QJsonObject()}});
    auto *empty = shown(h, new PlatformDashboard);
    EXPECT_TRUE(textsIn(empty).contains("Nenhuma compra no período."));
    EXPECT_TRUE(textsIn(tile(empty, "Compras de crédito")).contains(brl("R$ 0,00")));
}

TEST(Dashboards, StreamerSupportersAndTheGridWidth)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({900, 860}, QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}}, "demo-streamer-bruno");
    // Three kinds of supporter: no user at all, a user without a name, and a named one. The first
    // two must both read as a deleted account and keep their place and their coins.
    s->scriptJson("GET", "/dashboard/streamer", 200,
                  QJsonObject{{"topSupporters", QJsonArray{QJsonObject{{"coins", 5}}, QJsonObject{{"user", QJsonObject()}, {"coins", 7}},
                                                           QJsonObject{{"user", QJsonObject{{"nickname", "Ana"}}}, {"coins", 9}}}}});
    auto *page = shown(h, new StreamerDashboard);
    QStringList names;
    for (auto *n : page->findChildren<SafeText *>("supporterName"))
        names << n->text();
    EXPECT_EQ(names, QStringList({"Conta excluída", "Conta excluída", "Ana"}));
    EXPECT_TRUE(textsIn(page).contains("7 moedas"));

    // From the seed, in a titled page.
    auto *framed = new DashboardPage("Meus ganhos", new StreamerDashboard);
    h.nav()->push(framed);
    // The frame hands its content back under a more general type. The static cast holds because
    // the StreamerDashboard was put in on the lines above.
    auto *dash = static_cast<StreamerDashboard *>(framed->dashboard());
    ASSERT_TRUE(test::waitUntil([&] { return dash->reply().has_value(); }));
    EXPECT_TRUE(textsIn(framed).contains("Meus ganhos"));
    // The scripted reply went to the first page, so this one is filled from the seed, where the
    // streamer has received gifts.
    EXPECT_GT(dash->reply()->value("gifts").toInt(), 0);
}

TEST(Dashboards, ServiceRefusesOutsiders)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    const QJsonObject q{{"from", "2026-12-11"}, {"to", "2026-12-17"}};
    Api::securityToken = QStringLiteral("demo-agency-diego");
    // Puts luna on the team of agency 501 with diego's token before the table runs. Her two rows
    // depend on this call: with canFinance false she may read the overview but not the agency's
    // finances.
    test::await(Api::post("/agency/501/members", QJsonObject{{"login", "@luna"}, {"canFinance", false},
                                                              {"canWithdraw", false}, {"canStreamers", true}}));
    // One caller, one path, and whether the service should answer. The period is the same for
    // every row, so only the token and the path decide the outcome: rafa may read agency 501's
    // figures, for instance, and bruno may not.
    struct Case
    {
        const char *token, *path;
        bool ok;
    } cases[] = {{"demo-agency-diego", "/dashboard/overview", false},
                 {"demo-agency-diego", "/dashboard/platform", false},
                 {"demo-agency-diego", "/dashboard/agency/501/overview", true},
                 {"demo-member-ana", "/dashboard/agency/501", false},
                 {"demo-streamer-bruno", "/dashboard/agency/501", false},
                 {"demo-streamer-rafa", "/dashboard/agency/501", true},
                 // On the team without the finance right: the overview, never the money.
                 {"demo-streamer-luna", "/dashboard/agency/501/overview", true},
                 {"demo-streamer-luna", "/dashboard/agency/501", false},
                 {"demo-member-ana", "/dashboard/agency/501/overview", false},
                 {"demo-admin-carla", "/dashboard/agency/501", true}};
    for (const Case &c : cases) {
        Api::securityToken = c.token;
        bool ok = true;
        try {
            test::await(Api::get(c.path, q));
        } catch (...) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok) << c.token << " " << c.path;
    }
    // The token is static; left set, later calls in this process would go out as the last caller
    // of the table.
    Api::securityToken.reset();
}
