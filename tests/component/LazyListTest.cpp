// The long list that keeps only the rows in view as widgets: where rows stand in each flow, what is built,
// what is bound again after a change.
#include "component/LazyList.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A scroll area holding a header of `above` px and then the list; row i reads "r<i>". With `focusEvery`,
// every so many rows take focus and a button stands before and after the list.
struct Fixture
{
    QScrollArea area;
    QWidget *content = new QWidget;
    QPushButton *before = nullptr;
    LazyList *list;
    QPushButton *after = nullptr;
    QStringList rows;
    QList<int> sizes;
    int binds = 0;
    int made = 0;

    Fixture(LazyList::Flow flow, int n, bool keyed, int above = 0, int focusEvery = 0)
    {
        for (int i = 0; i < n; ++i) {
            rows << QStringLiteral("r%1").arg(i);
            sizes << 20 + (i % 5) * 10;
        }
        LazyList::Source source{.count = [this] { return int(rows.size()); },
                                .extent = [this](int i) { return sizes[i]; },
                                .kind = [this](int i) { return rows[i].startsWith('*') ? 1 : 0; },
                                .make = [this](int kind) -> QWidget * {
                                    ++made;
                                    auto *l = new QLabel;
                                    l->setProperty("kind", kind);
                                    return l;
                                },
                                .bind = [this, focusEvery](QWidget *w, int i) {
                                    ++binds;
                                    static_cast<QLabel *>(w)->setText(rows[i]);
                                    if (focusEvery)
                                        w->setFocusPolicy(i % focusEvery ? Qt::NoFocus : Qt::StrongFocus);
                                }};
        if (keyed)
            source.key = [this](int i) { return rows[i] + '|' + QString::number(sizes[i]); };
        if (focusEvery) {
            source.takesFocus = [focusEvery](int i) { return i % focusEvery == 0; };
            before = new QPushButton(QStringLiteral("before"));
        }
        list = new LazyList(&area, source, flow);
        list->setMargins(QMargins(4, 6, 4, 6));
        const bool sideways = flow == LazyList::Flow::right;
        auto *col = sideways ? static_cast<QBoxLayout *>(new QHBoxLayout(content)) : new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        if (above) {
            auto *header = new QWidget;
            header->setFixedSize(sideways ? above : 10, sideways ? 10 : above);
            col->addWidget(header);
        }
        if (before)
            col->addWidget(before);
        col->addWidget(list);
        if (focusEvery) {
            after = new QPushButton(QStringLiteral("after"));
            col->addWidget(after);
        }
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(300, 400);
        area.show();
        list->refresh();
        QApplication::processEvents();
    }
    QScrollBar *bar(LazyList::Flow flow) const
    {
        return flow == LazyList::Flow::right ? area.horizontalScrollBar() : area.verticalScrollBar();
    }
    // Every shown row stands where the list says and shows its own row.
    void expectPlaced(const char *what) const
    {
        for (QWidget *w : list->shown()) {
            const std::optional<int> i = list->indexOf(w);
            ASSERT_TRUE(i) << what;
            EXPECT_EQ(w->geometry(), list->rectOf(*i)) << what << " row " << *i;
            EXPECT_EQ(static_cast<QLabel *>(w)->text(), rows[*i]) << what;
        }
    }
    QRect viewInList() const
    {
        return QRect(list->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size()).intersected(list->rect());
    }
};

} // namespace

TEST(LazyList, EachFlowBuildsOnlyTheRowsInView)
{
    using F = LazyList::Flow;
    struct Case
    {
        F flow;
        int above;
        const char *name;
    } cases[] = {{F::down, 0, "down"}, {F::up, 0, "up"}, {F::right, 0, "right"}, {F::down, 600, "down below a header"}};
    for (const Case &c : cases) {
        Fixture f(c.flow, 1000, false, c.above);
        int length = c.flow == F::right ? 4 + 4 : 6 + 6; // the margins along the list
        for (int s : f.sizes)
            length += s;
        EXPECT_EQ(c.flow == F::right ? f.list->width() : f.list->height(), length) << c.name;
        // A view of 400 px holds at most 20 rows of 20 px; three spare on each side.
        EXPECT_LE(f.list->built(), 20 + 6 + 8) << c.name;
        f.expectPlaced(c.name);
        for (int at : {0, f.bar(c.flow)->maximum() / 2, f.bar(c.flow)->maximum()}) {
            f.bar(c.flow)->setValue(at);
            f.expectPlaced(c.name);
            EXPECT_LE(f.list->built(), 20 + 6 + 8) << c.name;
            // The rows shown cover the view.
            const QRect view = f.viewInList();
            if (view.isEmpty())
                continue;
            QRect covered;
            for (QWidget *w : f.list->shown())
                covered |= w->geometry();
            EXPECT_TRUE(covered.contains(view.adjusted(6, 6, -6, -6))) << c.name << " at " << at;
        }
    }
    // Standing on its bottom: row 0 is the last one down, and the list starts there.
    Fixture up(F::up, 1000, false);
    EXPECT_EQ(up.list->rectOf(0).bottom(), up.list->height() - 6 - 1);
    EXPECT_LT(up.list->rectOf(1).bottom(), up.list->rectOf(0).top());
    up.bar(F::up)->setValue(up.bar(F::up)->maximum());
    EXPECT_TRUE(up.list->rowAt(0));
    EXPECT_FALSE(up.list->rowAt(999));
    up.bar(F::up)->setValue(0);
    EXPECT_TRUE(up.list->rowAt(999));
    // A short list stands at the bottom of its view.
    Fixture few(F::up, 3, false);
    EXPECT_EQ(few.list->rectOf(0).bottom(), few.list->height() - 6 - 1);
    EXPECT_EQ(few.list->height(), few.area.viewport()->height());
}

TEST(LazyList, AChangeMovesRowsThatShowTheSameAndBindsOnlyTheNew)
{
    Fixture f(LazyList::Flow::up, 200, true);
    f.bar(LazyList::Flow::up)->setValue(f.bar(LazyList::Flow::up)->maximum());
    QHash<QString, QWidget *> before;
    for (QWidget *w : f.list->shown())
        before.insert(static_cast<QLabel *>(w)->text(), w);
    f.binds = 0;
    f.rows.prepend("new");
    f.sizes.prepend(30);
    f.list->refresh();
    EXPECT_EQ(f.binds, 1) << "only the new row is bound";
    f.expectPlaced("after an insert");
    for (QWidget *w : f.list->shown()) {
        const QString text = static_cast<QLabel *>(w)->text();
        if (before.contains(text)) {
            EXPECT_EQ(before[text], w) << text.toStdString();
        }
    }
    // A row whose size changed is bound again.
    f.binds = 0;
    f.sizes[1] = 70;
    f.list->refresh();
    EXPECT_EQ(f.binds, 1);
    f.expectPlaced("after a resize");

    // Without keys every row in view is bound again.
    Fixture plain(LazyList::Flow::down, 200, false);
    const int shown = int(plain.list->shown().size());
    plain.binds = 0;
    plain.list->refresh();
    EXPECT_EQ(plain.binds, shown);
}

TEST(LazyList, KindsAndShrinking)
{
    Fixture f(LazyList::Flow::down, 50, true);
    f.rows[2] = "*two";
    f.list->refresh();
    for (QWidget *w : f.list->shown()) {
        const int i = *f.list->indexOf(w);
        EXPECT_EQ(w->property("kind").toInt(), i == 2 ? 1 : 0) << i;
    }
    f.expectPlaced("kinds");
    // Emptied: nothing shown, the spare rows bounded.
    f.rows.clear();
    f.sizes.clear();
    f.list->refresh();
    EXPECT_TRUE(f.list->shown().isEmpty());
    EXPECT_EQ(f.list->height(), 12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // spare rows over the bound go later
    EXPECT_LE(f.list->built(), 2 * 8);
    for (QWidget *w : f.list->findChildren<QLabel *>())
        EXPECT_FALSE(w->isVisible());
}

TEST(LazyList, TabWalksTheRowsInReadingOrderAndAScrolledAwayFocusLeavesTheViewAlone)
{
    using F = LazyList::Flow;
    struct Case
    {
        F flow;
        int every;
    } cases[] = {{F::down, 7}, {F::up, 7}, {F::down, 40}, {F::up, 40}};
    for (const Case &c : cases) {
        const QString name = QStringLiteral("%1 every %2").arg(c.flow == F::up ? "up" : "down").arg(c.every);
        Fixture f(c.flow, 300, true, 0, c.every);
        QApplication::setActiveWindow(&f.area);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.area));
        QScrollBar *bar = f.bar(c.flow);
        bar->setValue(0);
        // Read from the top: row 0 first going down, the last row first going up.
        QList<int> order;
        for (int i = 0; i < 300; i += c.every)
            order << i;
        if (c.flow == F::up)
            std::reverse(order.begin(), order.end());
        const QRect viewport(QPoint(0, 0), f.area.viewport()->size());
        const auto inView = [&](QWidget *w) {
            return QRect(w->mapTo(f.area.viewport(), QPoint(0, 0)), w->size()).intersects(viewport);
        };
        f.before->setFocus(Qt::OtherFocusReason);
        for (int i : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *w = QApplication::focusWidget();
            ASSERT_TRUE(w && f.list->isAncestorOf(w)) << name.toStdString() << " row " << i;
            EXPECT_EQ(static_cast<QLabel *>(w)->text(), f.rows[i]) << name.toStdString();
            EXPECT_TRUE(inView(w)) << name.toStdString() << " row " << i;
            EXPECT_LE(f.list->built(), 20 + 6 + 8) << name.toStdString();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), f.after) << name.toStdString();
        QTest::keyClick(f.after, Qt::Key_Backtab);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(static_cast<QLabel *>(QApplication::focusWidget())->text(), f.rows[order.last()]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(static_cast<QLabel *>(QApplication::focusWidget())->text(), f.rows[order[order.size() - 2]]);

        // The focused row scrolls out of what is built: the view stays where it was scrolled, the list keeps
        // the focus, and Tab goes on from the view.
        bar->setValue(0);
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), 0) << name.toStdString();
        EXPECT_TRUE(f.list->hasFocus()) << name.toStdString();
        QTest::keyClick(f.list, Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(static_cast<QLabel *>(QApplication::focusWidget())->text(), f.rows[order.first()]);
    }
}
