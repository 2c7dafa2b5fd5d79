#include "component/LiveExtras/ChatInput.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// A send action the test answers by hand.
struct Sender
{
    QStringList sent;
    std::optional<bool> answer; // none: still pending
    LiveChatInput::Send fn()
    {
        return [this](QString text) -> QCoro::Task<bool> { return reply(this, text); };
    }
    static QCoro::Task<bool> reply(Sender *self, QString text)
    {
        self->sent << text;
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
    EXPECT_EQ(s.sent, QStringList{"olá pessoal"});
    EXPECT_EQ(edit->text(), "  olá pessoal  ") << "a refused line stays for another try";

    s.answer = true;
    input.submit();
    ASSERT_TRUE(test::waitUntil([&] { return !input.pending(); }, 2000));
    EXPECT_EQ(s.sent.size(), 2);
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST(ChatInput, RefusesWhileHintGiftOrPendingSend)
{
    Sender s;
    LiveChatInput input(s.fn());
    input.show();
    input.controller()->setText("oi");

    input.setHint(QString("Você foi silenciado nesta live"));
    EXPECT_EQ(input.controller()->placeholderText(), "Você foi silenciado nesta live");
    EXPECT_FALSE(input.controller()->isEnabled());
    input.submit();
    input.setHint(std::nullopt);
    EXPECT_EQ(input.controller()->placeholderText(), "Diga algo...");

    input.setGiftPlaying(true);
    input.submit();
    EXPECT_FALSE(input.controller()->isEnabled());
    input.setGiftPlaying(false);
    EXPECT_TRUE(s.sent.isEmpty());

    // One send at a time: a second submit while the first is pending is ignored.
    input.submit();
    input.submit();
    EXPECT_TRUE(input.pending());
    EXPECT_FALSE(input.controller()->isEnabled());
    s.answer = true;
    ASSERT_TRUE(test::waitUntil([&] { return !input.pending(); }, 2000));
    EXPECT_EQ(s.sent.size(), 1);
}

TEST(ChatInput, TwoHundredCharactersAtMost)
{
    Sender s;
    LiveChatInput input(s.fn());
    input.show();
    QLineEdit *edit = input.controller();
    edit->setFocus();
    QTest::keyClicks(edit, QString(205, u'a'));
    EXPECT_EQ(edit->text().size(), 200) << "typing stops at the limit";

    // Insertion at the cursor, refused when it would pass the limit.
    edit->setText(QString(195, u'b'));
    edit->setCursorPosition(10);
    LiveExtras::insertText(edit, "@ana ");
    EXPECT_EQ(edit->text().size(), 200);
    EXPECT_EQ(edit->text().mid(10, 5), "@ana ");
    EXPECT_EQ(edit->cursorPosition(), 15);
    LiveExtras::insertText(edit, "x");
    EXPECT_EQ(edit->text().size(), 200) << "one more would pass the limit";

    edit->setText("oi ");
    edit->setSelection(0, 2);
    LiveExtras::insertText(edit, "olá");
    EXPECT_EQ(edit->text(), "olá ") << "a selection is replaced";
}
