#include "component/FramePacer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window that counts its paints and remembers the last value it showed.
class Counted : public QWidget
{
public:
    int paints = 0, value = 0, shown = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        shown = value;
        QPainter(this).fillRect(rect(), QColor::fromHsv(value % 360, 200, 200));
    }
};

} // namespace

TEST(FramePacer, AtMostOnePaintAFrameAndTheLastChangeAlwaysShows)
{
    Counted w;
    FramePacer pacer;
    w.installEventFilter(&pacer);
    w.resize(120, 80);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);

    // Changes as fast as the loop turns: a paint a frame at most, whatever the machine's speed.
    const int before = w.paints;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 200; ++i) {
        w.value = i;
        w.update();
        QCoreApplication::processEvents();
    }
    const qint64 ms = clock.elapsed();
    EXPECT_LE(w.paints - before, ms / FramePacer::kFrameMs + 2) << ms << " ms";
    // The held paint comes: the last change is on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.shown == 200; }, 2000));

    // A single change after a quiet spell paints at once.
    QTest::qWait(2 * FramePacer::kFrameMs);
    w.value = 201;
    w.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.shown, 201);
}
