#include "component/LiveParts/GiftCatalog.h"

#include "component/LiveParts/LiveText.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QJsonArray>
#include <stdexcept>

namespace {

struct Cache
{
    std::optional<QList<QJsonObject>> list;
    QString lang;
};

Cache &cache()
{
    static Cache c;
    return c;
}

bool catalogPresent(const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); }

} // namespace

QCoro::Task<QList<QJsonObject>> GiftCatalog::load()
{
    // The reply is in the language of the request: a language change during the fetch must not
    // label it with the new one.
    const QString lang = I18n::instance().lang();
    if (cache().list && cache().lang == lang) {
        // A copy: returning the cached list itself from a coroutine would move it out of the cache.
        QList<QJsonObject> gifts = *cache().list;
        co_return gifts;
    }
    const QJsonValue reply = co_await Api::get(QStringLiteral("/wallet/gifts"));
    co_return store(reply, lang);
}

QList<QJsonObject> GiftCatalog::store(const QJsonValue &reply, const QString &lang)
{
    const auto list = Json::list(reply);
    if (!list)
        throw std::runtime_error("gift catalog reply is not a list");
    // Elements that are not maps carry no gift.
    QList<QJsonObject> gifts = Json::maps(*list);
    cache().list = gifts;
    cache().lang = lang;
    return gifts;
}

std::optional<QList<QJsonObject>> GiftCatalog::cached() { return cache().list; }

QString GiftCatalog::cachedLang() { return cache().lang; }

void GiftCatalog::forget()
{
    cache().list.reset();
    cache().lang.clear();
}

std::optional<QJsonObject> GiftCatalog::byId(const QJsonValue &id)
{
    if (!cache().list)
        return std::nullopt;
    for (const QJsonObject &gift : *cache().list)
        if (gift.value(u"id") == id)
            return gift;
    return std::nullopt;
}

QString GiftCatalog::nameOf(const std::optional<QJsonObject> &gift)
{
    if (!gift)
        return {};
    const QJsonValue id = gift->value(u"id");
    if (catalogPresent(id))
        if (const auto known = byId(id))
            return SafeText::name(LiveParts::textOf(known->value(u"name")).value_or(QString()));
    return SafeText::name(LiveParts::textOf(gift->value(u"name")).value_or(QString()));
}
