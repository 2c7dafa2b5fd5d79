// The statistics pages in a real window: the platform overview (tiles, cards, chart, a period chip, a tile to
// another entry, a live entered invisibly and left, a top agency), the platform's finance page, an agency
// owner's overview and finance page, and a streamer's earnings from his profile.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

namespace e2e {

// Walks the statistics pages by the names of their controls and pairs what appears with the
// requests behind it. The request log keeps growing during a walk, so a step that should cause a
// load counts the entries first and then expects more. The fixture adds the shared tools for this:
// waiting on the log, reading a period's start date from an entry, and wheeling a page until a
// control can be used. Both walks are chains in which a step relies on the page the previous one
// left open, and the second changes accounts within the same running program.
class DashboardWalk : public Walk
{
protected:
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 15000) { return client->waitFor(pred, ms).ok; }
    bool resizeTo(QSize size) { return desktop.resizeWindowsOf(client->pid(), size); }
    // Waits until the stand-in logged at least n requests of that path.
    bool logged(const QString &path, int n, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (requests("GET", path).size() < n && !deadline.hasExpired())
            QThread::msleep(200);
        // Asked afresh after the loop, so a request that arrived during the last sleep still
        // counts.
        return requests("GET", path).size() >= n;
    }
    static QString fromOf(const QJsonValue &entry)
    {
        const QJsonValue q = entry["query"];
        // The start date comes from the entry's query object if it has one, otherwise from its
        // URL. With no date in either, the result is empty and matches no expected day.
        if (q.isObject())
            return q["from"].toString();
        return QUrlQuery(QUrl(entry["url"].toString()).query()).queryItemValue("from");
    }
    // Wheels the page until the named control shows whole.
    std::optional<Control> scrollTo(const QString &name, const QString &area, int step = -3)
    {
        // At most 30 turns of the wheel, with a fresh look before each, so a control that never
        // appears ends the search.
        for (int i = 0; i < 30; ++i) {
            const Screen s = client->screen();
            const auto c = s.named(name);
            // A control cut off by the edge of the page shows less than its full height: a card
            // 300 high with 120 in view keeps the wheel turning.
            if (c && c->shown.height() >= c->full.height() && c->reachable)
                return c;
            const auto a = s.named(area);
            if (!a)
                return std::nullopt;
            // A negative step moves down the page and a positive one back up. The pause after it
            // lets the page move before the next look.
            desktop.wheel(a->center(), step);
            QThread::msleep(150);
        }
        return std::nullopt;
    }
};

TEST_F(DashboardWalk, PlatformAndAgencyStatistics)
{
    ASSERT_TRUE(signIn(*client, "carla@zomly.test"));
    ASSERT_TRUE(resizeTo(QSize(1400, 900)));
    service.clearLog();
    ASSERT_TRUE(client->clickText("Painel administrativo", 15000));
    ASSERT_TRUE(client->waitNamed("Overview", 15000));
    // The page's name can appear before its figures do, so the tile is what tells that the
    // overview has loaded.
    ASSERT_TRUE(client->waitNamed("tile:Moedas vendidas", 15000)) << "the overview never loaded";
    EXPECT_TRUE(client->screen().named("card:Ao vivo agora"));
    EXPECT_TRUE(client->screen().named("card:Streamers mais presenteados"));
    EXPECT_TRUE(client->waitText("Toque para entrar invisível", 5000));
    shot("overview-wide");

    // The chart further down, then a period chip.
    EXPECT_TRUE(scrollTo("BarSeries", "periodScroll")) << "no chart on the overview";
    shot("overview-chart");
    // The search for the chart may have wheeled the chips out of view, so this one goes upwards.
    ASSERT_TRUE(scrollTo("period:30", "periodScroll", 5)) << "the chips never came back into view";
    // Counted right before the click, so that loads made on opening the page are not taken for the
    // chip's.
    const int before = requests("GET", "/dashboard/overview").size();
    ASSERT_TRUE(client->clickNamed("period:30"));
    ASSERT_TRUE(logged("/dashboard/overview", before + 1));
    const QDate today = QDate::currentDate();
    // Thirty days include today, so the period starts 29 days back: on 30 June it starts on 1
    // June. The newest entry is the one the chip caused.
    EXPECT_EQ(fromOf(requests("GET", "/dashboard/overview").last()), today.addDays(-29).toString(Qt::ISODate));
    shot("overview-30-days");

    // A tile leads to its entry.
    ASSERT_TRUE(client->clickNamed("tile:Saques aguardando", 5000));
    EXPECT_TRUE(until([](const Screen &s) { return s.named("menu:withdrawals") && !s.named("Overview"); }, 10000))
        << "the tile did not open the withdrawals";
    shot("withdrawals");
    ASSERT_TRUE(client->clickNamed("menu:home", 5000));
    ASSERT_TRUE(client->waitNamed("card:Ao vivo agora", 15000));

    // A live from its card, entered invisibly, then left: the overview refreshes after.
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("lineAction", 10000));
    ASSERT_TRUE(client->waitNamed("room", 20000)) << "the live never opened";
    QDeadlineTimer joined(15000);
    while (realtimeEvents("live:join").isEmpty() && !joined.hasExpired())
        QThread::msleep(200);
    const QJsonArray joins = realtimeEvents("live:join");
    ASSERT_FALSE(joins.isEmpty());
    // A search in the text finds the flag at any depth of the event. It relies on toJson's default
    // indented form, which puts a space after the colon.
    EXPECT_TRUE(QJsonDocument(joins.first().toObject()).toJson().contains("\"ghost\": true")) << "not a ghost join";
    shot("live-invisible");
    const int beforeLeave = requests("GET", "/dashboard/overview").size();
    ASSERT_TRUE(client->clickText("Fechar"));
    // The question is optional: if it does not show within 4 seconds, the walk goes on without an
    // answer.
    if (client->waitText("Sair da live?", 4000)) {
        ASSERT_TRUE(client->clickText("Sair"));
    }
    EXPECT_TRUE(until([](const Screen &s) { return !s.named("room"); }));
    EXPECT_TRUE(logged("/dashboard/overview", beforeLeave + 1)) << "no refresh after the live closed";

    // A top agency opens the agency's page, and back.
    const auto agencies = scrollTo("card:Agências mais presenteadas", "periodScroll");
    ASSERT_TRUE(agencies);
    shot("top-agencies");
    std::optional<Control> line;
    // The probe gives a flat list without parents, so a line belongs to the card if its middle
    // lies inside the card's rectangle. That holds as long as the page is not wheeled after
    // scrollTo found the card. The line needs text because the agency's page is later recognised
    // by it.
    for (const Control &c : client->screen().ofClass("StatsLine"))
        if (agencies->full.contains(c.full.center()) && c.reachable && !c.text.isEmpty()) {
            line = c;
            break;
        }
    ASSERT_TRUE(line) << "no agency line in the card";
    auto agencyLoads = [this] {
        int n = 0;
        // Anchored at both ends: /agency/501 counts, while /dashboard/agency/501 or a path below
        // the agency does not.
        for (const QJsonValue &r : requests("GET", {}))
            n += QRegularExpression("^/agency/\\d+$").match(r["path"].toString()).hasMatch();
        return n;
    };
    const int loadsBefore = agencyLoads();
    desktop.click(line->center());
    ASSERT_TRUE(client->waitNamed("AgencyDetail", 15000)) << "the line did not open " << line->text.toStdString();
    EXPECT_TRUE(until([&](const Screen &s) { return s.withText(line->text) && !s.named("Overview"); }, 10000));
    EXPECT_GT(agencyLoads(), loadsBefore) << "the page did not load the agency";
    shot("top-agency-page");
    ASSERT_TRUE(client->clickNamed("pageBack", 10000));
    EXPECT_TRUE(until([](const Screen &s) { return s.named("card:Agências mais presenteadas") && !s.named("AgencyDetail"); }))
        << "not back on the overview";

    // Financeiro.
    ASSERT_TRUE(client->clickNamed("menu:finance", 5000));
    ASSERT_TRUE(client->waitNamed("PlatformDashboard", 10000));
    ASSERT_TRUE(client->waitNamed("tile:Compras de crédito", 15000));
    EXPECT_TRUE(client->waitText("Compras por forma de pagamento", 5000));
    shot("platform-finance");
    ASSERT_TRUE(resizeTo(QSize(700, 900)));
    // No control is waited for at this width; the pause gives the layout time to settle before the
    // picture.
    QThread::msleep(600);
    shot("narrow-window");
}

TEST_F(DashboardWalk, AgencyOwnerAndStreamerEarnings)
{
    ASSERT_TRUE(signIn(*client, "diego@zomly.test"));
    ASSERT_TRUE(resizeTo(QSize(1300, 900)));
    ASSERT_TRUE(client->clickText("Painel da agência", 15000));
    ASSERT_TRUE(client->waitNamed("Overview", 15000));
    ASSERT_TRUE(client->waitNamed("tile:Disponível para saque", 15000));
    // The tile may already be in view or lie further down, so the page is wheeled only if the
    // first look misses it.
    EXPECT_TRUE(client->screen().named("tile:Convites esperando") || scrollTo("tile:Convites esperando", "periodScroll"));
    // Checked after the agency's own tile has loaded, so the platform's tile is not missing merely
    // because the page is still empty.
    EXPECT_FALSE(client->screen().named("tile:Moedas vendidas"));
    shot("agency-overview");
    ASSERT_TRUE(client->clickNamed("menu:finance", 5000));
    ASSERT_TRUE(client->waitNamed("tile:Ganhos dos streamers", 15000));
    EXPECT_TRUE(client->waitText("Desempenho dos streamers", 5000));
    shot("agency-finance");
    EXPECT_FALSE(requests("GET", "/dashboard/agency/501").isEmpty());

    // Out, and in as Bruno: his earnings from the profile.
    ASSERT_TRUE(client->clickNamed("menu:logout", 10000));
    ASSERT_TRUE(client->waitText("Deseja sair deste aparelho?", 5000));
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    // The way to the profile has one of two names, and a single look decides. If the tab is not
    // there at that moment, the menu entry is used and gets 10 seconds to appear.
    const QString tab = client->screen().named("tab3") ? "tab3" : "menu:action0";
    ASSERT_TRUE(client->clickNamed(tab, 10000));
    ASSERT_TRUE(client->waitNamed("Profile", 15000));
    // The profile page itself is the area to wheel here, not the overview's periodScroll.
    ASSERT_TRUE(scrollTo("myEarnings", "Profile"));
    ASSERT_TRUE(client->clickNamed("myEarnings"));
    ASSERT_TRUE(client->waitNamed("StreamerDashboard", 15000));
    ASSERT_TRUE(client->waitNamed("tile:Ganhos no período", 15000));
    EXPECT_TRUE(client->waitText("Meus ganhos", 5000));
    shot("streamer-earnings");
}

} // namespace e2e
