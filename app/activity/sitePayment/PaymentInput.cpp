/*
 * Turns typed text into checked or reshaped values, starting from a filter that keeps the digits 0
 * to 9. The CPF check and the mask both run on that filter's output, so punctuation already
 * present does no harm. The two date converters match the text itself and return nothing usable
 * when its form is wrong.
 */
#include "activity/sitePayment/PaymentInput.h"

#include <QRegularExpression>

namespace PaymentInput {

QString _digits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

bool validCpf(const QString &text)
{
    const QString d = _digits(text);
    if (d.size() != 11)
        return false;
    // Repeated digits need their own test because they satisfy the arithmetic: eleven ones give
    // check digits 1 and 1.
    if (d.count(d.front()) == 11)
        return false;
    // Weights fall from count + 1 to 2, and the last % 10 turns a remainder of 10 into 0. For
    // 111444777 the sum is 162 and 1620 % 11 gives 3; with that 3 appended, 204 gives 5.
    const auto checkDigit = [&](int count) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += (d[i].unicode() - u'0') * (count + 1 - i);
        return (sum * 10 % 11) % 10;
    };
    return checkDigit(9) == d[9].unicode() - u'0' && checkDigit(10) == d[10].unicode() - u'0';
}

std::optional<QString> _isoDate(const QString &text, QDate today)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt(), year = m.captured(3).toInt();
    const QDate date(year, month, day);
    // The pattern alone would let 31/02/2000 through.
    if (!date.isValid() || date.day() != day || date.month() != month || date.year() != year)
        return std::nullopt;
    if (year < 1900 || date > today)
        return std::nullopt;
    return m.captured(3) + u'-' + m.captured(2) + u'-' + m.captured(1);
}

QString _brDate(const QString &text)
{
    // With no end anchor, a time after the date is ignored; the calendar day is not checked.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    return m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1);
}

} // namespace PaymentInput

EditValue DigitsMask::formatEditUpdate(const EditValue &, const EditValue &newValue) const
{
    const QString digits = PaymentInput::_digits(newValue.text);
    QString out;
    qsizetype next = 0;
    // A separator is written only while another digit waits: for "#####-###", 12345 stays as it is
    // and 123456 becomes 12345-6. Digits beyond the pattern are dropped.
    for (const QChar p : m_pattern) {
        if (next >= digits.size())
            break;
        if (p == u'#')
            out += digits[next++];
        else
            out += p;
    }
    const int caret = int(out.size());
    return {out, caret, caret};
}

InputFormatter DigitsMask::formatter() const
{
    // The mask is captured by copy, so the formatter may outlive this object.
    return [mask = *this](const EditValue &oldValue, const EditValue &newValue) {
        return mask.formatEditUpdate(oldValue, newValue);
    };
}
