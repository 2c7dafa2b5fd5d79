#pragma once
// The purchase record of a direct purchase, read the same way by the shop, the payment screens and the
// purchases list, and the body of the request that creates one.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace PurchaseRecord {

// The coins bought; none for a purchase of credit ("coins" absent or null).
std::optional<qint64> coins(const QJsonObject &purchase);
// "{0} moedas", or "Crédito de {0}" for a purchase of credit.
QString amountLine(const QJsonObject &purchase);
QString status(const QJsonObject &purchase);
bool pending(const QJsonObject &purchase);
// "GOOGLE" or "APPLE" when a phone store took the payment; empty for a direct purchase.
QString store(const QJsonObject &purchase);

// A polled record: while it is still pending, each of `keys` it lacks (or holds as null) keeps the earlier value.
QJsonObject polled(const QJsonObject &earlier, const QJsonObject &reply, const QStringList &keys);
inline const QStringList pixKeys{QStringLiteral("pixCopiaECola")};
inline const QStringList paymentKeys{QStringLiteral("pixCopiaECola"), QStringLiteral("barcode"),
                                     QStringLiteral("boletoUrl")};

// What is bought: a package or a free amount of coins.
QJsonObject packageOrder(const QJsonValue &packageId);
QJsonObject coinsOrder(qint64 coins);
// The body of POST "/wallet/purchase/site": the order's one key, the method and, for "BOLETO" the payer,
// for "CARD" the card. A package id wins over coins when an order carries both.
QJsonObject siteRequest(const QJsonObject &order, const QString &method, const QJsonObject &payer = {},
                        const QJsonObject &card = {});

} // namespace PurchaseRecord
