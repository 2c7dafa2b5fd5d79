/*
 * Formats service values in the interface language and reads typed amounts and date strings back.
 * The language is read on each call, so nothing here has to be reset when it changes. coins and
 * compact split a value into digit strings with fixedParts and put it together with joinNumber;
 * date and dateTime go through parseDate and give an empty string for what it refuses. safeText
 * stands apart and changes only text that contains combining marks.
 */
#include "util/Format.h"

#include "util/I18n.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace {

// Our own symbols per language: the platform's locale data does not group four-digit Spanish amounts,
// which the client does.
struct Symbols
{
    QChar group;
    QChar decimal;
};

Symbols symbols()
{
    if (I18n::instance().lang() == QLatin1String("en"))
        return {u',', u'.'};
    return {u'.', u','};
}

const QChar kNbsp(0x00A0);

QString grouped(QString digits, QChar sep)
{
    // Goes from right to left so that an insertion does not shift the places still to come:
    // 1234567 becomes 1234.567, then 1.234.567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, sep);
    return digits;
}

// A number as a double; none and non-numbers count as 0.
double numberOf(const QJsonValue &v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : 0;
}

// Digits of |d| with at most `decimals` fraction digits, trailing zeros dropped: {integer part, fraction}.
QPair<QString, QString> fixedParts(double d, int decimals)
{
    // Rounds to the given digits and drops the sign, which joinNumber puts back: 1234.5 with three
    // decimals is "1234.500" and gives {"1234", "5"}.
    QString text = QString::number(std::abs(d), 'f', decimals);
    QString frac;
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0) {
        frac = text.mid(dot + 1);
        text.truncate(dot);
        while (frac.endsWith(u'0'))
            frac.chop(1);
    }
    return {text, frac};
}

QString joinNumber(bool negative, const QString &intPart, const QString &frac, const Symbols &s, bool group)
{
    QString out = group ? grouped(intPart, s.group) : intPart;
    if (!frac.isEmpty())
        out += s.decimal + frac;
    // No minus on a value that was rounded to zero: coins of -0.0001 shows 0, not -0.
    if (negative && (intPart != QLatin1String("0") || !frac.isEmpty()))
        out.prepend(u'-');
    return out;
}

bool isMark(char32_t cp)
{
    const QChar::Category c = QChar::category(cp);
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
}

bool isLetterOrNumber(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::abs(d) < 1e18)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// A date pattern in the common notation ("a" = AM/PM marker) turned into Qt's ("AP").
QString qtPattern(const QString &pattern)
{
    QString out;
    // Each lowercase a is replaced, so a pattern cannot carry that letter as literal text: "hh:mm
    // a" becomes "hh:mm AP".
    for (const QChar c : pattern) {
        if (c == u'a')
            out += QLatin1String("AP");
        else
            out += c;
    }
    return out;
}

} // namespace

QString Format::coins(const QJsonValue &value)
{
    const double d = numberOf(value);
    const auto [intPart, frac] = fixedParts(d, 3);
    return joinNumber(d < 0, intPart, frac, symbols(), true);
}

// Shows about three significant digits: 1234 is 1.23K in English and 12345 is 12.3K. The unit
// comes from the count of integer digits; the decimal point is then moved within the digit string
// and the digits are rounded by hand.
QString Format::compact(const QJsonValue &value)
{
    const QString lang = I18n::instance().lang();
    // From `digits` integer digits up, the value is divided by 10^power and followed by the suffix.
    struct Unit
    {
        int digits;
        int power;
        QString suffix;
    };
    QList<Unit> units{{0, 0, {}}};
    QString space;
    if (lang == QLatin1String("en")) {
        units += {{4, 3, QStringLiteral("K")}, {7, 6, QStringLiteral("M")}, {10, 9, QStringLiteral("B")},
                  {13, 12, QStringLiteral("T")}};
    } else if (lang == QLatin1String("es")) {
        // Spanish writes thousands of millions as "mil M" (10 000 000 000 -> 10 mil M), but 1000 M below that.
        units += {{4, 3, QStringLiteral("mil")}, {7, 6, QStringLiteral("M")},
                  {11, 9, QStringLiteral("mil") + kNbsp + QStringLiteral("M")}, {13, 12, QStringLiteral("B")}};
        space = kNbsp;
    } else {
        units += {{4, 3, QStringLiteral("mil")}, {7, 6, QStringLiteral("mi")}, {10, 9, QStringLiteral("bi")},
                  {13, 12, QStringLiteral("tri")}};
        space = kNbsp;
    }
    const double d = numberOf(value);
    // Exact decimal digits of the value, so that rounding works on what is shown, not on binary fractions.
    const auto [intDigits, fracDigits] = fixedParts(d, 6);
    const int magnitude = intDigits == QLatin1String("0") ? 0 : int(intDigits.size());

    int u = 0;
    // Takes the last unit whose threshold is reached, so the list must stay ascending. A Spanish
    // amount of ten digits is still under the 11 of "mil M" and shows as 1000 M.
    while (u + 1 < units.size() && magnitude >= units[u + 1].digits)
        ++u;
    // Runs again only when rounding reaches the next unit. 999999 in English: "999" is kept, the
    // next 9 carries it to "1000", and 4 digits plus power 3 reach the 7 of M. The second pass
    // starts from "0999999", keeps "099", rounds to "100" and gives 1M.
    for (;;) {
        const int p = units[u].power;
        QString digits = intDigits + fracDigits;
        int point = int(intDigits.size()) - p; // digits before the decimal point once divided
        // After a carry the value can be smaller than the unit, so zeros are added until one digit
        // stands before the point.
        while (point < 1) {
            digits.prepend(u'0');
            ++point;
        }
        const int decimals = std::max(0, 3 - point);
        const int keep = point + decimals;
        QString kept = digits.left(keep).leftJustified(keep, u'0');
        if (keep < digits.size() && digits[keep] >= u'5') {
            // Round half up on the digit string.
            int i = int(kept.size()) - 1;
            while (i >= 0 && kept[i] == u'9')
                kept[i--] = u'0';
            if (i < 0)
                kept.prepend(u'1');
            else
                kept[i] = QChar(kept[i].unicode() + 1);
        }
        QString whole = kept.left(kept.size() - decimals);
        QString frac = kept.right(decimals);
        while (whole.size() > 1 && whole.startsWith(u'0'))
            whole.remove(0, 1);
        while (frac.endsWith(u'0'))
            frac.chop(1);
        // Rounding that carries into the next power of ten takes the next unit (999,999 -> 1M).
        if (u + 1 < units.size() && int(whole.size()) + p >= units[u + 1].digits) {
            ++u;
            continue;
        }
        QString out = joinNumber(d < 0, whole, frac, symbols(), false);
        if (u > 0)
            out += space + units[u].suffix;
        return out;
    }
}

QString Format::money(const QJsonValue &centavos)
{
    // Integer arithmetic end to end: an amount never passes through floating point.
    qint64 c = 0;
    if (centavos.isDouble()) {
        const double d = centavos.toDouble();
        // Fractions of a centavo are cut towards zero. The bound keeps the cast in range, and
        // anything that is not such a number counts as 0.
        if (std::isfinite(d) && std::abs(d) < 9.2e18)
            c = qint64(std::trunc(d));
    }
    const bool negative = c < 0;
    const quint64 a = negative ? quint64(0) - quint64(c) : quint64(c);
    const Symbols s = symbols();
    const QString amount = grouped(QString::number(a / 100), s.group) + s.decimal +
                           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
    const QString sign = negative ? QStringLiteral("-") : QString();
    const QString lang = I18n::instance().lang();
    if (lang == QLatin1String("en"))
        return sign + QStringLiteral("R$") + amount;
    if (lang == QLatin1String("es"))
        return sign + amount + kNbsp + QStringLiteral("R$");
    return sign + QStringLiteral("R$") + kNbsp + amount;
}

// Reads what a member types: "R$ 1.234,56" in Portuguese loses the mark, the space and the group
// dot and gives 123456. None is returned for text without digits, with two decimal marks, or with
// more than 15 integer digits.
std::optional<qint64> Format::centavosOf(const QString &text)
{
    QString kept;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128) // ASCII digits only: other scripts' digits are not money
            kept += c;
        else if (c == u',' || c == u'.')
            kept += c;
    if (I18n::instance().lang() == QLatin1String("en")) {
        kept.remove(u',');
    } else {
        kept.remove(u'.');
        kept.replace(u',', u'.');
    }
    if (kept.count(u'.') > 1)
        return std::nullopt;
    const qsizetype dot = kept.indexOf(u'.');
    const QString intPart = dot < 0 ? kept : kept.left(dot);
    const QString frac = dot < 0 ? QString() : kept.mid(dot + 1);
    if (intPart.isEmpty() && frac.isEmpty())
        return std::nullopt;
    // Decimal rounding of the typed digits, halves away from zero (no floating-point error on 0,29 or 1,005).
    QString whole = intPart;
    // Leading zeros go first so that they do not count towards the limit of 15 digits; 15 digits
    // times 100 still fit in qint64.
    while (whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.size() > 15)
        return std::nullopt;
    qint64 c = whole.toLongLong() * 100;
    // Padding reads a single digit as tens: "5" becomes 50 centavos. The third digit alone decides
    // the rounding, so 0,295 is 29 plus 1.
    const QString cents = (frac + QStringLiteral("00")).left(2);
    c += cents.toLongLong();
    if (frac.size() > 2 && frac[2] >= u'5')
        c += 1;
    return c;
}

// A whole number shows no decimals, other values show their shortest digits: 12.5 is "12,5%"
// outside English.
QString Format::percent(const QJsonValue &value)
{
    const double d = numberOf(value);
    QString text;
    if (d == std::trunc(d) && std::abs(d) < 1e21)
        text = QString::number(d, 'f', 0);
    else
        text = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (I18n::instance().lang() != QLatin1String("en"))
        text.replace(u'.', u',');
    return text + u'%';
}

// Reads a date, optionally with time, fraction and zone, and returns it in local time. A bare date
// has empty time captures, which toInt() reads as 0, so it becomes local midnight.
std::optional<QDateTime> Format::parseDate(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?(?:(Z|z)|([+-])(\d\d):?(\d\d)?)?)?$)"));
    const QRegularExpressionMatch m = re.match(textOf(value).trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    // Fraction digits are padded or cut to milliseconds: ".5" is 500 and ".1234567" is 123.
    if (m.hasCaptured(7))
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!time.isValid())
        return std::nullopt;
    if (m.hasCaptured(8))
        return QDateTime(date, time, QTimeZone::utc()).toLocalTime();
    if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "-03:00" gives -10800 seconds, so 12:00 there is 15:00 UTC before the change to local
        // time.
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QString Format::date(const QJsonValue &value)
{
    const auto dt = parseDate(value);
    if (!dt)
        return {};
    return dt->toString(datePattern());
}

QString Format::datePattern()
{
    return I18n::instance().lang() == QLatin1String("en") ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy");
}

QString Format::dateTime(const QJsonValue &value)
{
    const auto dt = parseDate(value);
    if (!dt)
        return {};
    // The pattern goes through I18n::t, so a language can supply its own order and AM/PM marker,
    // which qtPattern then adapts.
    const QString pattern = qtPattern(I18n::t(QStringLiteral("dd/MM/yyyy HH:mm")));
    // The C locale's markers are "AM" and "PM", the ones the English pattern shows.
    return QLocale::c().toString(*dt, pattern);
}

QString Format::safeText(const QJsonValue &value) { return safeText(textOf(value)); }

// Separates combining marks from a base that is neither letter nor number, by putting a zero width
// space before the first mark of such a cluster. Text without marks returns at once, and letters
// keep their accents.
QString Format::safeText(const QString &text)
{
    bool anyMark = false;
    for (const char32_t cp : QStringView(text).toUcs4()) {
        if (isMark(cp)) {
            anyMark = true;
            break;
        }
    }
    if (!anyMark)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0 || end <= start)
            end = text.size();
        const QList<uint> cps = QStringView(text).mid(start, end - start).toUcs4();
        const char32_t first = cps.isEmpty() ? 0 : char32_t(cps.first());
        if (cps.isEmpty() || isLetterOrNumber(first) || isMark(first)) {
            out += QStringView(text).mid(start, end - start);
        } else {
            bool inserted = false;
            for (qsizetype i = 0; i < cps.size(); ++i) {
                const char32_t cp = cps[i];
                // Variation selectors and the enclosing keycap belong to emoji sequences and stay
                // attached: "#" with U+FE0F and U+20E3 comes out unchanged, while "*" followed by
                // U+0301 gets U+200B between.
                if (i > 0 && !inserted && isMark(cp) && cp != 0xFE0E && cp != 0xFE0F && cp != 0x20E3) {
                    out += QChar(0x200B);
                    inserted = true;
                }
                out += QString::fromUcs4(&cp, 1);
            }
        }
        start = end;
    }
    return out;
}
