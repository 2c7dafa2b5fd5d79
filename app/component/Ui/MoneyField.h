#pragma once
// The field staff type amounts of money in: integer centavos read in the member's language. A text that the
// language's marks cannot read as money is refused (in Portuguese "10.50" is not R$ 10,50, and never R$ 1.050,00).
#include "component/Ui/Field.h"

#include <QString>
#include <optional>

class QLineEdit;

class MoneyField : public UiView
{
    Q_OBJECT
public:
    explicit MoneyField(const QString &label, std::optional<qint64> centavos = std::nullopt, QWidget *parent = nullptr);

    // The typed amount in centavos; none when empty or unreadable (see parse).
    std::optional<qint64> centavos() const;
    bool empty() const;
    void setCentavos(std::optional<qint64> centavos);
    // Negative amounts allowed (adjustments).
    void setAllowNegative(bool allow) { m_negative = allow; }
    // Under the box, the amount as the field reads it ("R$ 1,50"), or that it cannot read it: a member who
    // typed the other language's marks sees it before saving.
    void setShowsReading(bool on);
    // The line under the box; empty when the field is empty or the reading is off.
    QString reading() const;
    QLineEdit *edit() const { return m_field->lineEdit(); }
    Field *field() const { return m_field; }
    TextController *controller() const { return m_text; }

    // Reads a typed amount in a language ("pt", "es": "1.234,56", "1234,5", "10"; "en": "1,234.56").
    // Optional "R$" and spaces; grouping marks only in groups of three; at most two decimals. None otherwise.
    static std::optional<qint64> parse(const QString &text, const QString &lang, bool allowNegative = false);
    // The amount as the field writes it back ("1.234,56" / "1,234.56"), without the currency.
    static QString text(qint64 centavos, const QString &lang);

signals:
    void edited();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    void _read();
    TextController *m_text = nullptr;
    Field *m_field = nullptr;
    bool m_negative = false;
    class SafeText *m_reading = nullptr;
};
