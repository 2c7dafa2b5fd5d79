#pragma once
// Pieces the payment screens share: texts that follow the theme, a code shown for selecting and copying,
// the waiting row, the page column and copying with its notice.
#include "component/SafeText.h"
#include "component/Ui/Ui.h"

#include <QList>
#include <QPlainTextEdit>

class QVBoxLayout;
class ToolSpinner;

// Texts restyled from the palette on every rebuild.
class PaymentTexts
{
public:
    enum class Tone { text, muted, dim, display };
    SafeText *add(const QString &text, double size, Tone tone, int weight = 400,
                  Qt::Alignment align = Qt::AlignHCenter);
    void restyle(const QWidget *context) const;

private:
    struct Entry
    {
        SafeText *view;
        double size;
        Tone tone;
        int weight;
    };
    QList<Entry> m_entries;
};

// A payment code as plain text that can be selected, wrapping anywhere, at most `lines` lines high.
class PaymentCode : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PaymentCode(double size, int lines, QWidget *parent = nullptr);
    void setCode(const QString &code);
    QString code() const { return toPlainText(); }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;

private:
    void _colour();
    int m_lines;
};

namespace PaymentUi {
// Puts the text on the clipboard and tells the member.
void copy(QWidget *context, const QString &text, const QString &notice);
// A small spinner and "Esperando o pagamento...".
QWidget *waitingRow(PaymentTexts &texts);
// A titled page scrolling a column at most 560 wide; returns the column's layout.
QVBoxLayout *page(QWidget *screen, const QString &title);
} // namespace PaymentUi
