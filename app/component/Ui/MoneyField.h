#pragma once
// The field staff type amounts of money in: integer centavos read in the member's language. A text that the
// language's marks cannot read as money is refused (in Portuguese "10.50" is not R$ 10,50, and never R$ 1.050,00).
#include "component/Ui/Field.h"

#include <QString>
#include <optional>

class QLineEdit;

class SafeText;

class MoneyField : public UiView
{
    Q_OBJECT
public:
    explicit MoneyField(const QString &label, std::optional<qint64> centavos = std::nullopt, Icon icon = Icons::none,
                        QWidget *parent = nullptr);

    // The typed amount in centavos; none when empty or unreadable (see parse).
    std::optional<qint64> centavos() const;
    bool empty() const;
    void setCentavos(std::optional<qint64> centavos);
    // Negative amounts allowed (adjustments).
    void setAllowNegative(bool allow)
    {
        m_negative = allow;
        _showReading();
    }
    QLineEdit *edit() const { return m_field->lineEdit(); }
    Field *field() const { return m_field; }
    TextController *controller() const { return m_text; }

    // Reads a typed amount in a language ("pt", "es": "1.234,56", "1234,5", "10"; "en": "1,234.56").
    // Optional "R$" and spaces; grouping marks only in groups of three; at most two decimals. None otherwise.
    static std::optional<qint64> parse(const QString &text, const QString &lang, bool allowNegative = false);
    // The amount as the field writes it back ("1.234,56" / "1,234.56"), without the currency.
    static QString text(qint64 centavos, const QString &lang);
    // What the line under the field says of a typed text: the amount as read ("R$ 10,50"), the form the
    // language expects when it cannot be read ("Escreva o valor como 10,50."), nothing while empty.
    struct Reading
    {
        QString text;
        bool refused = false;
    };
    static Reading reading(const QString &typed, const QString &lang, bool allowNegative = false);
    // The notice for an amount that cannot be read, naming the language's form.
    static QString refusal(const QString &lang);
    SafeText *readingLine() const { return m_reading; }

signals:
    void edited();

private:
    void _showReading();
    TextController *m_text = nullptr;
    Field *m_field = nullptr;
    SafeText *m_reading = nullptr;
    bool m_negative = false;
};
