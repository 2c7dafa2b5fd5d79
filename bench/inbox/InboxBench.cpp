// The support inbox against the stand-in, signed in as an administrator.
//
// Conversation: a 5,000-message conversation opened, paged in from the top 40 at a time to the first message,
// then reloaded `reloads` times by "inbox:changed" events, each after the contact wrote once more. List: an
// inbox of 600 conversations paged in 30 at a time to the end, then reloaded by events.
//
// A merge is one reply taken in and drawn: from the scroll (or the event) to the repainted list. Its cost is the
// CPU time of the UI thread over that span (the network runs elsewhere, waiting costs nothing), reported as
// median and worst, with the resident memory after paging in and at the end. Goal: every merge under 16 ms,
// memory flat over the reloads.
#include "../Rss.h"
#include "Navigator.h"
#include "RootHost.h"
#include "activity/inbox/InboxChat.h"
#include "activity/inbox/InboxList.h"
#include "activity/inbox/InboxPage.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Session.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <time.h>

namespace {

// One turn of a mouse wheel's worth of scrolling.
constexpr int kStepPx = 240;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void settle(QAbstractScrollArea *list)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    list->viewport()->repaint();
}

// A frame of scrolling: what the move built, drawn, and the widgets it let go deleted; a reply the move asked
// for is left waiting.
void step(QAbstractScrollArea *list)
{
    list->viewport()->repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Merges
{
    QVector<double> ms;
    void add(double v) { ms << v; }
    void report(benchmark::State &state, const char *name) const
    {
        QVector<double> s = ms;
        std::sort(s.begin(), s.end());
        const std::string n(name);
        state.counters[n + "_count"] = double(s.size());
        state.counters[n + "_median_ms"] = s.isEmpty() ? 0 : s.at(s.size() / 2);
        state.counters[n + "_p90_ms"] = s.isEmpty() ? 0 : s.at(s.size() * 9 / 10);
        state.counters[n + "_max_ms"] = s.isEmpty() ? 0 : s.last();
    }
};

// Waits without counting: the reply is in flight or a debounce runs.
template<class F>
bool waitFor(F ready, int ms = 20000)
{
    return test::waitUntil(ready, ms);
}

// Sleeps in the event loop until the signal comes (no polling, so the wait costs no CPU of its own).
template<class O, class S>
bool waitSignal(O *object, S signal, int ms = 20000)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    bool got = false;
    QObject::connect(object, signal, &loop, [&] {
        got = true;
        loop.quit();
    });
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(ms);
    loop.exec();
    return got;
}

struct SignedIn
{
    SignedIn()
    {
        Api::securityToken = QStringLiteral("demo-admin-carla");
        Session::instance().user = QJsonObject{{"id", 3}, {"nickname", "Carla Mendes"}, {"username", "carla"}, {"isAdmin", true}};
    }
    ~SignedIn()
    {
        Api::securityToken.reset();
        Session::instance().user.reset();
        Chat::clear();
    }
};

// The stand-in afresh, without demo contacts writing in between.
StandIn *quietService(benchmark::State &state)
{
    StandIn *si = test::freshService();
    if (!si)
        state.SkipWithError("no stand-in");
    else
        si->control("POST", "inbox/config", QJsonObject{{"demo", false}});
    return si;
}

void reportMemory(benchmark::State &state, long paged, long warm)
{
    state.counters["rss_paged_kb"] = double(paged);
    state.counters["rss_10_reloads_kb"] = double(warm);
    state.counters["rss_end_kb"] = double(rssKb());
}

void BM_InboxConversation(benchmark::State &state)
{
    const int total = 5000;
    const int reloads = int(state.range(0));
    StandIn *si = quietService(state);
    if (!si)
        return;
    const int seeded = int(si->control("POST", "inbox/history", QJsonObject{{"conversationId", 101}, {"count", 0}})["count"].toInt());
    si->control("POST", "inbox/history", QJsonObject{{"conversationId", 101}, {"count", total - seeded}});
    SignedIn signedIn;
    for (auto _ : state) {
        RootHost root(true);
        root.resize(480, 800);
        root.show();
        auto *chat = new InboxChat(QStringLiteral("101"));
        root.navigator()->push(chat);
        if (!waitFor([&] { return chat->conversation().has_value(); })) {
            state.SkipWithError("the conversation never loads");
            return;
        }
        settle(chat->list());

        // Paged in as a member scrolls up, a wheel step at a time: near the top the next older page is asked.
        // A step is a frame of its own (widgets built for what comes into view, drawn); the merge is the reply's.
        Merges older, steps, reloaded;
        QScrollBar *bar = chat->list()->verticalScrollBar();
        while (chat->more()) {
            while (!chat->loadingOlder()) {
                if (bar->value() == 0) {
                    state.SkipWithError("the top reached and no older page asked");
                    return;
                }
                const double s0 = threadCpuMs();
                bar->setValue(bar->value() - kStepPx);
                step(chat->list());
                steps.add(threadCpuMs() - s0);
            }
            const double t0 = threadCpuMs();
            if (!waitSignal(chat, &InboxChat::redrawn)) {
                state.SkipWithError("an older page never comes");
                return;
            }
            settle(chat->list());
            older.add(threadCpuMs() - t0);
            waitFor([&] { return !chat->loadingOlder(); });
        }
        // The events come while the member reads the newest messages.
        chat->list()->scrollToEnd();
        settle(chat->list());
        const long rssPaged = rssKb();
        const int paged = chat->messages().size();

        long rssWarm = 0;
        for (int r = 0; r < reloads; ++r) {
            const QJsonObject written = si->control("POST", "inbox/incoming",
                                                    QJsonObject{{"conversationId", 101}, {"text", QStringLiteral("Nova %1").arg(r)}})
                                            .toObject();
            const int before = chat->messages().size();
            const double t0 = threadCpuMs();
            emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", "101"},
                                                     {"messageId", written["message"]["id"].toVariant().toString()}});
            if (!waitSignal(chat, &InboxChat::loaded)) {
                state.SkipWithError("an event never reloads the conversation");
                return;
            }
            settle(chat->list());
            reloaded.add(threadCpuMs() - t0);
            if (chat->messages().size() != before + 1) {
                state.SkipWithError("a reload lost or doubled messages");
                return;
            }
            if (r == 9)
                rssWarm = rssKb();
        }
        older.report(state, "older");
        steps.report(state, "step");
        reloaded.report(state, "reload");
        state.counters["messages_paged"] = paged;
        state.counters["messages_end"] = chat->messages().size();
        reportMemory(state, rssPaged, rssWarm);
    }
}

void BM_InboxList(benchmark::State &state)
{
    const int total = 600;
    const int reloads = int(state.range(0));
    StandIn *si = quietService(state);
    if (!si)
        return;
    const int seeded = int(si->control("GET", "inbox/conversations").toArray().size());
    si->control("POST", "inbox/contacts", QJsonObject{{"count", total - seeded}});
    SignedIn signedIn;
    for (auto _ : state) {
        RootHost root(true);
        root.resize(480, 800);
        root.show();
        auto *page = new InboxPage;
        root.navigator()->push(page);
        if (!waitFor([&] { return page->conversations().has_value() && !page->spinnerShown(); })) {
            state.SkipWithError("the list never loads");
            return;
        }
        settle(page->list());

        // Paged as a member scrolls down a wheel step at a time: near the end the next page is asked.
        Merges more, steps, reloaded;
        QScrollBar *bar = page->list()->verticalScrollBar();
        while (page->more()) {
            while (!page->loadingMore()) {
                if (bar->value() == bar->maximum()) {
                    state.SkipWithError("the end reached and no further page asked");
                    return;
                }
                const double s0 = threadCpuMs();
                bar->setValue(bar->value() + kStepPx);
                step(page->list());
                steps.add(threadCpuMs() - s0);
            }
            const double t0 = threadCpuMs();
            if (!waitSignal(page, &InboxPage::redrawn)) {
                state.SkipWithError("a further page never comes");
                return;
            }
            settle(page->list());
            more.add(threadCpuMs() - t0);
            waitFor([&] { return !page->loadingMore(); });
        }
        // The events come while the member looks at the top of the list.
        bar->setValue(0);
        settle(page->list());
        const int paged = int(page->conversations()->size());
        const long rssPaged = rssKb();

        long rssWarm = 0;
        for (int r = 0; r < reloads; ++r) {
            si->control("POST", "inbox/incoming", QJsonObject{{"conversationId", 101 + (r % 60)}, {"text", QStringLiteral("Nova %1").arg(r)}});
            const double t0 = threadCpuMs();
            emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", QString::number(101 + (r % 60))}});
            if (!waitSignal(page, &InboxPage::loaded)) {
                state.SkipWithError("an event never reloads the list");
                return;
            }
            settle(page->list());
            reloaded.add(threadCpuMs() - t0);
            if (r == 9)
                rssWarm = rssKb();
        }
        more.report(state, "page");
        steps.report(state, "step");
        reloaded.report(state, "reload");
        state.counters["conversations_paged"] = paged;
        reportMemory(state, rssPaged, rssWarm);
    }
}

} // namespace

BENCHMARK(BM_InboxConversation)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxList)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
