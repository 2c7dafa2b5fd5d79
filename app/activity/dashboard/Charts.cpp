/*
 * Draws statistics as label and value pairs, a bar chart of daily totals, and cards holding lists
 * of lines, with two grids that lay widgets out in columns. Lines are lazy: new figures mark a
 * line stale, and its picture, texts and button are brought up to date at once only if it shows,
 * otherwise when it comes into view, is read or is used. The card matches new figures to the lines
 * it already has, and looks again at what shows after a scroll, move, resize or show. Inside a
 * line the order is fixed: _fill completes the figures, _applyFace settles rank width and button,
 * and _takeTexts then measures against them. Setters compare before they change anything, so a
 * refresh with equal data costs little layout or painting.
 */
#include "activity/dashboard/Charts.h"

#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/IconView.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>
#include <algorithm>
#include <limits>

namespace {

const QColor kRed(0xFF, 0x2D, 0x3D);
const QColor kPink(0xFF, 0x2E, 0x93);
constexpr Icon kGiftIcon = 0xe8f6; // card_giftcard

// The part of w inside the window through every parent's bounds (a scrolled list's viewport), in w's
// coordinates; empty when none of it shows.
QRect shownPart(const QWidget *w)
{
    if (!w->isVisible())
        return {};
    QRect r = w->rect();
    QPoint offset;
    // Each turn moves r into the parent's coordinates and cuts it to the parent's bounds, while
    // offset sums the moves so the result can be taken back to w's own coordinates. A 100 high
    // widget at y 300 in a 350 high parent keeps its top 50 rows, returned as y 0 to 49.
    for (const QWidget *at = w; !at->isWindow(); at = at->parentWidget()) {
        const QWidget *parent = at->parentWidget();
        if (!parent)
            return {};
        offset += at->pos();
        r = r.translated(at->pos()) & parent->rect();
        if (r.isEmpty())
            return {};
    }
    return r.translated(-offset);
}

void showIf(QWidget *w, bool on)
{
    // isHidden() is the widget's own flag, whereas isVisible() is also false while a parent is
    // hidden, so this works inside a card that does not show yet. A child created after its parent
    // was shown starts hidden and needs this call to appear.
    if (w->isHidden() == on)
        w->setVisible(on);
}

// A text that changes only when it differs: an equal one would still lay its line out again.
void setTextOf(SafeText *t, const QString &text)
{
    if (t->text() != text)
        t->setText(text);
}

} // namespace

// The compact round button that closes a line.
class StatsLineButton : public QAbstractButton
{
public:
    StatsLineButton(Icon icon, QWidget *parent = nullptr) : QAbstractButton(parent), m_icon(icon)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(34, 34);
    }
    void setIcon(Icon icon)
    {
        // Called on every refresh of a line's face, so an equal icon must not cost a repaint.
        if (icon != m_icon) {
            m_icon = icon;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = kPink;
        tint.setAlphaF(underMouse() ? 0.22 : 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        Ui::paintIcon(p, QRectF(rect()), m_icon, kPink, 18);
    }
    // The tint reads underMouse() while painting, so both entering and leaving have to ask for a
    // repaint or the old shade would stay.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void focusInEvent(QFocusEvent *e) override
    {
        QAbstractButton::focusInEvent(e);
        // A kept line off screen may not show its latest figures yet: it does before its button is used.
        if (auto *line = qobject_cast<StatsLine *>(parentWidget()))
            line->_show();
    }

private:
    Icon m_icon;
};

// A rounded square picture of an item, scaled to fit inside; the gift icon when there is none or it fails.
class StatsPicture : public QWidget
{
public:
    explicit StatsPicture(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(40, 40); }
    void setUrl(const QString &url)
    {
        // The same address keeps what is there, even a load that failed: it is not tried again
        // until another address has been set in between.
        if (url == m_url)
            return;
        m_url = url;
        // Lines are recycled for other items, so the former picture goes before the new one is
        // looked up; otherwise it would stand beside the wrong name while loading.
        m_image = {};
        update();
        if (url.isEmpty())
            return;
        // The picture is asked for in device pixels: 40 points at a ratio of 2 make 80. Without a
        // screen, or with a ratio that is not positive, 2 is assumed.
        const double ratio = screen() ? screen()->devicePixelRatio() : 2.0;
        const CachedImage image = FileCache::cachedImage(url, 40 * (ratio > 0 ? ratio : 2.0));
        // A picture already at hand is set right here, before the scheduled repaint runs, so the
        // gift icon does not flash first.
        if (auto hit = image.peek())
            m_image = *hit;
        else
            _load(image, url);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(pal.surface2);
        p.drawRoundedRect(box, 10, 10);
        if (m_image.isNull()) {
            Ui::paintIcon(p, box, kGiftIcon, pal.muted, 22);
            return;
        }
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        p.setClipPath(clip);
        // The picture keeps its proportions and is centred over the surface colour: one of 200 by
        // 100 becomes 40 by 20 and is drawn 10 from the top.
        QSizeF fit = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), m_image);
    }

private:
    // The arguments are taken by value because the coroutine goes on after setUrl has returned.
    QCoro::Task<void> _load(CachedImage image, QString url)
    {
        QPointer<StatsPicture> self(this);
        QImage loaded;
        try {
            auto task = image.load();
            loaded = co_await std::move(task);
        } catch (...) {
            co_return; // the gift icon stays
        }
        // During the wait the widget may have been deleted or given another address. The pointer
        // is tested first, then the address, so a slow load cannot replace the picture of a newer
        // item.
        if (!self || self->m_url != url)
            co_return;
        self->m_image = loaded;
        self->update();
    }

    QString m_url;
    QImage m_image;
};

qint64 statInt(const QJsonObject &o, QStringView key) { return Json::integer(o, key, 0); }

QString statCount(const QJsonObject &o, QStringView key) { return Format::coins(statInt(o, key)); }
QString statMoney(const QJsonObject &o, QStringView key) { return Format::money(statInt(o, key)); }

// Adds without wrapping round: a sum out of range stops at the nearest limit. Overflow needs both
// numbers on the same side of zero, so the sign of b alone tells which limit; the largest value
// plus 1 stays the largest value.
qint64 statAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

// ---- pair

StatsPair::StatsPair(const QString &label, const QString &value, int vpad, int weight, QWidget *parent)
    : UiView(parent), m_weight(weight)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, vpad, 0, vpad);
    m_label = new SafeText(label);
    row->addWidget(m_label, 1);
    m_value = new SafeText(value);
    m_value->setObjectName(QStringLiteral("pairValue"));
    row->addWidget(m_value);
    // Fonts and colours are set in _rebuild alone, so it has to run once here, after both texts
    // exist.
    _rebuild();
}

void StatsPair::setTexts(const QString &label, const QString &value)
{
    setTextOf(m_label, label);
    setTextOf(m_value, value);
}

void StatsPair::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_label->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    m_value->setStyle(ZomlyTheme::body(14, m_weight, pal.text));
}

// ---- BarSeries

class BarRow : public QWidget
{
public:
    explicit BarRow(BarSeries *owner) : QWidget(owner), m_owner(owner)
    {
        // bars() measures down from kHeight, so the row must be exactly that high for the bars to
        // stand on its lower edge.
        setFixedHeight(int(BarSeries::kHeight));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        p.setPen(Qt::NoPen);
        for (const QRectF &bar : m_owner->bars()) {
            // Heights are 0 when no day has a total above zero; there is nothing to fill then.
            if (bar.height() <= 0)
                continue;
            // The gradient spans each bar's own height, so a low bar also runs from red to yellow
            // instead of showing only the red end.
            QLinearGradient g(bar.bottomLeft(), bar.topLeft());
            g.setColorAt(0, kRed);
            g.setColorAt(0.5, pal.orange);
            g.setColorAt(1, pal.yellow);
            // The corner radius may not exceed half the width or the height, or the two curves
            // would cross. A bar 8 wide and 50 high gets 4 rather than 6.
            const double r = std::min({6.0, bar.width() / 2, bar.height()});
            QPainterPath path;
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + r);
            path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
            path.lineTo(bar.right() - r, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            p.fillPath(path, g);
        }
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(e);
            const QList<QRectF> bars = m_owner->bars();
            for (int i = 0; i < bars.size(); ++i) {
                // The hit area is the whole slot at full height: the 2 on each side that bars()
                // takes off are added again, so a very low bar is as easy to point at as a high
                // one. The index i serves for both bars and records.
                const QRectF column(bars[i].left() - 2, 0, bars[i].width() + 4, height());
                if (column.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), BarSeries::tooltipOf(m_owner->m_records.at(i)), this);
                    return true;
                }
            }
            // Outside the slots a tip left from a bar would otherwise stay up.
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        return QWidget::event(e);
    }

private:
    BarSeries *m_owner;
};

BarSeries::BarSeries(const QJsonArray &series, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("BarSeries"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    setSeries(series);
}

// Takes new days and switches between the chart and the notice for an empty period. Each of the
// two is built the first time it is needed and then kept, so later changes only toggle visibility.
void BarSeries::setSeries(const QJsonArray &series)
{
    // A refresh mostly brings the same days again.
    if ((m_row || m_empty) && series == m_series)
        return;
    // The early return above also asks whether anything was built: a first series that is empty
    // equals the initial m_series, and without that test the notice would never be made.
    m_series = series;
    m_records = Json::maps(series);
    m_totals.clear();
    m_totals.reserve(m_records.size());
    // The best day starts from 0, so it is never negative: if no total is above zero it stays 0
    // and no bar is drawn. Totals of 0, 500 and 200 give 500.
    m_best = 0;
    for (const QJsonObject &r : m_records) {
        // m_totals keeps the same order and length as m_records; bars and tooltips are matched by
        // index.
        m_totals << statInt(r, u"total");
        m_best = std::max(m_best, m_totals.last());
    }
    auto *col = static_cast<QVBoxLayout *>(layout());
    const bool empty = m_records.isEmpty();
    if (empty && !m_empty) {
        m_empty = new SafeText;
        m_empty->setObjectName(QStringLiteral("chartEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setMinimumHeight(120);
        col->addWidget(m_empty);
    }
    if (!empty && !m_row) {
        m_bestText = new SafeText;
        m_bestText->setObjectName(QStringLiteral("chartBest"));
        col->addWidget(m_bestText);
        m_row = new BarRow(this);
        col->addWidget(m_row);
        m_axis = new QWidget;
        auto *axis = new QHBoxLayout(m_axis);
        axis->setContentsMargins(0, 0, 0, 0);
        m_first = new SafeText;
        m_first->setObjectName(QStringLiteral("axisFirst"));
        m_last = new SafeText;
        m_last->setObjectName(QStringLiteral("axisLast"));
        m_last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        axis->addWidget(m_first);
        axis->addStretch(1);
        axis->addWidget(m_last);
        col->addWidget(m_axis);
    }
    if (m_empty)
        m_empty->setVisible(empty);
    for (QWidget *w : {static_cast<QWidget *>(m_bestText), m_row, m_axis})
        if (w)
            w->setVisible(!empty);
    // The texts are filled in by _rebuild, not above, so it must run after the widgets for this
    // series exist.
    _rebuild();
}

void BarSeries::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (m_empty) {
        setTextOf(m_empty, I18n::t(QStringLiteral("Sem movimento no período.")));
        m_empty->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    }
    // The best day, the axis and the row are created together, so one test covers them all.
    if (!m_row)
        return;
    m_bestText->setStyle(ZomlyTheme::body(13, 500, pal.muted));
    m_first->setStyle(ZomlyTheme::body(11, 500, pal.dim));
    m_last->setStyle(ZomlyTheme::body(11, 500, pal.dim));
    // The chart may be kept, hidden, after the series became empty; first() and last() need at
    // least one record.
    if (!m_records.isEmpty()) {
        setTextOf(m_bestText, I18n::t(QStringLiteral("Maior dia: {0}"), {Format::money(m_best)}));
        setTextOf(m_first, axisLabel(m_records.first().value(u"day")));
        setTextOf(m_last, axisLabel(m_records.last().value(u"day")));
    }
    m_row->update();
}

double BarSeries::barHeight(double total, double best)
{
    // Written as a negation so that a best that is not a number is turned away along with zero and
    // negative ones.
    if (!(best > 0) || !std::isfinite(total))
        return 0;
    // A day never falls below 3 percent of the height, so one with a total of 0 still leaves a
    // stub to see and point at. With a best of 500, a total of 250 gives half of kHeight, and 5
    // gives 0.03 of it rather than 0.01.
    return kHeight * std::clamp(total / best, 0.03, 1.0);
}

QString BarSeries::axisLabel(const QJsonValue &day) { return Format::date(day).left(5); }

QString BarSeries::tooltipOf(const QJsonObject &record)
{
    return Format::date(record.value(u"day")) + QStringLiteral(": ") + Format::money(statInt(record, u"total"));
}

QList<QRectF> BarSeries::bars() const
{
    QList<QRectF> out;
    if (!m_row || m_records.isEmpty())
        return out;
    const double w = m_row->width();
    // The days share the width evenly, but a slot is at most kMaxBar wide; with few days the slots
    // do not fill the row, and left centres them as a group.
    const double slot = std::min(kMaxBar, w / m_records.size());
    const double left = (w - slot * m_records.size()) / 2;
    out.reserve(m_totals.size());
    for (int i = 0; i < m_totals.size(); ++i) {
        const double h = barHeight(double(m_totals[i]), double(m_best));
        // Each bar is inset by 2 on both sides of its slot: a slot of 30 holds a bar of 26. Slots
        // narrower than 4 give a width of 0, not a negative one.
        out << QRectF(left + i * slot + 2, kHeight - h, std::max(0.0, slot - 4), h);
    }
    return out;
}

// ---- card

StatsCard::StatsCard(StatsCardParams p, QWidget *parent) : Panel({.child = new QWidget}, parent)
{
    m_col = new QVBoxLayout(child());
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    m_icon = new IconView(p.icon, 20, ZomlyPalette::current().orange);
    head->addWidget(m_icon);
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setMaxLines(1);
    m_title->setElide(true);
    head->addWidget(m_title, 1);
    m_hint = new SafeText;
    m_hint->setObjectName(QStringLiteral("cardHint"));
    head->addWidget(m_hint);
    m_col->addLayout(head);
    m_empty = new SafeText;
    m_empty->setObjectName(QStringLiteral("cardEmpty"));
    m_empty->setWordWrap(true);
    m_col->addWidget(m_empty);
    m_linesBox = new QWidget;
    m_linesCol = new QVBoxLayout(m_linesBox);
    m_linesCol->setContentsMargins(0, 0, 0, 0);
    m_linesCol->setSpacing(10);
    m_col->addWidget(m_linesBox);
    // setParams writes into the widgets made above, so it comes after them, and it stores the icon
    // that _rebuild then colours.
    setParams(std::move(p));
    _rebuild();
}

void StatsCard::setParams(StatsCardParams p)
{
    setObjectName(QStringLiteral("card:") + p.title);
    setTextOf(m_title, p.title);
    // m_p still holds the former figures here, because it is replaced only at the end of this
    // method; moving that assignment up would make the icon look unchanged.
    if (p.icon != m_p.icon)
        m_icon->setIcon(p.icon, ZomlyPalette::of(this).orange);
    setTextOf(m_hint, p.hint);
    m_hint->setVisible(!p.hint.isEmpty());
    // The card takes over the body it is given. Passing the same pointer again keeps it, while
    // another one, or null, hides the former body at once and deletes it when control returns to
    // the event loop, so a replaced body must not be passed in again.
    if (p.body != m_body) {
        if (m_body) {
            m_col->removeWidget(m_body);
            m_body->hide();
            m_body->deleteLater();
        }
        m_body = p.body;
        if (m_body) {
            // Index 1 is just below the heading, ahead of the empty text and the lines.
            m_col->insertWidget(1, m_body);
            m_body->show();
        }
    }
    _setLines(std::move(p.lines));
    setTextOf(m_empty, p.emptyText);
    // Decided after _setLines, since it reads the new m_lines. The text shows only when there is
    // neither a body nor a line.
    m_empty->setVisible(!m_body && m_lines.isEmpty() && !p.emptyText.isEmpty());
    // The figures now live in the lines themselves, so m_p keeps no second list of them.
    p.lines.clear();
    m_p = std::move(p);
}

void StatsCard::_setLines(QList<StatsLine::Params> lines)
{
    // A line keeps its key's figures: first by place (a refresh mostly brings the same keys in the same order),
    // then by key; lines whose key went are recycled for new keys.
    QList<StatsLine *> next(lines.size(), nullptr);
    QList<StatsLine *> spare;
    QHash<QString, StatsLine *> byKey;
    // With old lines A, B, C and new keys A, C, D, A matches by place while B and C go into byKey.
    // C is then found by key, B is left over and becomes spare, and D takes over B's widget. Lines
    // without a key, and further ones with a key already filed, go straight to spare.
    for (int i = 0; i < m_lines.size(); ++i) {
        StatsLine *line = m_lines[i];
        if (i < lines.size() && !lines[i].key.isEmpty() && lines[i].key == line->key())
            next[i] = line;
        else if (!line->key().isEmpty() && !byKey.contains(line->key()))
            byKey.insert(line->key(), line);
        else
            spare << line;
    }
    if (!byKey.isEmpty()) {
        for (int i = 0; i < lines.size(); ++i)
            if (!next[i] && !lines[i].key.isEmpty())
                if (StatsLine *line = byKey.take(lines[i].key))
                    next[i] = line;
        // The leftovers are gathered by walking m_lines, because the hash has no dependable order.
        // Comparing the pointer leaves out lines already placed, and duplicates already in spare.
        for (StatsLine *line : m_lines)
            if (byKey.value(line->key()) == line)
                spare << line;
    }
    // One look at what shows of the list, rather than one per line.
    const QRect band = shownPart(m_linesBox);
    for (int i = 0; i < lines.size(); ++i) {
        if (!next[i] && !spare.isEmpty())
            next[i] = spare.takeFirst();
        // The geometry is the one from before any reordering. A line that the layout moves into
        // view afterwards catches up in its moveEvent.
        if (next[i])
            next[i]->_set(std::move(lines[i]), band.intersects(next[i]->geometry()));
        else
            next[i] = new StatsLine(std::move(lines[i]));
    }
    // More lines than figures: the surplus is hidden now because its deletion waits for the event
    // loop.
    for (StatsLine *line : spare) {
        m_linesCol->removeWidget(line);
        line->hide();
        line->deleteLater();
    }
    const bool reordered = next != m_lines;
    // The layout is emptied and filled again only when the widgets or their order differ. Deleting
    // a layout item does not delete the widget it holds.
    if (reordered) {
        while (QLayoutItem *item = m_linesCol->takeAt(0))
            delete item;
        for (StatsLine *line : next)
            m_linesCol->addWidget(line);
        m_lines = next;
    }
    m_linesBox->setVisible(!m_lines.isEmpty());
    _watchScroll();
    // -1 matches no count, so _chainButtons sets the tab order anew even if there are as many
    // buttons as before.
    if (reordered)
        m_buttons = -1;
    _chainButtons();
}

void StatsCard::_showLines()
{
    // Visibility is worked out once for the whole list, in the coordinates of m_linesBox, which
    // are also those of the lines' geometry.
    const QRect band = shownPart(m_linesBox);
    if (band.isEmpty())
        return;
    for (StatsLine *line : std::as_const(m_lines))
        if ((line->m_faceStale || line->m_textsStale) && band.intersects(line->geometry()))
            line->_show();
    // Lines brought up to date just now may have gained a button that the tab order does not know
    // yet.
    _chainButtons();
}

// Lines are built as the page scrolls to them: the card follows the scroll area it sits in.
void StatsCard::_watchScroll()
{
    QScrollArea *area = nullptr;
    // The nearest scroll area above the card wins; without one there is no bar to follow.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
    // This runs on each refresh and each show, so the same bar must not be connected twice.
    if (bar == m_watched)
        return;
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = bar;
    if (bar) {
        connect(bar, &QScrollBar::valueChanged, this, &StatsCard::_showLines);
        // Content that grows or shrinks can bring lines into view without the scroll value
        // changing.
        connect(bar, &QScrollBar::rangeChanged, this, &StatsCard::_showLines);
    }
}

// Tab walks the buttons in the lines' order, which recycling and lines built late would otherwise mix.
void StatsCard::_chainButtons()
{
    QList<QWidget *> buttons;
    for (StatsLine *line : std::as_const(m_lines))
        if (line->m_action)
            buttons << line->m_action;
    // A line's button is hidden but not removed once built, so while the lines stay the same an
    // equal count means the same buttons. Changed lines reset the count to -1.
    if (buttons.size() == m_buttons)
        return;
    m_buttons = int(buttons.size());
    for (int i = 1; i < buttons.size(); ++i)
        QWidget::setTabOrder(buttons[i - 1], buttons[i]);
}

bool StatsCard::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    // The focus counts as being in the list only when its direct parent is one of the lines;
    // anything else gives -1 and the usual tab handling.
    const int at = focus ? int(m_lines.indexOf(qobject_cast<StatsLine *>(focus->parentWidget()))) : -1;
    if (at < 0)
        return Panel::focusNextPrevChild(next);
    for (int i = at + (next ? 1 : -1); i >= 0 && i < m_lines.size(); i += next ? 1 : -1) {
        // actionButton() builds the button if needed, so Tab also reaches lines that have never
        // been in view. From index 2 of 5 it tries 3 and then 4, and takes the first that has an
        // action.
        if (QAbstractButton *button = m_lines[i]->actionButton()) {
            button->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    // The line may be scrolled away, and focus on it would be out of sight; only
                    // the nearest scroll area is moved.
                    area->ensureWidgetVisible(button);
                    break;
                }
            return true;
        }
    }
    // No further line has an action, so the focus leaves the list. The search may have built
    // buttons, which are put in order before the default step follows the chain.
    _chainButtons();
    return Panel::focusNextPrevChild(next);
}

void StatsCard::moveEvent(QMoveEvent *e)
{
    Panel::moveEvent(e);
    _showLines();
}

void StatsCard::resizeEvent(QResizeEvent *e)
{
    Panel::resizeEvent(e);
    _showLines();
}

void StatsCard::showEvent(QShowEvent *e)
{
    Panel::showEvent(e);
    // The card may have had no parent while it was built, so the scroll area is looked for again
    // once it is shown.
    _watchScroll();
    _showLines();
}

void StatsCard::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_icon->setIcon(m_p.icon, pal.orange);
    m_title->setStyle(ZomlyTheme::display(16, pal.text));
    m_hint->setStyle(ZomlyTheme::body(11, 500, pal.dim));
    m_empty->setStyle(ZomlyTheme::body(13, 400, pal.muted));
}

// ---- line

namespace {

// The text styles of a line; their colours come from the palette when drawn.
struct LineFonts
{
    TextStyle rank = ZomlyTheme::body(15, 900);
    TextStyle name = ZomlyTheme::body(14, 700);
    TextStyle sub = ZomlyTheme::body(12, 400);
    TextStyle value = ZomlyTheme::body(14, 700);
    TextStyle second = ZomlyTheme::body(11, 500);
    // Members are initialised in the order they are declared, so the styles must stand before the
    // heights measured from them. If name and value are 19 high, sub 16 and second 15, the taller
    // pair needs 37, the picture's 40 wins, and a line is 48 high.
    int nameH = heightOf(name), subH = heightOf(sub), valueH = heightOf(value), secondH = heightOf(second);
    // Room for the picture or the two lines of text, whichever is taller, and 4 above and below.
    int lineH = std::max({40, nameH + 2 + subH, valueH + 2 + secondH}) + 8;

    static int heightOf(const TextStyle &st) { return int(std::ceil(QFontMetricsF(st.font).lineSpacing())); }
    static const LineFonts &get()
    {
        // Made on first use, when fonts can be measured, and shared by all lines from then on.
        static const LineFonts fonts;
        return fonts;
    }
};

constexpr int kLineGap = 10;
// These two repeat the fixed sizes of StatsPicture and StatsLineButton; placing and painting
// reserve this room, so they have to change together.
constexpr int kPicture = 40;
constexpr int kButton = 34;

// The width of a rank: at least 20, the number's own when wider (measured once per number).
int rankWidth(int position)
{
    static QHash<int, int> widths;
    auto it = widths.find(position);
    if (it == widths.end()) {
        const int w = QFontMetrics(LineFonts::get().rank.font).horizontalAdvance(QString::number(position)) + 1;
        it = widths.insert(position, std::max(20, w));
    }
    return *it;
}

} // namespace

StatsLine::StatsLine(Params p, QWidget *parent)
    : UiView(parent), m_rankText(LineFonts::get().rank), m_nameText(LineFonts::get().name),
      m_subText(LineFonts::get().sub), m_valueText(LineFonts::get().value), m_secondText(LineFonts::get().second)
{
    setObjectName(QStringLiteral("StatsLine"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only stores the figures. The child widgets and laid-out texts come later, which keeps long
    // lists cheap to create.
    m_p = std::move(p);
}

// The height comes from the fonts alone, not from the figures, so a list can be laid out and
// scrolled without building its lines.
QSize StatsLine::sizeHint() const { return {320, LineFonts::get().lineH}; }
QSize StatsLine::minimumSizeHint() const { return {0, LineFonts::get().lineH}; }

void StatsLine::setParams(Params p) { _set(std::move(p), !shownPart(this).isEmpty()); }

void StatsLine::_set(Params p, bool onScreen)
{
    m_p = std::move(p);
    m_faceStale = true;
    m_textsStale = true;
    // Off screen the line is built when it comes into view (or is read or used).
    if (onScreen)
        _show();
}

void StatsLine::_fill() const
{
    if (!m_p.fill)
        return;
    // The function is moved out and cleared before it runs. It therefore runs once, a call back
    // into params() or shownName() finds nothing left to fill, and it stays alive even if it
    // overwrites the figures it came with.
    const std::function<void(Params &)> fill = std::move(m_p.fill);
    m_p.fill = nullptr;
    fill(m_p);
}

void StatsLine::_show()
{
    _fill();
    // The face goes first: _takeTexts works out its area from the rank width and the button that
    // _applyFace sets.
    const bool face = m_faceStale && _applyFace();
    const QRect texts = m_textsStale ? _takeTexts() : QRect();
    if (face)
        update();
    else if (!texts.isEmpty())
        update(texts);
}

void StatsLine::_showIfSeen()
{
    // The flags are tested first, so a line that is up to date does not walk up its parents on
    // every move.
    if ((m_faceStale || m_textsStale) && !shownPart(this).isEmpty())
        _show();
}

// The picture, the rank, the cursor and the button from the figures; true when what the line draws itself
// moved (the rank, or the room the button takes).
bool StatsLine::_applyFace()
{
    m_faceStale = false;
    bool moved = false;
    // Functions cannot be compared with each other, but only whether there is one matters for the
    // cursor.
    if (bool(m_p.tap) != m_tappable) {
        m_tappable = bool(m_p.tap);
        if (m_tappable)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    if (m_p.position != m_rank) {
        m_rank = m_p.position;
        const int w = m_rank ? rankWidth(*m_rank) : 0;
        moved = w != m_rankWidth;
        m_rankWidth = w;
        m_rankText.setText(m_rank ? QString::number(*m_rank) : QString());
    }
    const QString name = shownName();
    if (name != accessibleName())
        setAccessibleName(name);
    const QString picture = m_p.user ? Json::str(*m_p.user, u"pictureUrl") : m_p.picture;
    // A recycled line can change between a square picture and a round avatar. Each is built when
    // first needed and kept, and the one not in use is hidden.
    if (m_p.square) {
        if (!m_square)
            m_square = new StatsPicture(this);
        m_square->setUrl(picture);
        showIf(m_square, true);
        if (m_avatar)
            showIf(m_avatar, false);
    } else {
        const Avatar::Params shown{.nickname = name, .pictureUrl = picture, .size = kPicture, .ring = m_p.ring ? 2.5 : 0.0};
        if (!m_avatar)
            m_avatar = new Avatar(shown, this);
        else if (m_avatar->params().nickname != shown.nickname || m_avatar->params().pictureUrl != shown.pictureUrl ||
                 m_avatar->params().ring != shown.ring)
            m_avatar->setParams(shown);
        showIf(m_avatar, true);
        if (m_square)
            showIf(m_square, false);
    }
    // Read before the button changes, so that the result can tell whether the room for the texts
    // did. isHidden() is used because the line itself may not be visible.
    const bool hadAction = m_action && !m_action->isHidden();
    if (m_p.actionIcon != Icons::none) {
        if (!m_action) {
            m_action = new StatsLineButton(m_p.actionIcon, this);
            m_action->setObjectName(QStringLiteral("lineAction"));
            // Connected once per button to a method that looks up the current action, so new
            // figures need no new connection.
            connect(m_action, &QAbstractButton::clicked, this, &StatsLine::_runAction);
        }
        m_action->setIcon(m_p.actionIcon);
        if (m_action->toolTip() != m_p.actionLabel) {
            m_action->setToolTip(m_p.actionLabel);
            m_action->setAccessibleName(m_p.actionLabel);
        }
        showIf(m_action, true);
    } else if (m_action) {
        showIf(m_action, false);
    }
    // Comes last, as it needs the new rank width and any child made above.
    _place();
    return moved || hadAction != (m_action && !m_action->isHidden());
}

// Takes the texts into the laid-out lines; what of the line to draw again (empty when nothing changed).
QRect StatsLine::_takeTexts()
{
    m_textsStale = false;
    const int figuresBefore = _figuresWidth();
    bool names = m_nameText.setText(shownName());
    // The call stands left of the || on purpose: the other way round, a changed name would skip it
    // and the old second line would stay.
    names = m_subText.setText(secondLine()) || names;
    bool figures = m_valueText.setText(m_p.value);
    figures = m_secondText.setText(m_p.secondValue) || figures;
    const QRect area = _textArea();
    // The names end where the figures begin, so figures of another width change the names' room
    // too and the whole area is drawn again.
    if (names || (figures && _figuresWidth() != figuresBefore))
        return area;
    if (!figures)
        return {};
    // New figures of the same width: the names keep their room.
    const int right = area.right() + 1 - (m_action && !m_action->isHidden() ? kLineGap : 0);
    return QRect(right - _figuresWidth(), 0, _figuresWidth(), height());
}

int StatsLine::_figuresWidth() const
{
    // The icon takes 14 and a gap of 4, and belongs to the value only. A value of 40 with an icon
    // needs 58, which also holds a second value of 50.
    const int iconW = m_p.valueIcon != Icons::none ? 14 + 4 : 0;
    return std::max(iconW + m_valueText.width(), m_secondText.width());
}

// Where the texts are drawn: between the picture and the action button.
QRect StatsLine::_textArea() const
{
    const int left = (m_rank ? m_rankWidth + kLineGap : 0) + kPicture;
    const int right = m_action && !m_action->isHidden() ? width() - kButton : width();
    // A line narrower than its picture and button gives an empty area rather than a negative
    // width.
    return QRect(left, 0, std::max(0, right - left), height());
}

const StatsLine::Params &StatsLine::params() const
{
    _fill();
    return m_p;
}

void StatsLine::_place()
{
    // Before the first layout the height can be 0, and centring would then give negative
    // positions. At 48 the picture sits 4 from the top and the button 7.
    const int h = height() > 0 ? height() : LineFonts::get().lineH;
    const QPoint picture(m_rank ? m_rankWidth + kLineGap : 0, (h - kPicture) / 2);
    if (m_avatar)
        m_avatar->move(picture);
    if (m_square)
        m_square->move(picture);
    if (m_action)
        m_action->move(width() - kButton, (h - kButton) / 2);
}

void StatsLine::resizeEvent(QResizeEvent *)
{
    // The button hangs on the right edge, so it has to move with each new width.
    _place();
    _showIfSeen();
}

void StatsLine::moveEvent(QMoveEvent *) { _showIfSeen(); }

void StatsLine::showEvent(QShowEvent *) { _showIfSeen(); }

void StatsLine::paintEvent(QPaintEvent *)
{
    // Drawn before anything brought it up to date (it came into view another way): built now.
    _fill();
    // _applyFace and _takeTexts are called directly, because _show would ask for another repaint
    // from inside this one.
    if (m_faceStale)
        _applyFace();
    if (m_textsStale)
        _takeTexts();
    const LineFonts &f = LineFonts::get();
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int h = height();
    int left = 0;
    // The offsets from here on must agree with _place, _textArea and _takeTexts, or texts would
    // run under the children or be redrawn in the wrong spot.
    if (m_rank) {
        m_rankText.paint(p, QRectF(0, 0, m_rankWidth, h), rankColor(*m_rank, pal), Qt::AlignLeft);
        left = m_rankWidth + kLineGap;
    }
    left += kPicture + kLineGap;
    int right = width();
    if (m_action && !m_action->isHidden())
        right -= kButton + kLineGap;

    // The figures at the end: the icon and value over the second value, aligned to the right.
    const int iconW = m_p.valueIcon != Icons::none ? 14 + 4 : 0;
    const int valueW = m_valueText.width();
    const int secondW = m_secondText.width();
    const int figuresW = _figuresWidth();
    // An empty second value takes no height, so the value alone is centred in the line.
    const int figuresH = f.valueH + (m_secondText.isEmpty() ? 0 : 2 + f.secondH);
    int y = (h - figuresH) / 2;
    if (iconW)
        Ui::paintIcon(p, QRectF(right - valueW - iconW, y + (f.valueH - 14) / 2.0, 14, 14), m_p.valueIcon, pal.yellow, 14);
    m_valueText.paint(p, QRectF(right - valueW, y, valueW, f.valueH), pal.text, Qt::AlignRight);
    m_secondText.paint(p, QRectF(right - secondW, y + f.valueH + 2, secondW, f.secondH), pal.dim, Qt::AlignRight);

    // The name over the second line, in what is left.
    const int textsW = std::max(0, right - figuresW - kLineGap - left);
    const int textsH = f.nameH + (m_subText.isEmpty() ? 0 : 2 + f.subH);
    y = (h - textsH) / 2;
    m_nameText.paint(p, QRectF(left, y, textsW, f.nameH), pal.text, Qt::AlignLeft);
    m_subText.paint(p, QRectF(left, y + f.nameH + 2, textsW, f.subH), pal.muted, Qt::AlignLeft);
}

void StatsLine::_rebuild()
{
    // The texts of another language ("Conta excluída") or the colours of another theme.
    m_faceStale = true;
    m_textsStale = true;
    _showIfSeen();
    // New colours leave the texts as they were, and _show would then find nothing to redraw, so
    // the whole line is asked for.
    update();
}

QColor StatsLine::rankColor(int position, const ZomlyPalette &pal)
{
    switch (position) {
    case 1:
        return QColor(0xE0, 0xA2, 0x1A);
    case 2:
        return QColor(0x9A, 0xA5, 0xB4);
    case 3:
        return QColor(0xC7, 0x7A, 0x45);
    default:
        return pal.dim;
    }
}

QString StatsLine::shownName() const
{
    _fill();
    // A user takes precedence over a plain name; the text for a deleted account appears only when
    // both are missing.
    if (m_p.user)
        return Json::str(*m_p.user, u"nickname");
    if (!m_p.name.isEmpty())
        return m_p.name;
    return I18n::t(QStringLiteral("Conta excluída"));
}

QString StatsLine::secondLine() const
{
    _fill();
    QStringList parts;
    if (m_p.user)
        parts << QStringLiteral("@") + Json::str(*m_p.user, u"username");
    if (!m_p.subtitle.isEmpty())
        parts << m_p.subtitle;
    // Username "user1" with subtitle "3 itens" gives "@user1 · 3 itens"; a missing part leaves no
    // separator behind.
    return parts.join(QStringLiteral(" · "));
}

QAbstractButton *StatsLine::actionButton()
{
    _fill();
    if (m_faceStale)
        _applyFace();
    // A line recycled for figures without an action still owns its hidden button, so the icon
    // decides, not the pointer.
    return m_p.actionIcon != Icons::none ? m_action : nullptr;
}

void StatsLine::_runAction()
{
    // The current figures' action: a line kept across redraws may stand for another live by now.
    _fill();
    // Without an action of its own the button does what a tap on the line does. The function is
    // copied first, since running it may replace the figures that hold it.
    if (const std::function<void()> run = m_p.action ? m_p.action : m_p.tap)
        run();
}

void StatsLine::tap()
{
    _fill();
    if (const std::function<void()> run = m_p.tap)
        run();
}

void StatsLine::mouseReleaseEvent(QMouseEvent *e)
{
    // A press that is dragged off the line and released outside does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

// ---- grids

namespace {

// The owner shows the listed widgets as its children; children it no longer lists hide until listed again.
void showOnly(QWidget *owner, const QList<QWidget *> &listed)
{
    // Children that drop out are hidden and not deleted, so they stay owned by the grid and can be
    // listed again later.
    for (QWidget *c : owner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!listed.contains(c))
            c->hide();
    for (QWidget *w : listed) {
        if (w->parentWidget() != owner)
            w->setParent(owner);
        // Changing the parent hides a widget, so this test has to come after it.
        if (w->isHidden())
            w->show();
    }
}

} // namespace

TileGrid::TileGrid(QList<QWidget *> items, std::function<int(int)> columns, int tileHeight, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_tileHeight(tileHeight)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the layout around the grid to ask heightForWidth, as fewer columns in a narrow space
    // mean more height.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setItems(std::move(items));
}

void TileGrid::setItems(QList<QWidget *> items)
{
    // Compares the widgets themselves, so the same ones in the same order leave the layout alone.
    if (items == m_items)
        return;
    m_items = std::move(items);
    showOnly(this, m_items);
    updateGeometry();
    // Placed here as well as in resizeEvent, because new items need not change the grid's own size
    // and then no resize would follow.
    _place(width(), true);
}

// Measures and places with the same steps, so the height reported to the layout is the one the
// tiles take up; with apply false nothing is moved.
int TileGrid::_place(int w, bool apply) const
{
    // At least one column: n is a divisor below and also the step of the row loop, which would not
    // end with 0.
    const int n = std::max(1, m_columns(w));
    const double tw = (w - kGap * (n - 1)) / double(n);
    int y = 0;
    for (int i = 0; i < m_items.size(); i += n) {
        int rowH = 0;
        for (int j = i; j < std::min<int>(i + n, m_items.size()); ++j) {
            QWidget *t = m_items[j];
            const int h = m_tileHeight > 0 ? m_tileHeight
                                           : (t->hasHeightForWidth() ? t->heightForWidth(int(tw)) : t->sizeHint().height());
            rowH = std::max(rowH, h);
            // Each position is rounded from the exact value, so errors do not add up. If kGap were
            // 10, a width of 400 in 3 columns would give tiles of 126.67, starting at 0, 137 and
            // 273.
            if (apply)
                t->setGeometry(QRect(int(std::round((j - i) * (tw + kGap))), y, int(std::round(tw)), h));
        }
        y += rowH + kGap;
    }
    // The gap after the last row is taken off again; without items there is none to take off.
    return m_items.isEmpty() ? 0 : y - kGap;
}

int TileGrid::heightForWidth(int w) const { return _place(w, false); }
// Before a layout has run the width says little, so at least 400 is assumed.
QSize TileGrid::sizeHint() const { return {400, _place(std::max(width(), 400), false)}; }
void TileGrid::resizeEvent(QResizeEvent *) { _place(width(), true); }

CardColumns::CardColumns(QList<QWidget *> cards, std::function<int(int)> columns, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns))
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setCards(std::move(cards));
}

void CardColumns::setCards(QList<QWidget *> cards)
{
    if (cards == m_cards)
        return;
    m_cards = std::move(cards);
    showOnly(this, m_cards);
    updateGeometry();
    _place(width(), true);
}

int CardColumns::_place(int w, bool apply) const
{
    const int n = std::max(1, m_columns(w));
    const double cw = (w - kGap * (n - 1)) / double(n);
    QList<int> ys(n, 0);
    for (int i = 0; i < m_cards.size(); ++i) {
        QWidget *c = m_cards[i];
        // Cards are dealt out in turn, not to the shortest column, so a card stays in its column
        // when others change height. With heights 100, 50 and 80 in two columns, the third goes
        // under the first at 100 + kGap.
        const int col = i % n;
        const int h = c->hasHeightForWidth() ? c->heightForWidth(int(cw)) : c->sizeHint().height();
        if (apply)
            c->setGeometry(QRect(int(std::round(col * (cw + kGap))), ys[col], int(std::round(cw)), h));
        ys[col] += h + kGap;
    }
    // ys has at least one entry because n is at least 1, so there is always a maximum; without
    // cards it is 0.
    return *std::max_element(ys.begin(), ys.end());
}

int CardColumns::heightForWidth(int w) const { return _place(w, false); }
QSize CardColumns::sizeHint() const { return {400, _place(std::max(width(), 400), false)}; }
void CardColumns::resizeEvent(QResizeEvent *) { _place(width(), true); }
