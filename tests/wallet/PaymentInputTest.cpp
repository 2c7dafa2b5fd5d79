// The typed documents and dates of the payment forms.
#include "activity/sitePayment/PaymentInput.h"

#include <gtest/gtest.h>

using namespace PaymentInput;

// Pins down the text helpers behind the payment forms: stripping typed text to digits, checking a
// CPF, turning dd/MM/yyyy into ISO and back, and laying digits into a pattern. The helpers are
// plain calls on strings, so each test is a table or a short list of input and expected output,
// with no widgets or service. Refusal shows differently: an empty optional from _isoDate, an empty
// string from _brDate.
TEST(PaymentInput, Digits)
{
    EXPECT_EQ(_digits(QStringLiteral("529.982.247-25")), QStringLiteral("52998224725"));
    EXPECT_EQ(_digits(QStringLiteral("a1 b2\u0663c3")), QStringLiteral("123")); // Arabic-Indic digits are no digits here
    EXPECT_EQ(_digits(QString()), QString());
}

TEST(PaymentInput, CpfCheck)
{
    // The last two digits are check digits modulo 11. For 529982247 the weights 10 to 2 sum to
    // 295, remainder 9, so the first is 11 - 9 = 2; -35 breaks that one and -26 the second.
    // Repeated digits such as 111.111.111-11 satisfy the sums and still must be refused.
    const struct { const char *text; bool valid; } cases[] = {
        {"529.982.247-25", true},  {"52998224725", true},    {"529.982.247-26", false}, {"529.982.247-35", false},
        {"000.000.000-00", false}, {"111.111.111-11", false}, {"5299822472", false},     {"529982247250", false},
        {"", false},               {"abc", false},           {"390.533.447-05", true},  {"390.533.447-50", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validCpf(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(PaymentInput, IsoDate)
{
    // A fixed today keeps the boundary cases stable: 17/12/2026 passes and the day after is
    // refused.
    const QDate today(2026, 12, 17);
    const struct { const char *text; const char *iso; } cases[] = {
        {"05/01/1990", "1990-01-05"}, {"29/02/2000", "2000-02-29"}, {"17/12/2026", "2026-12-17"},
        {"01/01/1900", "1900-01-01"}, {"31/02/2000", nullptr},     {"29/02/2001", nullptr},
        {"15/13/1990", nullptr},      {"01/01/1899", nullptr},     {"18/12/2026", nullptr},
        {"5/1/1990", nullptr},        {"05/01/1990 ", nullptr},    {"00/01/1990", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> got = _isoDate(QString::fromUtf8(c.text), today);
        if (c.iso)
            EXPECT_EQ(got, QString::fromUtf8(c.iso)) << c.text;
        else
            EXPECT_FALSE(got) << c.text << " gave " << qPrintable(got.value_or(QString()));
    }
    // Today as the program sees it passes.
    EXPECT_TRUE(_isoDate(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
}

TEST(PaymentInput, BrDate)
{
    // Only the leading yyyy-MM-dd is read, so a time may follow it, but a space before it gives an
    // empty string.
    EXPECT_EQ(_brDate(QStringLiteral("1990-01-05T00:00:00.000Z")), QStringLiteral("05/01/1990"));
    EXPECT_EQ(_brDate(QStringLiteral("1990-01-05")), QStringLiteral("05/01/1990"));
    EXPECT_EQ(_brDate(QStringLiteral("2001-19-45")), QStringLiteral("45/19/2001")); // not validated
    EXPECT_EQ(_brDate(QString()), QString());
    EXPECT_EQ(_brDate(QStringLiteral("05/01/1990")), QString());
    EXPECT_EQ(_brDate(QStringLiteral(" 1990-01-05")), QString());
}

TEST(PaymentInput, DigitsMaskLaysDigitsIntoThePattern)
{
    // A separator appears only once a digit follows it: "12" stays "12", while "123" becomes
    // "12/3". Digits beyond the pattern are dropped.
    const struct { const char *pattern, *typed, *shown; } cases[] = {
        {"##/##", "1", "1"},
        {"##/##", "12", "12"},
        {"##/##", "123", "12/3"},
        {"##/##", "1a2b3c4d5", "12/34"},
        {"###.###.###-##", "52998224725", "529.982.247-25"},
        {"###.###.###-##", "abc", ""},
        {"###.###.###-##", "529.982247-25", "529.982.247-25"}, // a deleted separator comes back
        {"#### #### #### #### ###", "41111111111111111234", "4111 1111 1111 1111 123"},
        {"#####-###", "01310100", "01310-100"},
        {"##/##/####", "0501199", "05/01/199"},
    };
    for (const auto &c : cases) {
        const DigitsMask mask(QString::fromUtf8(c.pattern));
        // The old value holds other digits to show that the result depends on the new text alone;
        // the caret goes to the end although it came in at 1.
        const EditValue v = mask.formatEditUpdate({QStringLiteral("ignored 999"), 0, 0}, {QString::fromUtf8(c.typed), 1, 1});
        EXPECT_EQ(v.text, QString::fromUtf8(c.shown)) << c.pattern << " / " << c.typed;
        EXPECT_EQ(v.selectionStart, v.text.size());
        EXPECT_EQ(v.selectionEnd, v.text.size());
    }
}
