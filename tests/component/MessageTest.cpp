/*
 * Checks where a message appears, how long it stays and which failures stay silent. A message goes
 * to the notice host, or to a banner in the overlay while a live screen is registered, and the
 * tests look in both places. MessageHost supplies a shown root window with one page, and the page
 * tells Message which window to use. The live registration is shared by all windows, so each test
 * that sets it also ends it.
 */
#include "Navigator.h"
#include "NoticeHost.h"
#include "Overlay.h"
#include "RootHost.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/Message.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// The page is handed to the navigator when pushed. The window size is a parameter because
// placement depends on it.
struct MessageHost
{
    RootHost root{false};
    QWidget *page = new QWidget;
    explicit MessageHost(QSize size = {1280, 720})
    {
        root.resize(size);
        root.navigator()->push(page);
        root.show();
    }
    // Text of the first SafeText found in the current notice, which is its title; empty when no
    // notice is up.
    QString noticeText() const
    {
        QWidget *n = root.notices()->current();
        if (!n)
            return {};
        const auto texts = n->findChildren<SafeText *>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }
};

// Fails only after a real suspension, so the screen can be closed between the start of the call
// and its error.
QCoro::Task<int> failLater(std::chrono::milliseconds d)
{
    co_await QCoro::sleepFor(d);
    throw std::runtime_error("boom");
}

} // namespace

TEST(Message, InALiveOnlyTheTopBanner)
{
    MessageHost h;
    QObject live;
    Message::onLive(&live, true);
    EXPECT_TRUE(Message::inLive());
    Message::show(h.page, "Salvo");
    ASSERT_NE(Message::topEntry(), nullptr);
    // The message went to the overlay, so the notice host has to stay empty.
    EXPECT_EQ(h.root.notices()->current(), nullptr);
    EXPECT_EQ(Message::topTimer()->interval(), 2600);
    EXPECT_TRUE(h.root.overlay()->contains(Message::topEntry()));
    EXPECT_EQ(Message::topEntry()->y(), 104);

    // A second banner replaces the first, whose timer is gone with it.
    QPointer<QWidget> first = Message::topEntry();
    QPointer<QTimer> firstTimer = Message::topTimer();
    Message::show(h.page, "De novo", true);
    QPointer<QWidget> second = Message::topEntry();
    EXPECT_NE(first, second);
    // deleteLater() waits for the event loop; this carries out the pending deletions now, so the
    // pointers below show whether the first banner is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!firstTimer || !firstTimer->isActive());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second && h.root.overlay()->contains(second));

    // Once the registration ends, messages return to the notice host, with its 4000 ms in place of
    // the banner's 2600.
    Message::onLive(&live, false);
    EXPECT_FALSE(Message::inLive());
    Message::show(h.page, "Embaixo");
    EXPECT_EQ(h.noticeText(), "Embaixo");
    EXPECT_EQ(h.root.notices()->timer()->interval(), 4000);
}

TEST(Message, LiveScreenGoneUnregistersItself)
{
    {
        QObject live;
        Message::onLive(&live, true);
        EXPECT_TRUE(Message::inLive());
    }
    // No onLive(..., false) was called; the destruction of the object alone has to end the
    // registration.
    EXPECT_FALSE(Message::inLive());
}

TEST(Message, PlacementByWindowSize)
{
    // Both sides count: 1000 wide is not enough at a height of 450, and 700 high is not enough at
    // a width of 899.
    EXPECT_FALSE(Message::isWide({1000, 450}));
    EXPECT_TRUE(Message::isWide({1000, 500}));
    EXPECT_FALSE(Message::isWide({899, 700}));

    MessageHost narrow({1000, 450});
    Message::show(narrow.page, "Oi");
    const QRect n = narrow.root.notices()->current()->geometry();
    // Allows 12 at each side, so at least 976 of the 1000.
    EXPECT_GE(n.width(), 1000 - 24); // spans the window
    EXPECT_LE(n.left(), 12);

    MessageHost wide({1280, 720});
    Message::show(wide.page, "Oi");
    const QRect w = wide.root.notices()->current()->geometry();
    EXPECT_LE(w.width(), 380 + 24 + 1); // the card is at most 380 wide, plus its shadow room
    EXPECT_LE(w.left(), 16);

    // A message longer than the card wraps onto more lines, read whole, and the card grows to hold them.
    const QString longText = QStringLiteral("Pagamento confirmado! As moedas já estão na sua carteira.");
    Message::show(wide.page, longText);
    QWidget *card = wide.root.notices()->current();
    SafeText *title = card->findChildren<SafeText *>().first();
    // Lets the pending layout run before the sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(title->shown(), longText);
    // More than two lines of text, less 4 pixels of tolerance, which a title kept on one line
    // could not reach.
    EXPECT_GT(title->height(), 2 * QFontMetrics(title->font()).height() - 4);
    // The lower edge of the title, in the card's coordinates, has to lie within the card.
    EXPECT_GE(card->geometry().bottom(), title->mapTo(card, QPoint(0, title->height())).y());
}

TEST(Message, GuardShowsFailuresOnlyWhileTheScreenIsShown)
{
    MessageHost h;
    auto *screen = new QWidget;
    h.root.navigator()->push(screen);
    auto guarded = Message::guard(screen, failLater(std::chrono::milliseconds(20)));
    // The screen goes while the call still has about 20 ms to run, so its error arrives with
    // nobody to show it to. The guard swallows it and answers nullopt.
    h.root.navigator()->pop();
    EXPECT_EQ(test::await(std::move(guarded)), std::nullopt);
    EXPECT_EQ(h.root.notices()->current(), nullptr);

    // The same failure on the page that is shown again also answers nullopt, but now puts up a
    // notice.
    EXPECT_EQ(test::await(Message::guard(h.page, failLater(std::chrono::milliseconds(1)))), std::nullopt);
    EXPECT_EQ(h.noticeText(), "Opa, deu um erro inesperado. Tente de novo.");
}

TEST(Message, ErrorTextByKind)
{
    MessageHost h;
    // The #VERIFY code is left without a notice; other API errors show their own text, and any
    // other exception shows the general sentence instead of its what().
    Message::error(h.page, std::make_exception_ptr(ApiException("Confirme seu e-mail.", "#VERIFY", 403)));
    EXPECT_EQ(h.root.notices()->current(), nullptr);
    Message::error(h.page, std::make_exception_ptr(ApiException("Moedas insuficientes", "#MSG", 400)));
    EXPECT_EQ(h.noticeText(), "Moedas insuficientes");
    Message::error(h.page, std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(h.noticeText(), "Opa, deu um erro inesperado. Tente de novo.");
    // Member text in a notice is never read as markup.
    Message::show(h.page, "<b>Ana</b>");
    EXPECT_EQ(h.noticeText(), "<b>Ana</b>");
}

TEST(Message, ConfirmDismissedAnswersFalse)
{
    MessageHost h;
    auto answer = Message::confirm(h.page, "Apagar?", "Isto não volta.", "Apagar", true);
    // The page and the dialog: confirm() has already pushed its route before it is awaited.
    ASSERT_EQ(h.root.navigator()->depth(), 2);
    // The top route fills the window, so its corner is backdrop and not dialog.
    QTest::mouseClick(h.root.navigator()->top(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(test::await(std::move(answer)));

    auto escaped = Message::confirm(h.page, "Sair?", "", "Sair");
    QTest::keyClick(h.root.navigator()->top(), Qt::Key_Escape);
    // Waits for the route to leave first, then reads the answer that its closing produced.
    EXPECT_TRUE(test::waitUntil([&] { return h.root.navigator()->depth() == 1; }, 2000));
    EXPECT_FALSE(test::await(std::move(escaped)));
}

TEST(Message, NoticeActionRunsOnTapAndDismisses)
{
    MessageHost h;
    int opened = 0;
    Message::notice(h.root.notices(), {.icon = Icons::bell, .iconColor = Qt::white, .title = "Nova mensagem",
                                       .action = "Abrir", .body = "Oi!", .durationMs = 8000,
                                       .onAction = [&] { ++opened; }});
    QWidget *n = h.root.notices()->current();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(h.root.notices()->timer()->interval(), 8000);
    // The tap must both run the action and take the notice down, long before its 8000 ms are over.
    QTest::mouseClick(n, Qt::LeftButton, {}, n->rect().center());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(h.root.notices()->current(), nullptr);
}
