// Session against the stand-in service; the token store here is the no-secret-service fallback.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Push.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

const QString kAna = QStringLiteral("demo-member-ana");

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        Api::init();
    }
    void TearDown() override { test::await(Session::clear()); }

    // Reads the token store itself, so a test can tell what was persisted from what is only held
    // in Api::securityToken.
    static std::optional<QString> stored() { return test::await(TokenStore::read()); }
    static int meRequests() { return StandIn::shared().log("/user/me").size(); }
};

TEST_F(SessionTest, RestoreWithoutTokenMakesNoRequest)
{
    EXPECT_FALSE(test::await(Session::restore()));
    EXPECT_FALSE(Api::securityToken.has_value());
    EXPECT_EQ(meRequests(), 0);
}

TEST_F(SessionTest, StartStoresTokenAndLoadsRecord)
{
    // Start sets both the token and the user record, yet listeners must hear of it once, when both
    // are in place.
    int notices = 0;
    QObject ctx;
    QObject::connect(&Session::instance(), &Session::changed, &ctx, [&] { ++notices; });
    test::await(Session::start(QJsonObject{{"securityToken", kAna}}));
    EXPECT_EQ(Api::securityToken, kAna);
    EXPECT_EQ(stored(), kAna);
    ASSERT_TRUE(Session::instance().user.has_value());
    EXPECT_EQ(Session::instance().user->value("username").toString(), "ana");
    EXPECT_FALSE(Session::instance().user->contains("password"));
    EXPECT_EQ(notices, 1);

    // The next run restores from the store.
    Api::securityToken.reset();
    // Only the in-memory copies are dropped, as after a process exit. The stored token remains, so
    // restore has to read it back and fetch the record again.
    Session::instance().user.reset();
    EXPECT_TRUE(test::await(Session::restore()));
    EXPECT_EQ(Api::securityToken, kAna);
    EXPECT_EQ(Session::instance().user->value("id").toInt(), 1);
}

TEST_F(SessionTest, StartWithoutTokenFailsBeforeStoring)
{
    // The replies cover a missing token, a token that is a number, and two replies that are not
    // objects at all.
    for (const QJsonValue &reply : {QJsonValue(QJsonObject{}), QJsonValue(QJsonObject{{"securityToken", 12}}),
                                    QJsonValue("securityToken"), QJsonValue(QJsonArray{})}) {
        EXPECT_ANY_THROW(test::await(Session::start(reply)));
        EXPECT_FALSE(Api::securityToken.has_value());
        EXPECT_FALSE(stored().has_value());
    }
    // The token is checked before anything else happens, so a bad reply costs no record request
    // either.
    EXPECT_EQ(meRequests(), 0);
}

TEST_F(SessionTest, RestoreRejectedClearsStoredTokenOtherFailuresKeepIt)
{
    struct Case
    {
        int status;
        bool keeps;
    };
    // Status 0 stands for a dropped connection. Only 401 and 403 say the token itself was refused;
    // a 500 or a lost connection says nothing about it, so the user stays signed in for a later
    // try.
    for (const Case c : {Case{401, false}, Case{403, false}, Case{500, true}, Case{0, true}}) {
        SCOPED_TRACE(c.status);
        // Written straight to the store, leaving memory empty: a token found in Api::securityToken
        // afterwards was put there by restore.
        test::await(TokenStore::write(kAna));
        if (c.status)
            StandIn::shared().scriptJson("GET", "/user/me", c.status, QJsonObject{{"$error", QJsonObject{{"msg", "não"}}}});
        else
            StandIn::shared().scriptDrop("GET", "/user/me");
        // Starts at -1 because 0 is a real expected value. If restore threw nothing, the drop case
        // would otherwise pass unnoticed.
        int status = -1;
        bool sawStoredAtError = false;
        try {
            test::await(Session::restore());
        } catch (const ApiException &e) {
            status = e.status;
            // By the time the caller hears of the rejection, the token is gone from the store.
            sawStoredAtError = stored().has_value();
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(sawStoredAtError, c.keeps);
        EXPECT_EQ(Api::securityToken.has_value(), c.keeps);
        EXPECT_FALSE(Session::instance().user.has_value());
        // The 500 and 0 cases leave a token in memory and in the store, which must not leak into
        // the next round.
        test::await(Session::clear());
    }
}

TEST_F(SessionTest, RefreshRejectsNonMapAndKeepsRecord)
{
    test::await(Session::start(QJsonObject{{"securityToken", kAna}}));
    // All four arrive with status 200, so the refusal comes from the body: an array, a string, an
    // empty body and text that is not JSON. The record loaded by start must survive each one.
    for (const QByteArray &body : {QByteArray("[1]"), QByteArray("\"x\""), QByteArray(""), QByteArray("nope")}) {
        StandIn::shared().scriptRaw("GET", "/user/me", 200, body);
        EXPECT_ANY_THROW(test::await(Session::refresh()));
        ASSERT_TRUE(Session::instance().user.has_value());
        EXPECT_EQ(Session::instance().user->value("username").toString(), "ana");
    }
}

TEST_F(SessionTest, ClearForgetsEverythingBeforeNotifying)
{
    test::await(Session::start(QJsonObject{{"securityToken", kAna}}));
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    // Set by hand, like the chat fields below, so that clear has non-default state to reset.
    Push::started = true;
    Chat::instance().chats = 3;
    Chat::instance().openId = "c1";

    bool checked = false;
    QObject ctx;
    // The checks run inside the slot because the order matters: a listener reacting to the change
    // must already see every part signed out. Checking after clear returns would not catch a
    // signal sent too early.
    QObject::connect(&Session::instance(), &Session::changed, &ctx, [&] {
        checked = true;
        EXPECT_FALSE(Api::securityToken.has_value());
        EXPECT_FALSE(Push::started);
        EXPECT_FALSE(Realtime::connected());
        EXPECT_EQ(Realtime::socket(), nullptr);
        EXPECT_EQ(Chat::instance().chats, 0);
        EXPECT_FALSE(Chat::instance().openId.has_value());
        EXPECT_FALSE(Session::instance().user.has_value());
        EXPECT_FALSE(stored().has_value());
    });
    test::await(Session::clear());
    // Without this, a clear that sent no signal would skip all the checks above and still pass.
    EXPECT_TRUE(checked);

    StandIn::shared().scriptJson("GET", "/after", 200, QJsonObject{});
    test::await(Api::get("/after"));
    // Each logged header is an array with its name first. Names are lower-cased since HTTP header
    // names ignore case.
    for (const QJsonValue &h : StandIn::shared().log("/after").at(0).toObject().value("headers").toArray())
        EXPECT_NE(h.toArray().at(0).toString().toLower(), "security-token");
}

TEST_F(SessionTest, LogoutPostsThenClearsEvenWhenTheCallFails)
{
    test::await(Session::start(QJsonObject{{"securityToken", kAna}}));
    test::await(Session::logout());
    const QJsonArray log = StandIn::shared().log("/user/logout");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).toObject().value("body").toString(), "{}");
    EXPECT_FALSE(Api::securityToken.has_value());
    EXPECT_FALSE(stored().has_value());

    // A second session, whose logout request is dropped by the service. Logout swallows that
    // failure and still clears the local state, so a user can sign out while offline.
    test::await(Session::start(QJsonObject{{"securityToken", "demo-streamer-bruno"}}));
    StandIn::shared().scriptDrop("POST", "/user/logout");
    EXPECT_NO_THROW(test::await(Session::logout()));
    EXPECT_FALSE(Session::instance().user.has_value());
    EXPECT_FALSE(stored().has_value());
}

TEST_F(SessionTest, RecordFlags)
{
    EXPECT_FALSE(Session::isAdmin());
    EXPECT_FALSE(Session::isStreamer());
    EXPECT_TRUE(Session::agencies().isEmpty());

    struct Case
    {
        QJsonObject record;
        bool admin, streamer;
        int agencies;
    };
    // The string entry is skipped and both objects count whatever their status, so this list
    // yields 2 agencies.
    const QJsonArray two{QJsonObject{{"status", "APPROVED"}, {"tradeName", "A"}}, "junk", QJsonObject{{"status", "PENDING"}}};
    // Flags must be real JSON booleans: 1 and "true" both read as false. An agencies value that is
    // not an array gives an empty list.
    const QList<Case> cases{
        {QJsonObject{}, false, false, 0},
        {QJsonObject{{"isAdmin", true}, {"isStreamer", true}, {"agencies", two}}, true, true, 2},
        {QJsonObject{{"isAdmin", 1}, {"isStreamer", "true"}, {"agencies", "x"}}, false, false, 0},
        {QJsonObject{{"isAdmin", false}, {"agencies", QJsonObject{}}}, false, false, 0},
    };
    for (const Case &c : cases) {
        // Assigning the record directly exercises the accessors without a request, as they read
        // from the current user on each call.
        Session::instance().user = c.record;
        EXPECT_EQ(Session::isAdmin(), c.admin);
        EXPECT_EQ(Session::isStreamer(), c.streamer);
        EXPECT_EQ(Session::agencies().size(), c.agencies);
    }
    Session::instance().user.reset();
}

TEST(TokenStoreFallback, OwnerOnlyFileWhenNoSecretService)
{
    // With a session bus the token could go to a keyring instead, and the file checks below would
    // not apply.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present; the keyring test covers that path";
    test::await(TokenStore::write("tok-file"));
    EXPECT_FALSE(TokenStore::lastUsedKeychain());
    const QFileInfo info(TokenStore::fallbackPath());
    ASSERT_TRUE(info.exists());
    // Every group and other bit, so that masking with it must leave nothing. The folder is held to
    // the same rule as the file.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                        QFile::ExeOther;
    EXPECT_EQ(info.permissions() & others, QFileDevice::Permissions{});
    EXPECT_TRUE(info.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & others, QFileDevice::Permissions{});
    EXPECT_EQ(test::await(TokenStore::read()), "tok-file");
    test::await(TokenStore::remove());
    EXPECT_FALSE(QFileInfo::exists(TokenStore::fallbackPath()));
    // After removal a read reports no token rather than failing.
    EXPECT_EQ(test::await(TokenStore::read()), std::nullopt);
}

} // namespace
