#pragma once
// Brazilian documents, dates and card data as typed: the digit filter, the CPF check, the two date forms
// and the mask that lays typed digits into a fixed pattern.
#include "component/SafeText.h"
#include "component/Ui/Field.h"

#include <QDate>
#include <QString>
#include <optional>

namespace PaymentInput {

// The text without every character that is not an ASCII decimal digit.
QString _digits(const QString &text);
// Eleven digits (dots and dash allowed around them), not all the same, with both check digits right.
bool validCpf(const QString &text);
// "DD/MM/YYYY" as a birth date: a real calendar day from 1900 up to today, as "YYYY-MM-DD"; none otherwise.
std::optional<QString> _isoDate(const QString &text, QDate today = QDate::currentDate());
// The start of an ISO date or date-time as "DD/MM/YYYY"; "" when it does not start like one.
QString _brDate(const QString &text);

} // namespace PaymentInput

// Lays the digits of what was typed into a pattern where "#" stands for one digit; the caret goes to the end.
class DigitsMask
{
public:
    explicit DigitsMask(QString pattern) : m_pattern(std::move(pattern)) {}
    EditValue formatEditUpdate(const EditValue &oldValue, const EditValue &newValue) const;
    // The same on a plain text, for values laid in by hand.
    QString apply(const QString &text) const { return formatEditUpdate({}, {text}).text; }
    // As a Field's input formatter.
    InputFormatter formatter() const;
    const QString &pattern() const { return m_pattern; }

    static inline const char *const cpf = "###.###.###-##";
    static inline const char *const cardNumber = "#### #### #### #### ###";
    static inline const char *const cardExpiry = "##/##";
    static inline const char *const birthDate = "##/##/####";
    static inline const char *const cep = "#####-###";

private:
    QString m_pattern;
};
