/*
 * Exercises the live chat's input bar: trimming, sending, the silenced state, emojis, the length
 * limit and the narrow form. The bar gets its send action from a small fake that records each text
 * and holds the send pending until the test sets an answer. That makes the steps between pressing
 * send and the reply visible, so the tests can check what is blocked meanwhile and what is cleared
 * afterwards. Each fake is declared before its bar, because the send action keeps a pointer to it.
 * The last test only writes pictures, and only when a folder is given.
 */
#include "component/LiveExtras/ChatInput.h"

#include "component/LiveExtras/RoomBars.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// A send action the test answers by hand.
struct Sender
{
    QStringList sent;
    std::optional<bool> answer; // none: still pending
    // The returned action keeps this object's address, so the Sender must outlive the input that
    // uses it.
    LiveChatInput::Send fn()
    {
        // The lambda is no coroutine itself; it hands the pointer and the text to reply() as
        // arguments. A coroutine copies its arguments into its own frame, whereas a lambda's
        // captures would be lost with the lambda.
        return [this](QString text) -> QCoro::Task<bool> { return reply(this, text); };
    }
    static QCoro::Task<bool> reply(Sender *self, QString text)
    {
        self->sent << text;
        // Looks again every 5 ms through the event loop, so a test can leave a send open and
        // answer it later. With an answer already set the loop is skipped and the reply comes at
        // once.
        while (!self->answer)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return *self->answer;
    }
};

} // namespace

TEST(ChatInput, TrimsSendsAndClearsOnlyWhenAccepted)
{
    Sender s;
    LiveChatInput input(s.fn());
    input.show();
    QLineEdit *edit = input.controller();

    edit->setText("   ");
    input.submit();
    EXPECT_TRUE(s.sent.isEmpty()) << "blank text is not sent";

    edit->setText("  olá pessoal  ");
    s.answer = false;
    input.submit();
    ASSERT_TRUE(test::waitUntil([&] { return !input.pending(); }, 2000));
    // The text is sent trimmed, while the field keeps the spaces as typed until the line is
    // accepted.
    EXPECT_EQ(s.sent, QStringList{"olá pessoal"});
    EXPECT_EQ(edit->text(), "  olá pessoal  ") << "a refused line stays for another try";

    s.answer = true;
    input.submit();
    ASSERT_TRUE(test::waitUntil([&] { return !input.pending(); }, 2000));
    // The refused attempt counts too, hence two entries for one line.
    EXPECT_EQ(s.sent.size(), 2);
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST(ChatInput, HintSilencesGiftEffectKeepsTheKeysOneSendAtATime)
{
    Sender s;
    LiveChatInput input(s.fn());
    input.resize(360, 120);
    input.show();
    input.controller()->setText("oi");

    // Opened before silencing, so the test can tell that the strip is only hidden and its open
    // state is remembered.
    input.setEmojisOpen(true);
    input.setHint(QString("Você foi silenciado nesta live"));
    EXPECT_EQ(input.controller()->placeholderText(), "Você foi silenciado nesta live");
    EXPECT_FALSE(input.controller()->isEnabled());
    EXPECT_FALSE(input.sendButton()->isEnabled());
    EXPECT_FALSE(input.emojiButton()->isVisible());
    EXPECT_FALSE(input.emojiStrip()->isVisible()) << "no emojis while silenced";
    // Must do nothing, although "oi" is still in the field; the empty list is checked once the
    // hint is lifted.
    input.submit();
    input.setHint(std::nullopt);
    EXPECT_EQ(input.controller()->placeholderText(), "Diga algo...");
    EXPECT_TRUE(input.emojiStrip()->isVisible()) << "the toggle comes back as it was";
    EXPECT_TRUE(s.sent.isEmpty());

    // During a gift effect the field keeps taking keys: what a member types then arrives whole, and Enter sends
    // it as the send button does.
    input.controller()->clear();
    // A field only reports focus inside the active window, so the window is activated before the
    // focus is set.
    QApplication::setActiveWindow(&input);
    input.controller()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return input.controller()->hasFocus(); }));
    QTest::keyClicks(input.controller(), "teste um ");
    input.setGiftPlaying(true);
    EXPECT_TRUE(input.controller()->isEnabled());
    EXPECT_TRUE(input.controller()->hasFocus()) << "the effect took the focus from the field";
    QTest::keyClicks(input.controller(), "dois");
    EXPECT_EQ(input.controller()->text(), "teste um dois");
    QTest::keyClick(input.controller(), Qt::Key_Return);
    // Return has already started a send and no answer is set, so it is still open. This click must
    // be ignored, or the list below would hold the text twice.
    input.sendButton()->click(); // one send at a time
    EXPECT_TRUE(input.pending());
    EXPECT_FALSE(input.sendButton()->isEnabled());
    s.answer = true;
    ASSERT_TRUE(test::waitUntil([&] { return !input.pending(); }, 2000));
    EXPECT_EQ(s.sent, QStringList{"teste um dois"});
    EXPECT_TRUE(input.controller()->text().isEmpty());

    // The same with the send button, and the silenced state still wins over an effect.
    s.answer.reset();
    // With the answer withdrawn just above, this send stays pending again until the next answer is
    // set.
    input.controller()->setText("oi");
    input.sendButton()->click();
    s.answer = true;
    ASSERT_TRUE(test::waitUntil([&] { return !input.pending(); }, 2000));
    EXPECT_EQ(s.sent.size(), 2);
    // The gift effect from above is still on. Ending it must not enable the field while the hint
    // stands.
    input.setHint(QString("Você foi silenciado nesta live"));
    EXPECT_FALSE(input.controller()->isEnabled());
    input.setGiftPlaying(false);
    EXPECT_FALSE(input.controller()->isEnabled());
    input.setHint(std::nullopt);
    EXPECT_TRUE(input.controller()->isEnabled());
}

TEST(ChatInput, EmojiToggleStripAndNarrowPill)
{
    Sender s;
    LiveChatInput input(s.fn());
    input.resize(360, 120);
    input.show();
    // The height with the strip closed, as the measure for the open one.
    const int closed = input.barHeight();
    input.controller()->setText("boa");
    input.emojiButton()->click();
    ASSERT_TRUE(input.emojiStrip()->isVisible());
    EXPECT_GT(input.barHeight(), closed);
    // Cell 4 is the heart, which is two code units long; its variation selector must reach the
    // field with it.
    static_cast<QAbstractButton *>(input.emojiStrip()->cell(4))->click();
    EXPECT_EQ(input.controller()->text(), QString::fromUcs4(U"boa\u2764\uFE0F"));
    input.emojiButton()->click();
    EXPECT_FALSE(input.emojiStrip()->isVisible());

    // Below 190 pixels the pill drops its emoji button and keeps a compact send button.
    auto *wide = new QWidget;
    // Takes 180 of the bar's 360 pixels, which leaves the pill less than its limit of 190.
    wide->setFixedWidth(180);
    input.setExtras({wide});
    // One pixel more than before, because a resize to the same size would send no event.
    input.resize(361, 120);
    ASSERT_TRUE(test::waitUntil([&] { return input.narrow(); }, 1000));
    EXPECT_FALSE(input.emojiButton()->isVisible());
    EXPECT_TRUE(input.sendButton()->isVisible());
    EXPECT_LT(input.sendButton()->width(), 36);
    if (const QString dir = qEnvironmentVariable("ZOMLY_SHOTS"); !dir.isEmpty())
        input.grab().save(dir + "/chat-input-narrow.png");
}

TEST(ChatInput, TwoHundredCharactersAtMost)
{
    Sender s;
    LiveChatInput input(s.fn());
    input.show();
    QLineEdit *edit = input.controller();
    edit->setFocus();
    // Typed key by key, so that the field's own limit is what stops the last five.
    QTest::keyClicks(edit, QString(205, u'a'));
    EXPECT_EQ(edit->text().size(), 200) << "typing stops at the limit";

    // Insertion at the cursor, refused when it would pass the limit.
    edit->setText(QString(195, u'b'));
    edit->setCursorPosition(10);
    // 195 characters and these 5 make exactly 200, which is still allowed. The cursor moves from
    // 10 to 15, behind the inserted text.
    LiveExtras::insertText(edit, "@ana ");
    EXPECT_EQ(edit->text().size(), 200);
    EXPECT_EQ(edit->text().mid(10, 5), "@ana ");
    EXPECT_EQ(edit->cursorPosition(), 15);
    LiveExtras::insertText(edit, "x");
    EXPECT_EQ(edit->text().size(), 200) << "one more would pass the limit";

    edit->setText("oi ");
    // Selects "oi" but not the space behind it, so the space must survive the replacement.
    edit->setSelection(0, 2);
    LiveExtras::insertText(edit, "olá");
    EXPECT_EQ(edit->text(), "olá ") << "a selection is replaced";
}

// The bar as a member sees it over the video: typing, silenced, with the emoji strip open, at 420 and 300 wide.
TEST(ChatInput, PicturesOfEveryForm)
{
    const QString dir = qEnvironmentVariable("ZOMLY_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZOMLY_SHOTS to a folder to write the screenshots";
    for (const int width : {420, 300}) {
        Sender s;
        // Filled by its palette: a style sheet would paint every child's background over the pill.
        QWidget backdrop;
        QPalette pal = backdrop.palette();
        pal.setColor(QPalette::Window, QColor(0x3a, 0x2f, 0x4a));
        backdrop.setPalette(pal);
        backdrop.setAutoFillBackground(true);
        backdrop.resize(width, 150);
        LiveChatInput input(s.fn(), {}, &backdrop);
        input.setGeometry(10, 10, width - 20, 130);
        backdrop.show();
        // A lambda of its own because ASSERT_TRUE returns from the function around it: a failed
        // save ends only this call and the other forms are still taken.
        const auto save = [&](const QString &form) {
            // Handles the pending layout and show events, so the picture shows the form just set.
            QCoreApplication::processEvents();
            ASSERT_TRUE(backdrop.grab().save(QStringLiteral("%1/chat-input-%2-%3.png").arg(dir, form).arg(width)));
        };
        input.controller()->setText("boa noite, Bruno!");
        save("typing");
        input.emojiButton()->click();
        ASSERT_TRUE(input.emojiStrip()->isVisible());
        save("emojis");
        input.setHint(QString("Você foi silenciado nesta live"));
        EXPECT_FALSE(input.emojiStrip()->isVisible());
        save("silenced");
    }
}
