#include "component/LiveParts/GiftCatalog.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/I18n.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

class GiftCatalogLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        Api::init();
        test::await(I18n::set("pt"));
    }
    void TearDown() override { test::await(I18n::set("pt")); }

    int fetches() { return int(StandIn::shared().log("/wallet/gifts").size()); }
    void serve(const QJsonValue &gifts) { StandIn::shared().scriptJson("GET", "/wallet/gifts", 200, gifts); }
};

} // namespace

TEST_F(GiftCatalogLoad, CachedPerLanguage)
{
    // Other tests leave a cache behind: start from a language it is not in.
    const QString a = GiftCatalog::cachedLang() == "en" ? "es" : "en";
    const QString b = a == "en" ? "es" : "en";
    test::await(I18n::set(a));
    serve(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rosa"}}});
    auto gifts = test::await(GiftCatalog::load());
    ASSERT_EQ(gifts.size(), 1);
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"id", 1}}), "Rosa");
    EXPECT_EQ(fetches(), 1);
    // Served from the cache, which stays whole for every later opening.
    EXPECT_EQ(test::await(GiftCatalog::load()).size(), 1);
    EXPECT_EQ(test::await(GiftCatalog::load()).size(), 1);
    EXPECT_EQ(fetches(), 1);

    serve(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rose"}}});
    test::await(I18n::set(b));
    EXPECT_EQ(test::await(GiftCatalog::load()).at(0).value("name").toString(), "Rose");
    EXPECT_EQ(fetches(), 2);
    // Only one language is kept: switching back fetches again.
    serve(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rosa"}}});
    test::await(I18n::set(a));
    test::await(GiftCatalog::load());
    EXPECT_EQ(fetches(), 3);
    EXPECT_EQ(GiftCatalog::cachedLang(), a);
}

TEST_F(GiftCatalogLoad, FailuresKeepThePreviousCache)
{
    // Start from a language the cache is not in, so the first load surely fetches.
    const QString first = GiftCatalog::cachedLang() == "en" ? "es" : "en";
    test::await(I18n::set(first));
    serve(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rosa"}}});
    test::await(GiftCatalog::load());
    ASSERT_EQ(GiftCatalog::cachedLang(), first);

    test::await(I18n::set("pt"));
    StandIn::shared().scriptJson("GET", "/wallet/gifts", 200, QJsonObject{{"rows", QJsonArray{}}});
    EXPECT_ANY_THROW(test::await(GiftCatalog::load()));
    StandIn::shared().scriptJson("GET", "/wallet/gifts", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou"}}}});
    EXPECT_THROW(test::await(GiftCatalog::load()), ApiException);
    EXPECT_EQ(GiftCatalog::cachedLang(), first);
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"id", 1}}), "Rosa");
}

TEST_F(GiftCatalogLoad, ReplyKeepsTheLanguageOfItsRequest)
{
    const QString a = GiftCatalog::cachedLang() == "en" ? "es" : "en";
    test::await(I18n::set(a));
    StandIn::shared().scriptJson("GET", "/wallet/gifts", 200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Old"}}}, 300);
    auto pending = GiftCatalog::load();
    test::await(I18n::set("pt")); // the language changes while the fetch is on its way
    test::await(std::move(pending));
    EXPECT_EQ(GiftCatalog::cachedLang(), a);
    // So the catalog in the new language is still fetched.
    serve(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rosa"}}});
    test::await(GiftCatalog::load());
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"id", 1}}), "Rosa");
}
