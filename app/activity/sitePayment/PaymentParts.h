#pragma once
// Pieces the payment screens share: texts that follow the theme, a code shown for selecting and copying,
// the waiting row, the page column and copying with its notice.
#include "component/SafeText.h"
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <QPlainTextEdit>

class QScrollArea;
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
// The long sentences of an empty state wrap instead of being cut.
void wrapTexts(QWidget *state);
// An expired code: the icon, the text, and "Voltar", which closes the screen false.
QWidget *expiredView(QWidget *screen, const QString &text);
// Refunded or another final status: nothing left to pay, so no code shows; the view says the status.
struct ClosedView
{
    QWidget *view;
    SafeText *text;
};
ClosedView closedView(PaymentTexts &texts);
// A status that is final but neither paid nor failed.
bool settledOtherwise(const QJsonObject &purchase);
void showClosed(const ClosedView &v, bool closed, const QString &status);
// The widget centred in a row of its own.
QWidget *centred(QWidget *w);
// A paid purchase: the notice, and the screen closes true. False for any other status.
bool closeIfPaid(QWidget *screen, const QJsonObject &purchase);
// The balance panel of a money screen: the label at the left, the value (named `valueName`, "—" until known)
// at the right.
struct BalancePanel
{
    QWidget *panel;
    SafeText *label, *value;
};
BalancePanel balancePanel(const QString &label, const QString &valueName);
// Empties a list built in a layout; the old rows lose their names at once and go on the next turn.
void clearRows(QLayout *list);
// The scroll area a page's content sits in (the page frame places it when first shown).
QScrollArea *scrollOf(QWidget *content);
// Puts the text on the clipboard and tells the member.
void copy(QWidget *context, const QString &text, const QString &notice);
// A small spinner and "Esperando o pagamento...".
QWidget *waitingRow(PaymentTexts &texts);
// A titled page scrolling a column at most 560 wide; returns the column's layout.
QVBoxLayout *page(QWidget *screen, const QString &title);
} // namespace PaymentUi
