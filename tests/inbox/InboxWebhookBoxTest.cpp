// The webhook box: the two values Meta needs, the token masked until revealed, each copied whole.
#include "activity/inbox/InboxWebhookBox.h"
#include "component/Ui/Field.h"
#include "panel/PanelSupport.h"
#include "util/I18n.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

QString labelText(QWidget *box, const char *name)
{
    auto *l = box->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

bool selectable(QWidget *box, const char *name)
{
    auto *l = box->findChild<QLabel *>(QString::fromLatin1(name));
    return l && (l->textInteractionFlags() & Qt::TextSelectableByMouse);
}

} // namespace

TEST(InboxWebhookBox, TheTokenShowsMaskedAndEachValueCopiesWhole)
{
    paneltest::Host host(QSize(480, 800));
    auto *box = new InboxWebhookBox(QJsonObject{{"url", "https://api.zomly.com.br/inbox/webhook"}, {"verifyToken", "tok-5a1f"}});
    host.nav()->push(box);
    // Runs the event loop for 50 ms, so that work queued by the push is handled before the labels
    // are read and clicked.
    QTest::qWait(50);
    EXPECT_EQ(labelText(box, "webhookUrl"), "https://api.zomly.com.br/inbox/webhook");
    EXPECT_TRUE(selectable(box, "webhookUrl"));
    EXPECT_FALSE(labelText(box, "webhookToken").contains("tok"));
    EXPECT_FALSE(labelText(box, "webhookToken").isEmpty());
    EXPECT_FALSE(selectable(box, "webhookToken")) << "selecting the mask would copy dots";
    test::saveShot(*host.root, "inbox", "webhook-box-masked");

    // The copy gives the token itself, masked or not.
    paneltest::click(box->findChild<QWidget *>("copyToken"));
    // Compared while the label still shows the mask, so a copy taken from the label's text would
    // fail here.
    EXPECT_EQ(QApplication::clipboard()->text(), "tok-5a1f");
    EXPECT_EQ(test::noticeText(*host.root), "Token de verificação copiado");
    paneltest::click(box->findChild<QWidget *>("reveal"));
    EXPECT_TRUE(box->tokenRevealed());
    EXPECT_EQ(labelText(box, "webhookToken"), "tok-5a1f");
    EXPECT_TRUE(selectable(box, "webhookToken"));
    test::saveShot(*host.root, "inbox", "webhook-box-revealed");
    paneltest::click(box->findChild<QWidget *>("copyUrl"));
    EXPECT_EQ(QApplication::clipboard()->text(), "https://api.zomly.com.br/inbox/webhook");
    EXPECT_EQ(test::noticeText(*host.root), "Endereço copiado");
    box->setTokenRevealed(false);
    EXPECT_FALSE(labelText(box, "webhookToken").contains("tok"));
}

TEST(InboxWebhookBox, WithoutTheRecordBothValuesAreEmpty)
{
    paneltest::Host host(QSize(480, 800));
    test::await(I18n::set("en"));
    // The address is of the wrong kind and the token is missing; both must read as empty, and the
    // 3 must not show up as text.
    auto *box = new InboxWebhookBox(QJsonObject{{"url", 3}});
    host.nav()->push(box);
    QTest::qWait(50);
    EXPECT_EQ(labelText(box, "webhookUrl"), "");
    EXPECT_EQ(labelText(box, "webhookToken"), "");
    // A known text goes in first, so the empty clipboard below proves that the click wrote an
    // empty token over it instead of doing nothing.
    QApplication::clipboard()->setText("before");
    paneltest::click(box->findChild<QWidget *>("copyToken"));
    EXPECT_EQ(QApplication::clipboard()->text(), "");
    EXPECT_EQ(test::noticeText(*host.root), "Verification token copied");
    test::saveShot(*host.root, "inbox", "webhook-box-empty-en");
    // The language is not tied to the box, and the first test expects Portuguese notices, so it is
    // put back.
    test::await(I18n::set("pt"));
}
