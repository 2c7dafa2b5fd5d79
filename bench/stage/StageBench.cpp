// Rebuilding a guest stage, which the room and the studio do on every speaking change: a GRID9 stage of nine
// video tiles built, laid out and painted once offscreen (goal: under 4 ms), and a talk stage of 24 seats.
#include "component/FxVideo.h"
#include "component/Guests/GuestStage.h"
#include "component/Guests/GuestViews.h"

#include <QApplication>
#include <QJsonArray>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

// Guest i gets id 100 + i, a live microphone when i is even, and i * 120 coins. The host is not in
// this list, so a full stage has one seat more than `guests`.
GuestsState stage(const QString &layout, int guests)
{
    QJsonArray list;
    for (int i = 0; i < guests; ++i)
        list.append(QJsonObject{{"user", QJsonObject{{"id", 100 + i}, {"nickname", QStringLiteral("Guest %1").arg(i)}}},
                                {"status", "ACTIVE"}, {"mic", i % 2 == 0}, {"cam", true}, {"tier", "small"}, {"coins", i * 120}});
    return GuestsState(QJsonObject{{"liveId", "9001"}, {"layout", layout}, {"guests", list}, {"max", 8}});
}

// Each pass builds, places and deletes a whole stage, so teardown is timed as well. The parent
// widget and the canvas are made once, outside the timed loop.
void rebuild(benchmark::State &st, const GuestsState &g, bool paint)
{
    QWidget screen;
    screen.resize(420, 860);
    QPixmap canvas(420, 860);
    int n = 0;
    for (auto _ : st) {
        ++n;
        GuestStage::Inputs in;
        in.screen = screen.size();
        in.hostTile = [] {
            GuestTile::Params p;
            p.user = QJsonObject{{"id", 1}, {"nickname", "Host"}};
            p.video = new FxVideo(nullptr);
            p.coins = 4200;
            return new GuestTile(p);
        };
        in.tileOf = [n](const GuestInfo &i) {
            GuestStage::TileInputs t;
            t.video = new FxVideo(nullptr);
            // The speakers change on every pass: with n = 1 the ids 101, 104 and 107 speak, with n
            // = 2 the ids 100, 103 and 106.
            t.speaking = (i.id().toInt() + n) % 3 == 0;
            return new GuestTile(GuestStage::guestTile(i, t));
        };
        in.emptyTile = [] { return new EmptySeat(QStringLiteral("Vaga livre"), false, {}); };
        in.talk.host = QJsonObject{{"id", 1}, {"nickname", "Host"}};
        in.talk.freeText = QStringLiteral("Entrar");
        const GuestStage::Piece piece = GuestStage::build(g, in);
        // Setting a parent hides a widget, so show() has to come after it.
        piece.widget->setParent(&screen);
        piece.widget->setGeometry(0, 100, screen.width(), piece.height);
        piece.widget->show();
        if (paint)
            piece.widget->render(&canvas);
        // Deleting also detaches the stage from `screen`; otherwise stages would pile up there
        // from pass to pass.
        delete piece.widget;
    }
}

void BM_Grid9Rebuild(benchmark::State &st) { rebuild(st, stage("GRID9", 8), false); }
void BM_Grid9RebuildAndPaint(benchmark::State &st) { rebuild(st, stage("GRID9", 8), true); }
// 23 guests and the host make the 24 seats.
void BM_Talk24RebuildAndPaint(benchmark::State &st) { rebuild(st, stage("TALK", 23), true); }

BENCHMARK(BM_Grid9Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid9RebuildAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Talk24RebuildAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication, which picks its platform plugin on construction. The widgets and
    // the pixmap need that application object, hence a main of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
