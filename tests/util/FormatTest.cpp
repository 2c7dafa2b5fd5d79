// Numbers, money, percentages, dates and stacked marks, per language.
#include "support/TestUtil.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The no-break space keeps a number and its unit or currency sign on one line. An ordinary space
// looks the same in a failure message but does not compare equal.
const QString nb = QString(QChar(0x00A0));

// The language is global state, so it is put back to Portuguese after each test; otherwise the
// last case's language would leak into later tests.
class FormatTest : public ::testing::Test
{
protected:
    void TearDown() override { test::await(I18n::set("pt")); }
    static void lang(const char *code) { test::await(I18n::set(code)); }
};

// The value is raw JSON so that the tables can also hold null and values of the wrong kind.
struct NumCase
{
    const char *lang;
    QJsonValue value;
    QString expected;
};

TEST_F(FormatTest, Coins)
{
    // At most three decimals are kept, so 12.34567 rounds to 12,346. Spanish groups four-digit
    // numbers too. Null and text both give "0"; the text "12" is not parsed.
    const QList<NumCase> cases{
        {"pt", 1234567, "1.234.567"}, {"en", 1234567, "1,234,567"}, {"es", 1234, "1.234"},
        {"pt", QJsonValue(), "0"},    {"pt", 12.34567, "12,346"},   {"en", 0.5, "0.5"},
        {"pt", -1500, "-1.500"},      {"en", 999, "999"},           {"pt", "12", "0"},
    };
    for (const NumCase &c : cases) {
        lang(c.lang);
        EXPECT_EQ(Format::coins(c.value), c.expected) << c.lang << " " << c.expected.toStdString();
    }
}

TEST_F(FormatTest, PlainNumbersOfAnyWidth)
{
    // size() returns a signed Qt size type, so this line and those below check that native integer
    // and floating types of several widths are accepted without a JSON wrapper.
    const QList<qint64> sizes{1234};
    EXPECT_EQ(Format::coins(sizes.size() * 1234), "1.234");
    EXPECT_EQ(Format::coins(12.5f), "12,5");
    EXPECT_EQ(Format::money(qint64(-150)), "-R$" + nb + "1,50");
    EXPECT_EQ(Format::money(7u), "R$" + nb + "0,07");
    EXPECT_EQ(Format::compact(2500000L), "2,5" + nb + "mi");
    EXPECT_EQ(Format::percent(7), "7%");
}

TEST_F(FormatTest, Compact)
{
    // Scaled values keep about three significant digits, and trailing zeros are dropped: 1999 is
    // 1.999 thousand, shown as 2K. Rounding can carry into the next unit, so 999999 is 1M and not
    // 1000K. Spanish has no unit of its own for a thousand million: 1234567890 stays 1235 M, and
    // from 10000 M on it becomes "mil M". The choice follows the rounded value, so 9999999999
    // already reads 10 mil M.
    const QList<NumCase> cases{
        {"en", 950, "950"},          {"en", 999, "999"},          {"en", 1000, "1K"},
        {"en", 1234, "1.23K"},       {"en", 12345, "12.3K"},      {"en", 123456, "123K"},
        {"en", 2500000, "2.5M"},     {"en", 999999, "1M"},        {"en", 1999, "2K"},
        {"en", 3400000000.0, "3.4B"}, {"en", 7e12, "7T"},         {"en", -1234, "-1.23K"},
        {"en", QJsonValue(), "0"},   {"en", 12.5, "12.5"},
        {"pt", 1234, "1,23" + nb + "mil"}, {"pt", 1000, "1" + nb + "mil"}, {"pt", 2500000, "2,5" + nb + "mi"},
        {"pt", 1500000000, "1,5" + nb + "bi"}, {"pt", 2e12, "2" + nb + "tri"}, {"pt", 999, "999"},
        {"es", 1234, "1,23" + nb + "mil"}, {"es", 2500000, "2,5" + nb + "M"}, {"es", 1234567890, "1235" + nb + "M"},
        {"es", 999999999, "1000" + nb + "M"}, {"es", 1e10, "10" + nb + "mil" + nb + "M"},
        {"es", 9999999999.0, "10" + nb + "mil" + nb + "M"}, {"es", 123456789012.0, "123" + nb + "mil" + nb + "M"},
        {"es", 1.5e12, "1,5" + nb + "B"}, {"es", -2e10, "-20" + nb + "mil" + nb + "M"},
    };
    for (const NumCase &c : cases) {
        lang(c.lang);
        EXPECT_EQ(Format::compact(c.value), c.expected) << c.lang << " " << c.expected.toStdString();
    }
}

TEST_F(FormatTest, Money)
{
    // Amounts are whole centavos: 123456 is 1234.56. The minus sign stands before the whole text,
    // ahead of the currency sign too, and Spanish puts that sign last.
    const QList<NumCase> cases{
        {"pt", 123456, "R$" + nb + "1.234,56"}, {"en", 123456, "R$1,234.56"}, {"es", 123456, "1.234,56" + nb + "R$"},
        {"pt", 5, "R$" + nb + "0,05"},          {"pt", QJsonValue(), "R$" + nb + "0,00"},
        {"pt", -150, "-R$" + nb + "1,50"},      {"en", -150, "-R$1.50"},     {"es", -150, "-1,50" + nb + "R$"},
        {"pt", 100000000, "R$" + nb + "1.000.000,00"}, {"en", 99, "R$0.99"},
    };
    for (const NumCase &c : cases) {
        lang(c.lang);
        EXPECT_EQ(Format::money(c.value), c.expected) << c.lang << " " << c.expected.toStdString();
    }
}

TEST_F(FormatTest, CentavosOf)
{
    struct Case
    {
        const char *lang;
        QString text;
        // No value means that the text holds no usable amount, which differs from an amount of
        // zero.
        std::optional<qint64> expected;
    };
    // The language decides what a dot means: "1.5" is 150 centavos in English, but in Portuguese
    // the dot is a group mark and the text reads as 15, so 1500. Halves round up in decimal terms:
    // "1,005" gives 101, although 1.005 * 100 in a double falls just under 100.5. Cutting off
    // would likewise turn "0,29" into 28. A minus sign is dropped, and a number too large for the
    // result gives no value.
    const QList<Case> cases{
        {"pt", "R$ 1.234,56", 123456}, {"pt", "10", 1000},     {"pt", "0,5", 50},       {"pt", "0,29", 29},
        {"pt", "1.5", 1500},           {"en", "1.5", 150},     {"en", "1,234.56", 123456}, {"en", "1.234", 123},
        {"en", "1.235", 124},          {"pt", "1,005", 101},   {"pt", "", std::nullopt}, {"pt", "abc", std::nullopt},
        {"en", "1.2.3", std::nullopt}, {"pt", "1.2.3", 12300}, {"pt", ",", std::nullopt}, {"pt", "-5", 500},
        {"pt", ",5", 50},              {"pt", "99999999999999999999", std::nullopt},
    };
    for (const Case &c : cases) {
        lang(c.lang);
        EXPECT_EQ(Format::centavosOf(c.text), c.expected) << c.lang << " " << c.text.toStdString();
    }
}

TEST_F(FormatTest, Percent)
{
    // The input is already a percentage and not a fraction, so 12.5 is shown as 12,5% and is not
    // multiplied by 100.
    const QList<NumCase> cases{
        {"pt", 12.5, "12,5%"}, {"es", 12.5, "12,5%"}, {"en", 12.5, "12.5%"}, {"pt", 7, "7%"},
        {"pt", 10.0, "10%"},   {"pt", 0, "0%"},       {"pt", 33.333, "33,333%"}, {"pt", QJsonValue(), "0%"},
        {"en", -2.25, "-2.25%"},
    };
    for (const NumCase &c : cases) {
        lang(c.lang);
        EXPECT_EQ(Format::percent(c.value), c.expected) << c.lang << " " << c.expected.toStdString();
    }
}

TEST_F(FormatTest, Dates)
{
    // Local times, whatever the machine's zone.
    const QDateTime may1 = QDateTime(QDate(2024, 5, 1), QTime(15, 7), Qt::LocalTime);
    // Text without a zone is read as local time. The separator may be "T" or a space, the seconds
    // may be missing, and a date alone means midnight.
    EXPECT_EQ(Format::parseDate("2024-05-01T15:07:00"), may1);
    EXPECT_EQ(Format::parseDate("2024-05-01 15:07"), may1);
    EXPECT_EQ(Format::parseDate("2024-05-01"), QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime));
    // One instant written three ways: 09:00 at -03:00 and 14:00 at +0200 are both 12:00 UTC.
    // Milliseconds are compared, so the zone of the machine does not matter.
    const QDateTime utc(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(Format::parseDate("2024-05-01T12:00:00.123Z")->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch() + 123);
    EXPECT_EQ(Format::parseDate("2024-05-01T09:00:00-03:00")->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
    EXPECT_EQ(Format::parseDate("2024-05-01T14:00:00+0200")->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
    // Even a UTC text comes back in local time.
    EXPECT_EQ(Format::parseDate("2024-05-01T12:00Z")->timeSpec(), Qt::LocalTime);
    // Impossible dates are refused and not rolled over: February 30 does not become March 1.
    // Numbers are refused even when their digits look like a date.
    for (const QJsonValue &bad : {QJsonValue("01/05/2024"), QJsonValue(), QJsonValue(""), QJsonValue("2024-02-30"),
                                  QJsonValue("2024-05-01T25:00"), QJsonValue(20240501), QJsonValue("hoje")})
        EXPECT_EQ(Format::parseDate(bad), std::nullopt) << bad.toString().toStdString();

    struct Case
    {
        const char *lang;
        QString date, dateTime;
    };
    for (const Case &c : {Case{"en", "05/01/2024", "05/01/2024 3:07 PM"}, Case{"pt", "01/05/2024", "01/05/2024 15:07"},
                          Case{"es", "01/05/2024", "01/05/2024 15:07"}}) {
        lang(c.lang);
        EXPECT_EQ(Format::date("2024-05-01T15:07:00"), c.date);
        EXPECT_EQ(Format::dateTime("2024-05-01T15:07:00"), c.dateTime);
        // Input that cannot be read gives empty text, so callers need no check of their own.
        EXPECT_EQ(Format::date("01/05/2024"), "");
        EXPECT_EQ(Format::dateTime(QJsonValue()), "");
    }
    lang("en");
    // Five past midnight is hour 0, which the 12-hour form must show as 12.
    EXPECT_EQ(Format::dateTime("2024-05-01T00:05:00"), "05/01/2024 12:05 AM");
}

TEST_F(FormatTest, SafeText)
{
    const QString zw = QString(QChar(0x200B));
    struct Case
    {
        QString in, out;
    };
    // A zero-width space goes in before marks stacked on punctuation, a space or a symbol, so they
    // no longer attach to it. Marks on a letter or digit stay, as do keycaps, emoji skin tones and
    // marks with nothing before them. In the heart case the variation selector remains with its
    // base and the break comes after it.
    const QList<Case> cases{
        {"!" + QString::fromUtf16(u"\u0301\u0301\u0301"), "!" + zw + QString::fromUtf16(u"\u0301\u0301\u0301")},
        {QString::fromUtf16(u"e\u0301"), QString::fromUtf16(u"e\u0301")},
        {QString::fromUtf16(u"#\uFE0F\u20E3"), QString::fromUtf16(u"#\uFE0F\u20E3")},
        {QString::fromUtf16(u"\u0301\u0301"), QString::fromUtf16(u"\u0301\u0301")},
        {QString::fromUtf16(u"a \u0300\u0300b"), QString::fromUtf16(u"a \u200B\u0300\u0300b")},
        {QString::fromUtf16(u"\u2764\uFE0F\u0336"), QString::fromUtf16(u"\u2764\uFE0F\u200B\u0336")},
        {QString::fromUtf16(u"1\u0301\u0301"), QString::fromUtf16(u"1\u0301\u0301")},
        {QString::fromUtf16(u"\U0001F44D\U0001F3FD ok"), QString::fromUtf16(u"\U0001F44D\U0001F3FD ok")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Format::safeText(c.in), c.out) << c.in.toStdString();

    const QString plain = QString::fromUtf8("Olá, mundo!");
    // Text that needs no change shares its buffer with the input, so the common case costs no
    // copy.
    EXPECT_TRUE(Format::safeText(plain).isSharedWith(plain));
    EXPECT_EQ(Format::safeText(QJsonValue()), "");
    EXPECT_EQ(Format::safeText(QJsonValue(42)), "42");
}

} // namespace
