// The composer the support conversation shares with private messages: Enter starts a new line and never
// sends, the field grows one line at a time up to its most, and what passes the limit is refused.
#include "activity/inbox/InboxChat.h"
#include "activity/messages/ChatView.h"
#include "component/SafeText.h"

#include <QSignalSpy>
#include <QTextCursor>
#include <QTest>
#include <gtest/gtest.h>

TEST(InboxComposer, EnterIsANewLineTheFieldGrowsToItsMostAndTheLimitHolds)
{
    struct Case
    {
        const char *what;
        int lines; // 0: the composer's own defaults
        int most;
        int shownLines;
    } cases[] = {
        {"support conversation", 6, InboxChat::kMaxLength, 6},
        {"private message", 0, ChatView::kMaxGraphemes, 5},
    };
    for (const Case &c : cases) {
        ChatComposer composer;
        if (c.lines)
            composer.setLimits(c.lines, c.most);
        composer.resize(420, 200);
        composer.show();
        QSignalSpy asked(&composer, &ChatComposer::sendAsked);
        composer.field()->setFocus();
        QTest::keyClicks(composer.field(), "oi");
        QTest::keyClick(composer.field(), Qt::Key_Return);
        QTest::keyClicks(composer.field(), "tudo bem");
        QTest::keyClick(composer.field(), Qt::Key_Enter);
        EXPECT_EQ(composer.text(), "oi\ntudo bem\n") << c.what;
        EXPECT_EQ(asked.count(), 0) << c.what << ": Enter sent";

        // One more line each time until the most; the height then stays.
        const int line = QFontMetrics(composer.field()->font()).lineSpacing();
        QString text = "linha";
        QList<int> heights;
        for (int n = 1; n <= c.shownLines + 2; ++n, text += "\nlinha") {
            composer.setText(text);
            heights << composer.field()->height();
        }
        for (int n = 1; n <= c.shownLines + 2; ++n)
            EXPECT_EQ(heights.at(n - 1), std::min(n, c.shownLines) * line + 24) << c.what << ", " << n << " lines";

        // The limit counts what a reader sees as one character: a joined family is one.
        const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        QString full(c.most - 1, u'a');
        full += family;
        composer.setText(full);
        EXPECT_EQ(composer.text(), full) << c.what << ": the limit itself is refused";
        // A key typed in the middle at the limit is refused; the end of the text stays.
        QTextCursor caret = composer.field()->textCursor();
        caret.setPosition(3);
        composer.field()->setTextCursor(caret);
        QTest::keyClicks(composer.field(), "b");
        EXPECT_EQ(composer.text(), full) << c.what;
        EXPECT_EQ(composer.field()->textCursor().position(), 3) << c.what;
        // With room for two, a three-key paste in the middle keeps its first two and the end.
        composer.setText(full.mid(2));
        caret.setPosition(3);
        composer.field()->setTextCursor(caret);
        composer.field()->insertPlainText("xyz");
        EXPECT_EQ(composer.text(), full.mid(2, 3) + "xy" + full.mid(5)) << c.what;
        composer.setText(full + "xyz");
        EXPECT_EQ(composer.text(), full) << c.what << ": a paste past the limit is cut there";
        EXPECT_EQ(asked.count(), 0) << c.what;
    }
}
