/*
 * Holds stateless readers and builders over purchase JSON, so that the rules for telling coins
 * from credit, pending from final, and store from direct purchases sit in one place. status() is
 * the base: pending() compares it, and polled() relies on pending() to decide whether a reply may
 * be completed from the earlier record.
 */
#include "activity/sitePayment/PurchaseRecord.h"

#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

namespace PurchaseRecord {

std::optional<qint64> coins(const QJsonObject &purchase)
{
    return Json::integer(purchase.value(u"coins"));
}

QString amountLine(const QJsonObject &purchase)
{
    if (const std::optional<qint64> n = coins(purchase))
        return I18n::t(QStringLiteral("{0} moedas"), {Format::coins(*n)});
    return I18n::t(QStringLiteral("Crédito de {0}"),
                   {Format::money(Json::integer(purchase, u"creditCentavos"))});
}

QString status(const QJsonObject &purchase)
{
    return Json::str(purchase, u"status");
}

bool pending(const QJsonObject &purchase)
{
    return status(purchase) == QLatin1String("PENDING");
}

QString store(const QJsonObject &purchase)
{
    const QString p = Json::str(purchase, u"provider");
    return p == QLatin1String("GOOGLE") || p == QLatin1String("APPLE") ? p : QString();
}

QJsonObject polled(const QJsonObject &earlier, const QJsonObject &reply, const QStringList &keys)
{
    QJsonObject next = reply;
    // A final record is taken as it came: a payment code from the pending time must not be carried
    // into it.
    if (!pending(next))
        return next;
    // If the earlier record held pixCopiaECola and a pending reply omits it, the old code is put
    // back; a value in the reply wins.
    for (const QString &k : keys)
        if (!Json::has(next, k) && earlier.contains(k))
            next.insert(k, earlier.value(k));
    return next;
}

QJsonObject packageOrder(const QJsonValue &packageId)
{
    return Json::kv("CreditPackageId", packageId);
}

QJsonObject coinsOrder(qint64 coins)
{
    return Json::kv("coins", coins);
}

QJsonObject siteRequest(const QJsonObject &order, const QString &method, const QJsonObject &payer,
                        const QJsonObject &card)
{
    QJsonObject body;
    if (Json::has(order, u"CreditPackageId"))
        body.insert(QStringLiteral("CreditPackageId"), order.value(u"CreditPackageId"));
    else if (const std::optional<qint64> n = Json::integer(order.value(u"coins")))
        body.insert(QStringLiteral("coins"), *n);
    body.insert(QStringLiteral("method"), method);
    if (method == QLatin1String("BOLETO"))
        body.insert(QStringLiteral("payer"), payer);
    if (method == QLatin1String("CARD"))
        body.insert(QStringLiteral("card"), card);
    return body;
}

} // namespace PurchaseRecord
