// The security token in a real secret service (run by with-keyring.sh under a private session bus).
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(Keyring, TokenLivesInTheSecretServiceOnly)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through with-keyring.sh";

    // A copy left in the fallback file from a run without a secret service goes away on the next write.
    QDir().mkpath(QFileInfo(TokenStore::fallbackPath()).absolutePath());
    QFile stale(TokenStore::fallbackPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old-token");
    stale.close();

    test::await(TokenStore::write("tok-keyring"));
    EXPECT_TRUE(TokenStore::lastUsedKeychain());
    EXPECT_FALSE(QFileInfo::exists(TokenStore::fallbackPath()));
    EXPECT_EQ(test::await(TokenStore::read()), "tok-keyring");
    EXPECT_TRUE(TokenStore::lastUsedKeychain());

    test::await(TokenStore::remove());
    EXPECT_EQ(test::await(TokenStore::read()), std::nullopt);
    EXPECT_TRUE(TokenStore::lastUsedKeychain());
}

TEST(Keyring, SessionStartsAndRestoresThroughIt)
{
    StandIn *service = test::freshService();
    ASSERT_TRUE(service);
    
    test::await(Session::start(QJsonObject{{"securityToken", "demo-streamer-bruno"}}));
    EXPECT_TRUE(TokenStore::lastUsedKeychain());
    EXPECT_FALSE(QFileInfo::exists(TokenStore::fallbackPath()));

    Api::securityToken.reset();
    Session::instance().user.reset();
    EXPECT_TRUE(test::await(Session::restore()));
    EXPECT_TRUE(Session::isStreamer());

    test::await(Session::clear());
    EXPECT_EQ(test::await(TokenStore::read()), std::nullopt);
}

} // namespace
