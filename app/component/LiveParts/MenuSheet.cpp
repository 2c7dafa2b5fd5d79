/*
 * Builds a column of clickable rows and turns a click into the result of an awaited call.
 * MenuSheet::open shows the sheet through Sheet::open and suspends; a released row passes its
 * choice to Navigator::close, and the awaited QVariant comes back as a string or as none.
 */
#include "component/LiveParts/MenuSheet.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class MenuRowView : public QWidget
{
public:
    MenuRowView(const MenuRow &row, QWidget *parent) : QWidget(parent), m_row(row)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        setAccessibleName(row.label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.surface2);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
        }
        const QColor color = m_row.danger ? QColor(0xFFFF2D55) : pal.text;
        Ui::paintIcon(p, QRectF(12, 0, 32, height()), m_row.icon, color, 22);
        // Text starts at 56, right of the icon area, and the 68 taken off the width leaves 12 free
        // at the right edge.
        Ui::paintText(p, QRectF(56, 0, width() - 68, height()), m_row.label, ZomlyTheme::font(15, 600), color);
    }
    void enterEvent(QEnterEvent *) override { m_hover = true, update(); }
    void leaveEvent(QEvent *) override { m_hover = false, update(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release must still be inside the row, so dragging off before letting go cancels the
        // choice.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            Navigator::close(this, m_row.choice);
    }

private:
    MenuRow m_row;
    bool m_hover = false;
};

} // namespace

MenuSheet::MenuSheet(const QString &title, const QString &subtitle, const QList<MenuRow> &rows, QWidget *parent)
    : UiView(parent), m_rows(rows)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 16, 12, 16);
    col->setSpacing(2);
    if (!title.isEmpty()) {
        auto *t = new SafeText(title, ZomlyTheme::body(17, 800), this);
        t->setAlignment(Qt::AlignCenter);
        col->addWidget(t);
    }
    if (!subtitle.isEmpty()) {
        auto *s = new SafeText(subtitle, ZomlyTheme::body(13, 500, ZomlyPalette::dark().muted), this);
        s->setAlignment(Qt::AlignCenter);
        col->addWidget(s);
    }
    if (!title.isEmpty() || !subtitle.isEmpty())
        col->addSpacing(8);
    for (const MenuRow &r : rows) {
        auto *w = new MenuRowView(r, this);
        // Kept in the same order as m_rows, so index i in both lists means the same row.
        m_rowWidgets << w;
        col->addWidget(w);
    }
}

QCoro::Task<std::optional<QString>> MenuSheet::open(QWidget *context, QString title, QList<MenuRow> rows,
                                                    QString subtitle)
{
    // With neither rows nor title there is nothing to show; a title alone still opens the sheet.
    if (rows.isEmpty() && title.isEmpty())
        co_return std::nullopt;
    auto *sheet = new MenuSheet(title, subtitle, rows);
    const QVariant v = co_await Sheet::open(context, sheet);
    // Testing the type rather than the text keeps a row whose choice is an empty string distinct
    // from a closing without a choice.
    if (v.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return v.toString();
}
