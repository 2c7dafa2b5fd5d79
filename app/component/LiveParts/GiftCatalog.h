#pragma once
// The gift catalog of the service, fetched once per UI language and read by id and by name.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class GiftCatalog
{
public:
    // The cached list when it is of the current language, else GET "/wallet/gifts".
    // Fails with the fetch's ApiException, or when the reply is not a list.
    static QCoro::Task<QList<QJsonObject>> load();

    static std::optional<QJsonObject> byId(const QJsonValue &id);
    static QString nameOf(const std::optional<QJsonObject> &gift);

    // What load keeps of a reply: the list's maps, stored with the language. Throws when the
    // reply is not a list, leaving the previous cache.
    static QList<QJsonObject> store(const QJsonValue &reply, const QString &lang);
    static std::optional<QList<QJsonObject>> cached();
    // Drops the cached list: staff changed the catalogue, the next load asks again.
    static void forget();
    static QString cachedLang();
};
