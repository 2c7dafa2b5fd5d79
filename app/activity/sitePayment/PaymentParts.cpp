/*
 * Builds the shared payment widgets and keeps their colours in step with the palette. Text labels
 * are registered in a PaymentTexts list and get their font and colour only when restyle runs, so a
 * screen calls it after adding them and again when the theme changes. The code box recolours
 * itself on the rebuild event instead. The remaining helpers assemble a row, a page and a copy
 * action from these and other components.
 */
#include "activity/sitePayment/PaymentParts.h"

#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextOption>

SafeText *PaymentTexts::add(const QString &text, double size, Tone tone, int weight, Qt::Alignment align)
{
    auto *view = new SafeText(text);
    view->setWordWrap(true);
    view->setAlignment(align);
    // The list holds a plain pointer and does not own the view, which must still exist whenever
    // restyle runs.
    m_entries.append({view, size, tone, weight});
    return view;
}

void PaymentTexts::restyle(const QWidget *context) const
{
    const ZomlyPalette &pal = ZomlyPalette::of(context);
    for (const Entry &e : m_entries) {
        switch (e.tone) {
        case Tone::display:
            // The display tone takes no weight, so the one given to add has no effect here.
            e.view->setStyle(ZomlyTheme::display(e.size, pal.text));
            break;
        case Tone::text:
            e.view->setStyle(ZomlyTheme::body(e.size, e.weight, pal.text));
            break;
        case Tone::muted:
            e.view->setStyle(ZomlyTheme::body(e.size, e.weight, pal.muted));
            break;
        case Tone::dim:
            e.view->setStyle(ZomlyTheme::body(e.size, e.weight, pal.dim));
            break;
        }
    }
}

PaymentCode::PaymentCode(double size, int lines, QWidget *parent) : QPlainTextEdit(parent), m_lines(lines)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(ZomlyTheme::font(size, 500));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height comes from the font's line spacing and m_lines, so the font must be set first;
    // longer codes scroll.
    setFixedHeight(sizeHint().height());
    _colour();
}

void PaymentCode::setCode(const QString &code)
{
    // Setting the text again would drop the member's selection and scroll position, so an
    // unchanged code is left alone.
    if (code != toPlainText())
        setPlainText(code);
}

QSize PaymentCode::sizeHint() const
{
    // With a line spacing of 20, three lines give 64 pixels.
    return {200, QFontMetrics(font()).lineSpacing() * m_lines + 4};
}

bool PaymentCode::event(QEvent *e)
{
    if (e->type() == Ui::rebuildEvent())
        _colour();
    return QPlainTextEdit::event(e);
}

void PaymentCode::_colour()
{
    // Starting from the current palette leaves the roles not set below as they were.
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, ZomlyPalette::of(this).text);
    p.setColor(QPalette::Highlight, QColor(255, 122, 26, 90));
    setPalette(p);
}

namespace PaymentUi {

void copy(QWidget *context, const QString &text, const QString &notice)
{
    QApplication::clipboard()->setText(text);
    Message::show(context, notice);
}

// The row has no parent yet, so the caller must place it in a layout or own it. Its label is
// registered in texts, which must not be restyled after the row is deleted.
QWidget *waitingRow(PaymentTexts &texts)
{
    auto *row = new QWidget;
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    lay->addStretch(1);
    lay->addWidget(new ToolSpinner(18));
    SafeText *text = texts.add(I18n::t(QStringLiteral("Esperando o pagamento...")), 14, PaymentTexts::Tone::muted, 400,
                               Qt::AlignLeft | Qt::AlignVCenter);
    // Undoes the wrapping that add turns on, keeping the label on one line beside the spinner.
    text->setWordWrap(false);
    text->setObjectName(QStringLiteral("waiting"));
    lay->addWidget(text);
    lay->addStretch(1);
    return row;
}

QVBoxLayout *page(QWidget *screen, const QString &title)
{
    const ToolPage tool = ToolPage::build(screen, title, 14);
    tool.showLoaded(true);
    return tool.layout;
}

} // namespace PaymentUi
