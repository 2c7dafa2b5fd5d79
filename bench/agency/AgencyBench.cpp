// The agency page fed a large record (500 streamers, 100 invites, 20 members), then the reply to one flag chip:
// the record again with that member's flag flipped. Reports the UI thread's CPU time of applying the reply,
// laying it out and painting the window, and whether the streamer and invite rows were kept (not rebuilt).
#include "activity/agency/AgencyDetail.h"
#include "util/Session.h"

#include <QApplication>
#include <QJsonArray>
#include <QScrollArea>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QJsonObject card(int id, const QString &nickname, const QString &username)
{
    return {{"id", id}, {"nickname", nickname}, {"username", username}, {"pictureUrl", QJsonValue()}};
}

QJsonObject bigAgency()
{
    QJsonArray members{QJsonObject{{"id", "owner-501"}, {"userId", 4}, {"role", "OWNER"}, {"canFinance", true},
                                   {"canWithdraw", true}, {"canStreamers", true}, {"user", card(4, "Diego Rocha", "diego")}}};
    for (int i = 0; i < 19; ++i)
        members.append(QJsonObject{{"id", i + 1}, {"userId", 2000 + i}, {"role", "STAFF"}, {"canFinance", i % 2 == 0},
                                   {"canWithdraw", i % 3 == 0}, {"canStreamers", i % 5 == 0},
                                   {"user", card(2000 + i, QStringLiteral("Equipe %1").arg(i), QStringLiteral("equipe%1").arg(i))}});
    QJsonArray streamers, invites;
    for (int i = 0; i < 500; ++i)
        streamers.append(card(10000 + i, QStringLiteral("Streamer %1").arg(i), QStringLiteral("streamer%1").arg(i)));
    for (int i = 0; i < 100; ++i)
        invites.append(QJsonObject{{"id", QStringLiteral("inv-501-u%1").arg(20000 + i)}, {"userId", 20000 + i}, {"streamerPercent", 60},
                                   {"user", card(20000 + i, QStringLiteral("Convidado %1").arg(i), QStringLiteral("convidado%1").arg(i))}});
    return {{"id", 501}, {"tradeName", "Estrela Talentos"}, {"corporateName", "Estrela Talentos Produções Artísticas Ltda"},
            {"cnpj", "45723174000110"}, {"status", "APPROVED"}, {"email", "contato@estrelatalentos.test"},
            {"phone", "(11) 3333-0501"}, {"streamerPercent", 60}, {"agencyPercent", 20}, {"platformPercent", 20},
            {"members", members}, {"streamers", streamers}, {"invites", invites}};
}

// The record with one member's flag turned: what the service answers to that member's chip.
QJsonObject flipped(QJsonObject record, int member, const QString &flag)
{
    QJsonArray members = record.value("members").toArray();
    QJsonObject m = members.at(member).toObject();
    m.insert(flag, !m.value(flag).toBool());
    members.replace(member, m);
    record.insert("members", members);
    return record;
}

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// section: the whole page (0) or the agency panel's "streamers" and "team" sections.
void BM_AgencyChipReply(benchmark::State &state)
{
    static const char *const sections[] = {nullptr, "streamers", "team"};
    const char *section = sections[state.range(0)];
    Session::instance().user = QJsonObject{{"id", 4}, {"nickname", "Diego Rocha"}, {"username", "diego"},
                                           {"agencies", QJsonArray{QJsonObject{{"id", 501}, {"role", "OWNER"}}}}};
    const QJsonObject base = bigAgency();
    const QJsonObject turned = flipped(base, 7, "canWithdraw");
    AgencyDetail page(QStringLiteral("501"), section ? std::optional<QString>(QString::fromLatin1(section)) : std::nullopt);
    page.resize(1200, 900);
    static_cast<QWidget &>(page).show(); // the page's own show(section) hides it
    QApplication::processEvents();
    page.accept(page.nextTicket(), base);
    settle();
    page.repaint();
    QWidget *firstStreamer = page.row("streamers", "10000");
    QWidget *lastInvite = page.row("invites", "inv-501-u20099");
    bool kept = true;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const double t0 = threadCpuSeconds();
        page.accept(page.nextTicket(), odd ? turned : base);
        settle();
        page.repaint();
        state.SetIterationTime(threadCpuSeconds() - t0);
        kept = kept && page.row("streamers", "10000") == firstStreamer && page.row("invites", "inv-501-u20099") == lastInvite;
    }
    state.counters["streamer_rows"] = page.rowCount("streamers");
    state.counters["invite_rows"] = page.rowCount("invites");
    state.counters["member_rows"] = page.rowCount("members");
    state.counters["rows_kept"] = kept ? 1 : 0;
    Session::instance().user.reset();
}
BENCHMARK(BM_AgencyChipReply)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No service: the page's own first load fails at once and the records are handed in.
    qputenv("ZOMLY_API_ENDPOINT", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
