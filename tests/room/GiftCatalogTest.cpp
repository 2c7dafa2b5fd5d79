/*
 * Checks the shared gift catalog cache: a mixed list is stored, read back by id and by name, and
 * must survive a rejected reply.
 */
#include "component/LiveParts/GiftCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// QJsonDocument wants an array or object at the top level, so the text is wrapped in brackets and
// its one element taken out.
QJsonValue parseValue(const char *text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); }
} // namespace

TEST(GiftCatalogCache, LookupsReadTheStoredList)
{
    // Four elements store as three because the bare 7 is dropped; both entries with id 1 stay, and
    // lookups take the first.
    GiftCatalog::store(parseValue(R"([{"id":1,"name":"Rosa"},{"id":"2","name":"Leão"},7,{"id":1,"name":"Outra"}])"), "pt");
    ASSERT_TRUE(GiftCatalog::cached());
    EXPECT_EQ(GiftCatalog::cached()->size(), 3);
    EXPECT_EQ(GiftCatalog::cachedLang(), "pt");

    ASSERT_TRUE(GiftCatalog::byId(1));
    EXPECT_EQ(GiftCatalog::byId(1)->value("name").toString(), "Rosa");
    EXPECT_TRUE(GiftCatalog::byId("2"));
    EXPECT_FALSE(GiftCatalog::byId(2)); // ids compare as received
    EXPECT_FALSE(GiftCatalog::byId(QJsonValue()));

    EXPECT_EQ(GiftCatalog::nameOf(std::nullopt), "");
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"id", 1}, {"name", "Velha"}}), "Rosa");
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"id", 99}, {"name", "Própria"}}), "Própria");
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"id", 99}}), "");
    EXPECT_EQ(GiftCatalog::nameOf(QJsonObject{{"name", 5}}), "5");

    // A reply that is not a list leaves the cache as it was.
    EXPECT_THROW(GiftCatalog::store(parseValue(R"({"rows":[]})"), "en"), std::exception);
    EXPECT_EQ(GiftCatalog::cachedLang(), "pt");
    EXPECT_EQ(GiftCatalog::cached()->size(), 3);
}
