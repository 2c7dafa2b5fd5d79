#pragma once
// Display texts of counts, money, percentages and dates in the current language, money typed by the member
// read back into centavos, and the defence against stacked combining marks in texts written by others.
// Values come as JSON values (numbers convert implicitly); null counts as none.
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <type_traits>

class Format
{
public:
    static QString coins(const QJsonValue &value);    // 1.234.567 / 1,234,567; at most three decimals
    static QString compact(const QJsonValue &value);  // 1,23 mil / 1.23K / 2.5M
    static QString money(const QJsonValue &centavos); // R$ 1.234,56 / R$1,234.56 / 1.234,56 R$
    static std::optional<qint64> centavosOf(const QString &text);
    static QString percent(const QJsonValue &value);  // 12,5% / 12.5%

    static std::optional<QDateTime> parseDate(const QJsonValue &value); // ISO 8601, in local time
    static QString date(const QJsonValue &value);                       // empty when unreadable
    static QString datePattern();                                       // the pattern of date(): MM/dd/yyyy in English
    static QString dateTime(const QJsonValue &value);                   // empty when unreadable

    // Text written by others with a zero-width space before marks stacked on a symbol, space or punctuation.
    static QString safeText(const QJsonValue &value);
    static QString safeText(const QString &text);
    static QString safeText(const char *text) { return safeText(QString::fromUtf8(text)); }

    // Plain C++ numbers of any width (qsizetype, long, float) without ambiguity.
    template<class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    static QJsonValue num(T v)
    {
        if constexpr (std::is_integral_v<T>)
            return QJsonValue(qint64(v));
        else
            return QJsonValue(double(v));
    }
    template<class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    static QString coins(T v) { return coins(num(v)); }
    template<class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    static QString compact(T v) { return compact(num(v)); }
    template<class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    static QString money(T centavos) { return money(num(centavos)); }
    template<class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    static QString percent(T v) { return percent(num(v)); }
};
