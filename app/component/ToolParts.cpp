/*
 * Provides a self-running loading spinner, a row that wraps its items, and a scrolling page that
 * switches between the two states of loading and loaded. ToolPage::build nests the spinner and an
 * empty content widget in a column, the column in a scroll area and that in a PageFrame, then
 * returns pointers to the parts. The caller fills the content's layout and calls showLoaded to
 * choose what is seen. toolRows turns a reply into the rows for such a page.
 */
#include "component/ToolParts.h"

#include "component/Ui.h"
#include "util/Json.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

ToolSpinner::ToolSpinner(double size, QWidget *parent) : UiView(parent), m_size(size)
{
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1000);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setFixedSize(int(size), int(size));
}

void ToolSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Ui::paintSpinner(p, QRectF(rect()).adjusted(2, 2, -2, -2), ZomlyPalette::primary, 3, m_spin.currentValue().toDouble());
}

// Runs only while shown, so a hidden spinner causes no repaints; ToolPage::showLoaded relies on
// this by merely hiding it.
void ToolSpinner::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    m_spin.start();
}

void ToolSpinner::hideEvent(QHideEvent *e)
{
    m_spin.stop();
    UiView::hideEvent(e);
}

WrapRow::WrapRow(int gap, QWidget *parent) : QWidget(parent), m_gap(gap)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void WrapRow::setItems(const QList<QWidget *> &items)
{
    // The row owns its items and deletes the old ones at once. The new list must not contain any
    // of them, and an old item's own event handler must not call this.
    qDeleteAll(m_items);
    m_items = items;
    for (QWidget *w : m_items) {
        w->setParent(this);
        w->show();
    }
    _place(width(), true);
    updateGeometry();
}

// Measures and, with apply, also positions, so the reported height and the real layout agree.
// Three items of 40 by 20 with gap 8 in a width of 100: two fit, ending at 88, the third moves to
// y 28, and the height is 48.
int WrapRow::_place(int width, bool apply) const
{
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget *w : m_items) {
        // A fixed or bounded size wins over the hint, as in a layout.
        const QSize s = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
        const int itemWidth = qMin(s.width(), qMax(1, width));
        // The first item of a row stays even if it fills the width, so no empty row comes before
        // it.
        if (x > 0 && x + itemWidth > width) {
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (apply)
            w->setGeometry(x, y, itemWidth, s.height());
        x += itemWidth + m_gap;
        rowHeight = qMax(rowHeight, s.height());
    }
    return m_items.isEmpty() ? 0 : y + rowHeight;
}

int WrapRow::heightForWidth(int width) const
{
    return _place(width, false);
}

QSize WrapRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, _place(w, false)};
}

void WrapRow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _place(width(), true);
}

ToolPage ToolPage::build(QWidget *screen, const QString &title, int spacing)
{
    // A default-constructed action; the other overload tests it and then adds no refresh button.
    return build(screen, title, spacing, PullRefresh::Action());
}

// The screen must not have a layout yet, since one is installed here. Neither spinner nor content
// is hidden by this call; that is left to showLoaded.
ToolPage ToolPage::build(QWidget *screen, const QString &title, int spacing, PullRefresh::Action refresh)
{
    ToolPage page;
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 20, 20, 28);
    col->setSpacing(spacing);
    page.spinner = new ToolSpinner;
    col->addWidget(page.spinner, 0, Qt::AlignHCenter);
    page.content = new QWidget;
    page.layout = new QVBoxLayout(page.content);
    page.layout->setContentsMargins(0, 0, 0, 0);
    page.layout->setSpacing(spacing);
    col->addWidget(page.content);
    // Takes up spare height so that short content stays at the top.
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new Contained(column, 560));
    scroll->viewport()->setAutoFillBackground(false);
    page.scroll = scroll;
    QList<QWidget *> actions;
    if (refresh) {
        QWidget *button = PullRefresh::attach(scroll, std::move(refresh))->button();
        button->setObjectName(QStringLiteral("refresh"));
        actions << button;
    }
    auto *lay = new QVBoxLayout(screen);
    lay->setContentsMargins(0, 0, 0, 0);
    page.frame = new PageFrame({.title = title, .actions = actions, .body = scroll});
    lay->addWidget(page.frame);
    return page;
}

void ToolPage::showLoaded(bool loaded) const
{
    spinner->setVisible(!loaded);
    content->setVisible(loaded);
}

QList<QJsonObject> toolRows(const std::optional<QJsonValue> &reply)
{
    // A missing reply and a body that is not a map both end in the empty list, so callers cannot
    // tell them from a reply without rows.
    if (reply)
        if (const std::optional<QJsonObject> body = Json::map(*reply))
            return Json::maps(Json::list(*body, u"rows"));
    return {};
}
