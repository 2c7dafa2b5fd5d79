/*
 * Covers the route stack and the popups built on it: what is visible, what is on top, and how an
 * awaiting caller gets its answer. Opening a popup pushes a route and returns a task, and closing
 * that route by any path resumes the task, with a value or with an invalid QVariant. The tests
 * therefore start the task, act on the stack, and only then await it; awaiting first would block,
 * since nothing would close the route.
 */
#include "Navigator.h"
#include "RootHost.h"
#include "component/Popups.h"
#include "component/Ui/Field.h"
#include "component/Ui/Ui.h"
#include "util/I18n.h"

#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// An 800 by 600 window, the numbers behind the sheet sizes below. The navigator belongs to root,
// so nav has to be declared after it.
struct Host
{
    RootHost root{false};
    Navigator *nav = root.navigator();
    Host()
    {
        root.resize(800, 600);
        root.show();
    }
};

// A screen that awaits a slow call and then writes its own state.
class Slow : public QWidget
{
public:
    // Points at a counter of the test, which can still be read once the widget is deleted.
    int *writes;
    explicit Slow(int *w) : writes(w) {}
    QCoro::Task<void> run(std::chrono::milliseconds d)
    {
        // Taken before the suspension, since the widget may be deleted during it. After the wait
        // only this pointer is used until mounted() has confirmed that the screen is still there.
        QPointer<Slow> self(this);
        co_await QCoro::sleepFor(d);
        if (!Ui::mounted(self))
            co_return;
        ++*self->writes;
    }
};

} // namespace

TEST(Navigator, PushPopReplaceAndReplaceAll)
{
    Host h;
    auto *a = new QWidget, *b = new QWidget, *c = new QWidget;
    h.nav->push(a);
    h.nav->push(b);
    EXPECT_EQ(h.nav->depth(), 2);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible()); // covered
    h.nav->replace(c);
    // replace() swaps the top route only; a stays below and shows again after the pop.
    EXPECT_EQ(h.nav->routes(), (QList<QWidget *>{a, c}));
    h.nav->pop();
    EXPECT_EQ(h.nav->top(), a);
    EXPECT_TRUE(a->isVisible());
    h.nav->push(new QWidget);
    h.nav->push(new QWidget);
    auto *only = new QWidget;
    // Drops the three routes that were open, whatever their depth, and leaves one.
    h.nav->replaceAll(only);
    EXPECT_EQ(h.nav->depth(), 1);
    EXPECT_EQ(h.nav->top(), only);
}

TEST(Navigator, ReplacingARouteUnderADialogKeepsTheDialogOnTop)
{
    Host h;
    auto *splash = new QWidget, *home = new QWidget;
    h.nav->push(splash);
    auto *dialog = new QLineEdit;
    dialog->setObjectName("dialog");
    auto open = Dialog::open(h.nav, dialog);
    ASSERT_TRUE(dialog->isVisible());
    // The route on the stack is the wrapper around the dialog's content, not the content itself,
    // so it is fetched here for the comparison.
    QWidget *dialogRoute = h.nav->top();
    dialog->setFocus();
    // The splash is not on top, so its replacement has to slip in below the dialog and take
    // neither its place nor its focus.
    h.nav->replaceRoute(splash, home);
    EXPECT_EQ(h.nav->routes(), (QList<QWidget *>{home, dialogRoute}));
    EXPECT_TRUE(home->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(h.root.focusWidget(), dialog);
    // The route on top is replaced as before.
    auto *other = new QWidget;
    // With the dialog closed, home is the top route for the next replacement.
    Navigator::close(dialog);
    h.nav->replaceRoute(home, other);
    EXPECT_EQ(h.nav->routes(), (QList<QWidget *>{other}));
}

TEST(Navigator, ModalRouteAnswersTheAwaitingCaller)
{
    Host h;
    h.nav->push(new QWidget);
    auto *picker = new QWidget;
    // The route is pushed at once, so it can be closed before the answer is awaited.
    auto answer = h.nav->pushForResult(picker);
    EXPECT_EQ(h.nav->top(), picker);
    // The value given to close() becomes the result of the awaited task.
    Navigator::close(picker, QString("pix"));
    EXPECT_EQ(test::await(std::move(answer)), QVariant(QString("pix")));
    EXPECT_EQ(h.nav->depth(), 1);

    // Closed another way (replace-all), the caller still resumes, without a value.
    auto dropped = h.nav->pushForResult(new QWidget);
    h.nav->replaceAll(new QWidget);
    // An invalid QVariant is the mark of no answer. Without this resumption the caller would wait
    // for ever.
    EXPECT_FALSE(test::await(std::move(dropped)).isValid());
}

TEST(Navigator, ScreenClosedDuringAnAwaitLeavesItsStateAlone)
{
    Host h;
    int writes = 0;
    h.nav->push(new QWidget);
    auto *slow = new Slow(&writes);
    h.nav->push(slow);
    // Runs up to the sleep and returns, which leaves 30 ms to close the screen under it.
    auto running = slow->run(std::chrono::milliseconds(30));
    h.nav->pop(); // closed while awaiting; deleted later
    test::await(std::move(running));
    EXPECT_EQ(writes, 0);

    auto *kept = new Slow(&writes);
    h.nav->push(kept);
    // The counterpart: a screen that stays open does write, so the zero above is not just a task
    // that never got there.
    test::await(kept->run(std::chrono::milliseconds(1)));
    EXPECT_EQ(writes, 1);
}

TEST(Navigator, EscapeAndBackButtonAskThePopGuard)
{
    Host h;
    h.nav->push(new QWidget);
    auto *form = new QWidget;
    h.nav->push(form);
    int asked = 0;
    bool allow = false;
    // The guard is a coroutine that answers whether the route may go. It counts its calls, to show
    // that both ways out ask it.
    h.nav->setPopGuard(form, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    });
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    // The guard answered false, so the form stays.
    EXPECT_EQ(h.nav->top(), form);
    allow = true;
    QTest::mouseClick(form, Qt::BackButton);
    // The pop follows the guard's answer, so it is waited for instead of expected right after the
    // click.
    EXPECT_TRUE(test::waitUntil([&] { return h.nav->depth() == 1; }, 2000));
    EXPECT_EQ(asked, 2);
    // The first route is never popped by Escape.
    QTest::keyClick(h.nav->top(), Qt::Key_Escape);
    EXPECT_EQ(h.nav->depth(), 1);
}

TEST(Navigator, DialogDismissedWithoutValue)
{
    Host h;
    auto *page = new QWidget;
    h.nav->push(page);
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    auto answer = h.nav->showPopup(content, PopupKind::dialog);
    EXPECT_TRUE(page->isVisible()); // the page stays drawn under the backdrop
    // The content is 300 by 200 in a window of 800 by 600, so a point at (5, 5) hits the backdrop.
    QTest::mouseClick(h.nav->top(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(test::await(std::move(answer)).isValid());
    EXPECT_EQ(h.nav->top(), page);

    // The last argument makes the sheet not dismissible: Escape leaves it, and only the pop from
    // code closes it, with 7 as the answer.
    auto sheet = h.nav->showPopup(new QWidget, PopupKind::sheet, false);
    QTest::keyClick(h.nav->top(), Qt::Key_Escape);
    EXPECT_EQ(h.nav->depth(), 2); // not dismissible
    h.nav->pop(7);
    EXPECT_EQ(test::await(std::move(sheet)), QVariant(7));
}

TEST(Navigator, SheetAnswersTheChoiceFromTheBottom)
{
    Host h;
    auto *page = new QWidget;
    h.nav->push(page);
    auto *choice = new QWidget;
    choice->setMinimumHeight(200);
    auto answer = Sheet::open(page, choice);
    QWidget *frame = choice->parentWidget();
    ASSERT_NE(frame, nullptr);
    // QRect::bottom() is the last row inside the rectangle, 599 for a window 600 high.
    EXPECT_EQ(frame->geometry().bottom(), h.root.height() - 1);
    // The sheet does not stretch over the full 800 of the window.
    EXPECT_EQ(frame->width(), 640);
    Navigator::close(choice, QString("boleto"));
    EXPECT_EQ(test::await(std::move(answer)), QVariant(QString("boleto")));
}

TEST(Navigator, SheetHeightFractionAndBackground)
{
    Host h;
    auto *page = new QWidget;
    h.nav->push(page);
    // The height is the smaller of the content and the fraction of the 600 high window: 0.9 gives
    // 540 and 0.5 gives 300, while content of 200 stays at 200 even when 1.0 would allow 600.
    struct Case
    {
        int content;
        double fraction;
        int height;
    };
    // Tall content stops at the fraction of the screen; short content keeps its own height.
    for (const Case &c : {Case{2000, 0.9, 540}, Case{2000, 0.5, 300}, Case{2000, 1.0, 600}, Case{200, 1.0, 200}}) {
        auto *content = new QWidget;
        // The frame adds 22 to its content, so this makes the wanted total: 178 + 22 = 200.
        content->setMinimumHeight(c.content - 22);
        auto answer = Sheet::open(page, content, true, c.fraction, QColor(0xFF0D0A16));
        auto *frame = qobject_cast<SheetFrame *>(content->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->height(), c.height) << c.content << " at " << c.fraction;
        EXPECT_EQ(frame->geometry().bottom(), h.root.height() - 1);
        EXPECT_EQ(frame->background(), QColor(0xFF0D0A16));
        // Closed without a value, so each round ends with an invalid answer and leaves just the
        // page for the next sheet.
        Navigator::close(content);
        EXPECT_FALSE(test::await(std::move(answer)).isValid());
    }
    // Content that grows once its data arrived is placed again.
    auto *growing = new QWidget;
    growing->setMinimumHeight(100);
    auto grown = Sheet::open(page, growing, true, 1.0, QColor());
    QWidget *growingFrame = growing->parentWidget();
    // 100 of content plus the frame's 22; after growing it is 300 + 22 = 322.
    EXPECT_EQ(growingFrame->height(), 122);
    growing->setMinimumHeight(300);
    // The frame follows in a later turn of the event loop, so the new height is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return growingFrame->height() == 322; }));
    EXPECT_EQ(growingFrame->geometry().bottom(), h.root.height() - 1);
    Navigator::close(growing);
    test::await(std::move(grown));

    // So does content whose own children grow.
    auto *outer = new QWidget;
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *inner = new QWidget;
    inner->setFixedHeight(100);
    column->addWidget(inner);
    auto *late = new QWidget;
    late->setFixedHeight(200);
    // A hidden widget takes no room in the layout, so the sheet opens at 100 + 22. Showing it adds
    // 200 without anyone resizing the outer widget itself.
    late->hide();
    column->addWidget(late);
    auto nested = Sheet::open(page, outer, true, 1.0, QColor());
    QWidget *nestedFrame = outer->parentWidget();
    EXPECT_EQ(nestedFrame->height(), 122);
    late->show();
    ASSERT_TRUE(test::waitUntil([&] { return nestedFrame->height() == 322; }));
    // The lower edge of the late widget meets the window's edge, so growth went upwards and
    // nothing is cut off.
    EXPECT_EQ(late->mapTo(&h.root, QPoint(0, late->height())).y(), h.root.height()) << "all of it on the screen";
    Navigator::close(outer);
    test::await(std::move(nested));

    auto *plain = new QWidget;
    auto answer = Sheet::open(page, plain);
    auto *frame = qobject_cast<SheetFrame *>(plain->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->background(), ZomlyPalette::of(frame).bg2) << "no colour given: the palette's";
    Navigator::close(plain);
    test::await(std::move(answer));
}

// The field stays open while the language changes, so its label has to be renewed in place and not
// by building the screen again.
TEST(Navigator, LanguageChangeRetranslatesOpenScreens)
{
    Host h;
    auto *field = new PasswordField({});
    h.nav->push(field);
    EXPECT_EQ(field->field()->params().label, "Senha");
    test::await(I18n::set("en"));
    EXPECT_EQ(field->field()->params().label, "Password");
    // The language is shared by the whole program, so it is set back for the tests that follow.
    test::await(I18n::set("pt"));
    EXPECT_EQ(field->field()->params().label, "Senha");
    EXPECT_EQ(h.nav->top(), field);
}
