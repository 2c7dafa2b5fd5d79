#pragma once
// Reading server records the same way everywhere: a value of the wrong kind counts as absent,
// "as an integer" takes any JSON number's integer part, and "true" means exactly JSON true.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace Json {

// Present only when the value is of the asked kind.
std::optional<QString> str(const QJsonValue &v);
std::optional<qint64> integer(const QJsonValue &v);     // a finite JSON number's integer part
std::optional<double> number(const QJsonValue &v);       // a finite JSON number
std::optional<QJsonObject> map(const QJsonValue &v);
std::optional<QJsonArray> list(const QJsonValue &v);

// Key shorthands with a fallback for the absent case.
QString str(const QJsonObject &o, QStringView key, const QString &fallback = {});
qint64 integer(const QJsonObject &o, QStringView key, qint64 fallback = 0);
double number(const QJsonObject &o, QStringView key, double fallback = 0);
bool isTrue(const QJsonObject &o, QStringView key);      // exactly JSON true
QJsonObject map(const QJsonObject &o, QStringView key);  // empty when absent or not a map
QJsonArray list(const QJsonObject &o, QStringView key);  // empty when absent or not a list
bool has(const QJsonObject &o, QStringView key);         // present and not null

// The maps of a list, in order; other elements are skipped.
QList<QJsonObject> maps(const QJsonArray &a);

// A number or its text form as an integer: "12" -> 12, 12.9 -> 12, else none.
std::optional<qint64> integerOrText(const QJsonValue &v);

// One- and two-key maps. Coroutine bodies build their bodies with these: braced lists there trip g++ 12.
QJsonObject kv(const char *key, const QJsonValue &value);
QJsonObject kv(const char *k1, const QJsonValue &v1, const char *k2, const QJsonValue &v2);

// A map's JSON text with its keys in the given order (QJsonObject sorts them), for bodies whose order is part
// of what the service is sent.
using Pairs = QList<QPair<QString, QJsonValue>>;
QByteArray ordered(const Pairs &pairs);

} // namespace Json
