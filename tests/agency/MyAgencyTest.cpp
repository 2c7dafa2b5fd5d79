// A streamer's own agency on the real page against the stand-in: invites, accepting, declining, leaving,
// the reload on "agency:changed" and replies that arrive out of order.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/agency/MyAgency.h"
#include "component/Ui.h"
#include "support/PrintQString.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Every test acts as the same member, signed in before the page exists. Accepting, declining and
// leaving each wait for a confirmation, so a test starts the task, calls answer() to press a
// button, and only then awaits the task. The log, cleared at the end of SetUp, shows what was
// really sent.
class MyAgencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        Api::securityToken = "demo-streamer-mel";
        test::await(Session::refresh());
        root.resize(520, 860);
        root.navigator()->push(new QWidget);
        root.show();
        service->clearLog();
    }
    void TearDown() override
    {
        root.navigator()->replaceAll(new QWidget);
        test::await(Session::clear());
    }
    MyAgency *open()
    {
        auto *page = new MyAgency;
        root.navigator()->push(page);
        // Waits for the first record, so callers may read record() straight away. EXPECT is used
        // because an ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(test::waitUntil([&] { return page->record().has_value(); }));
        return page;
    }
    // Must be called between starting a task and awaiting it, since the task stays suspended until
    // the dialog is answered. If the button does not appear in time it returns false, and the
    // caller's ASSERT ends the test before an await that could not finish.
    bool answer(bool ok)
    {
        QPushButton *b = nullptr;
        if (!test::waitUntil([&] { return (b = root.findChild<QPushButton *>(ok ? "ok" : "cancel")) != nullptr; }))
            return false;
        b->click();
        return true;
    }
    QJsonArray sent(const QString &method, const QString &path)
    {
        QJsonArray out;
        for (const QJsonValue &r : service->log())
            if (r["method"].toString() == method && r["path"].toString() == path)
                out.append(r);
        return out;
    }
    // Gives the texts in the order of the widgets on the page, so a comparison checks order as
    // well as content. A name that is not there gives an empty list.
    QStringList texts(QWidget *page, const char *name)
    {
        QStringList out;
        for (SafeText *t : page->findChildren<SafeText *>(name))
            out << t->text();
        return out;
    }
    QString notice() const { return test::noticeText(root); }
    void shoot(const QString &name)
    {
        for (const auto &[width, suffix] : {std::pair{420, "-narrow"}, std::pair{1100, "-wide"}}) {
            root.resize(width, 860);
            QTest::qWait(60);
            test::saveShot(root, "agency", name + QString::fromLatin1(suffix));
        }
        root.resize(520, 860);
        QTest::qWait(20);
    }

    StandIn *service = nullptr;
    RootHost root{false};
};

TEST_F(MyAgencyTest, InvitesAcceptWithWelcomeThenLeave)
{
    MyAgency *page = open();
    EXPECT_EQ(texts(page, "agencyName"), (QStringList{"Estrela Talentos", "Rede Brilho"}));
    EXPECT_EQ(texts(page, "agencyCity"), (QStringList{"São Paulo/SP", "Rio de Janeiro/RJ"}));
    EXPECT_EQ(texts(page, "noAgency"), QStringList{"Você ainda não faz parte de uma agência."});
    shoot("my-agency-invites");

    // Cancelling asks nothing of the service.
    service->clearLog();
    const QJsonObject estrela = Json::maps(Json::list(*page->record(), u"invites")).first();
    auto accepting = page->accept(estrela);
    ASSERT_TRUE(answer(false));
    test::await(std::move(accepting));
    EXPECT_TRUE(service->log().isEmpty());

    // The invite map read earlier is passed again: accept() works from the map it is given, and
    // the cancelled try has not used it up.
    accepting = page->accept(estrela);
    ASSERT_TRUE(answer(true));
    test::await(std::move(accepting));
    const QJsonArray posts = sent("POST", "/user/me/agency/invites/inv-501-mel/accept");
    ASSERT_EQ(posts.size(), 1);
    // The request carries an empty JSON object, not an empty body.
    EXPECT_EQ(posts.first()["body"].toString(), "{}");
    EXPECT_EQ(sent("GET", "/user/me").size(), 1) << "the member's record follows the change";
    EXPECT_EQ(notice(), "Pronto! Agora você faz parte de Estrela Talentos.");
    ASSERT_TRUE(page->findChild<QWidget *>("currentAgency"));
    EXPECT_EQ(texts(page, "agencyShare").last(), "Você fica com 60% de cada presente");
    shoot("my-agency-current");

    // Accepting the other one while in an agency names both.
    const QJsonObject brilho = Json::maps(Json::list(*page->record(), u"invites")).first();
    accepting = page->accept(brilho);
    QWidget *dialog = nullptr;
    // Here the button only tells that the dialog is up. It is not pressed yet, because the
    // question has to be read first.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = root.findChild<QPushButton *>("ok")) != nullptr; }));
    bool named = false;
    for (SafeText *t : root.findChildren<SafeText *>())
        named |= t->text() == "Aceitar o convite de Rede Brilho? Você sai de Estrela Talentos e fica com 65% de cada presente.";
    EXPECT_TRUE(named);
    // Cancelled, so the member is still in Estrela Talentos when leave() is tested next.
    ASSERT_TRUE(answer(false));
    test::await(std::move(accepting));

    service->clearLog();
    auto leaving = page->leave();
    ASSERT_TRUE(answer(true));
    test::await(std::move(leaving));
    const QJsonArray deletes = sent("DELETE", "/user/me/agency");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.first()["body"].toString(), "{}");
    EXPECT_EQ(sent("GET", "/user/me").size(), 1);
    EXPECT_FALSE(page->findChild<QWidget *>("currentAgency"));

    service->clearLog();
    // The map was read before leaving, and the invite can still be declined with it. After that no
    // invite is left, so the sentence shown is a different one from the one at the start.
    auto declining = page->decline(brilho);
    ASSERT_TRUE(answer(true));
    test::await(std::move(declining));
    EXPECT_EQ(sent("POST", "/user/me/agency/invites/inv-502-mel/decline").first()["body"].toString(), "{}");
    EXPECT_EQ(texts(page, "noAgency"),
              QStringList{"Você não faz parte de uma agência. Quando uma agência convidar você, o convite aparece aqui."});
    EXPECT_FALSE(page->findChild<QWidget *>("invitesHeading"));
    shoot("my-agency-none");
}

TEST_F(MyAgencyTest, AFailedAcceptShowsNoWelcomeAndABadIdSendsNothing)
{
    MyAgency *page = open();
    // The error serves one request. After it there must be no refresh of the member and no current
    // agency, since nothing has changed.
    service->scriptJson("POST", "/user/me/agency/invites/inv-501-mel/accept", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Tente mais tarde."}}}});
    const QJsonObject estrela = Json::maps(Json::list(*page->record(), u"invites")).first();
    auto accepting = page->accept(estrela);
    ASSERT_TRUE(answer(true));
    test::await(std::move(accepting));
    EXPECT_EQ(notice(), "Tente mais tarde.");
    EXPECT_TRUE(sent("GET", "/user/me").isEmpty());
    EXPECT_FALSE(page->findChild<QWidget *>("currentAgency"));

    service->clearLog();
    QJsonObject bad = estrela;
    bad["id"] = "../x";
    accepting = page->accept(bad);
    // The question is still asked for a bad id. The id is refused only after the confirmation,
    // before any request goes out.
    ASSERT_TRUE(answer(true));
    test::await(std::move(accepting));
    EXPECT_TRUE(service->log().isEmpty());
    EXPECT_FALSE(notice().isEmpty());
}

TEST_F(MyAgencyTest, AgencyChangedReloadsOnlyWhileOpen)
{
    // A QPointer, because the page is deleted during the test and its end has to be noticed.
    QPointer<MyAgency> page = open();
    service->clearLog();
    emit Chat::instance().events(QJsonObject{{"event", "agency:changed"}});
    // Sent right after the event that matters. If this one caused a reload too, the count after
    // the pause would be 2 and not 1.
    emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}});
    ASSERT_TRUE(test::waitUntil([&] { return sent("GET", "/user/me/agency").size() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(sent("GET", "/user/me/agency").size(), 1);
    Navigator::close(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page; }));
    service->clearLog();
    emit Chat::instance().events(QJsonObject{{"event", "agency:changed"}});
    // Time for a reload that should not come, since its absence cannot be waited for.
    QTest::qWait(100);
    EXPECT_TRUE(sent("GET", "/user/me/agency").isEmpty());
}

TEST_F(MyAgencyTest, AnOlderLoadNeverReplacesANewerReply)
{
    MyAgency *page = open();
    // A slow load from before the accept answers last: its old record is dropped.
    service->scriptJson("GET", "/user/me/agency", 200,
                        QJsonObject{{"agency", QJsonValue::Null}, {"invites", QJsonArray{}}}, 600);
    auto slow = page->load();
    // The slow load has not answered yet, so the record from open() is still there and its invites
    // can be read.
    const QJsonObject estrela = Json::maps(Json::list(*page->record(), u"invites")).first();
    auto accepting = page->accept(estrela);
    ASSERT_TRUE(answer(true));
    test::await(std::move(accepting));
    // Awaited last, so both replies have been handled when the record is checked. The reply to the
    // older request arrives later and must still lose.
    test::await(std::move(slow));
    ASSERT_TRUE(page->record()->value("agency").isObject());
    EXPECT_EQ(page->record()->value("agency")["tradeName"].toString(), "Estrela Talentos");
}

TEST_F(MyAgencyTest, BadRecordsNeverCrash)
{
    const QString huge(1 << 20, QChar('N'));
    // A list in place of the map, then a map whose two fields are texts, then the right outline
    // with wrong types inside it and a name of 1,048,576 characters.
    const QList<QJsonValue> replies = {
        QJsonArray{1, 2},
        QJsonObject{{"agency", "x"}, {"invites", "y"}},
        QJsonObject{{"agency", QJsonObject{{"tradeName", QJsonArray{}}, {"city", 5}, {"streamerPercent", "muito"}}},
                    {"invites", QJsonArray{7, "z", QJsonObject{{"id", QJsonObject{}}, {"agency", 3}},
                                           QJsonObject{{"id", "i"}, {"agency", QJsonObject{{"tradeName", huge}, {"city", "C"}}}}}}},
    };
    for (const QJsonValue &r : replies) {
        service->scriptJson("GET", "/user/me/agency", 200, r);
        // open() is not used here because it expects a record, and a reply such as the list may
        // give none. A fixed pause and grab() cover both reading and painting.
        auto *page = new MyAgency;
        root.navigator()->push(page);
        QTest::qWait(150);
        page->grab();
        root.navigator()->pop();
    }
    service->scriptJson("GET", "/user/me/agency", 200, replies.last());
    MyAgency *page = open();
    // The last reply has four invites: 7, "z" and two maps. The number and the text are dropped,
    // while both maps are shown, even the one whose id and agency have the wrong type.
    EXPECT_EQ(page->findChildren<QWidget *>("invite").size(), 2) << "only map invites are shown";
    EXPECT_EQ(page->findChild<SectionTitle *>("invitesHeading") != nullptr, true);
}

} // namespace
