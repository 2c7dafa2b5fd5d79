#include "activity/dashboard/Charts.h"

#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/IconView.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <limits>

namespace {

const QColor kRed(0xFF, 0x2D, 0x3D);
const QColor kPink(0xFF, 0x2E, 0x93);
constexpr Icon kGiftIcon = 0xe8f6; // card_giftcard

// The compact round button that closes a line.
class LineAction : public QAbstractButton
{
public:
    LineAction(Icon icon, QWidget *parent = nullptr) : QAbstractButton(parent), m_icon(icon)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(34, 34);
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
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Icon m_icon;
};

// A rounded square picture of an item; the gift icon when there is none.
class SquarePicture : public QWidget
{
public:
    explicit SquarePicture(const QString &url, QWidget *parent = nullptr) : QWidget(parent), m_url(url)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.surface2);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        Ui::paintIcon(p, QRectF(rect()), kGiftIcon, pal.muted, 22);
    }

private:
    QString m_url;
};

} // namespace

qint64 statInt(const QJsonObject &o, QStringView key) { return Json::integer(o, key, 0); }

QString statCount(const QJsonObject &o, QStringView key) { return Format::coins(statInt(o, key)); }
QString statMoney(const QJsonObject &o, QStringView key) { return Format::money(statInt(o, key)); }

qint64 statAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

// A label on the left and a bold value on the right.
QWidget *statsPair(const QString &label, const QString &value, int vpad, int weight)
{
    const ZomlyPalette &pal = ZomlyPalette::current();
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, vpad, 0, vpad);
    row->addWidget(new SafeText(label, ZomlyTheme::body(13, 400, pal.muted)), 1);
    auto *v = new SafeText(value, ZomlyTheme::body(14, weight, pal.text));
    v->setObjectName(QStringLiteral("pairValue"));
    row->addWidget(v);
    return w;
}

// ---- BarSeries

class BarRow : public QWidget
{
public:
    explicit BarRow(BarSeries *owner) : QWidget(owner), m_owner(owner)
    {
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
            if (bar.height() <= 0)
                continue;
            QLinearGradient g(bar.bottomLeft(), bar.topLeft());
            g.setColorAt(0, kRed);
            g.setColorAt(0.5, pal.orange);
            g.setColorAt(1, pal.yellow);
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
                const QRectF column(bars[i].left() - 2, 0, bars[i].width() + 4, height());
                if (column.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), BarSeries::tooltipOf(m_owner->m_records.at(i)), this);
                    return true;
                }
            }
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
    m_records = Json::maps(series);
    for (const QJsonObject &r : m_records)
        m_best = std::max(m_best, statInt(r, u"total"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (m_records.isEmpty()) {
        m_empty = new SafeText;
        m_empty->setObjectName(QStringLiteral("chartEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setMinimumHeight(120);
        col->addWidget(m_empty);
        _rebuild();
        return;
    }
    m_bestText = new SafeText;
    m_bestText->setObjectName(QStringLiteral("chartBest"));
    col->addWidget(m_bestText);
    m_row = new BarRow(this);
    col->addWidget(m_row);
    auto *axis = new QHBoxLayout;
    axis->setContentsMargins(0, 0, 0, 0);
    m_first = new SafeText;
    m_first->setObjectName(QStringLiteral("axisFirst"));
    m_last = new SafeText;
    m_last->setObjectName(QStringLiteral("axisLast"));
    m_last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    axis->addWidget(m_first);
    axis->addStretch(1);
    axis->addWidget(m_last);
    col->addLayout(axis);
    _rebuild();
}

void BarSeries::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (m_empty) {
        m_empty->setText(I18n::t(QStringLiteral("Sem movimento no período.")));
        m_empty->setStyle(ZomlyTheme::body(13, 400, pal.muted));
        return;
    }
    m_bestText->setText(I18n::t(QStringLiteral("Maior dia: {0}"), {Format::money(m_best)}));
    m_bestText->setStyle(ZomlyTheme::body(13, 500, pal.muted));
    m_first->setText(axisLabel(m_records.first().value(u"day")));
    m_last->setText(axisLabel(m_records.last().value(u"day")));
    m_first->setStyle(ZomlyTheme::body(11, 500, pal.dim));
    m_last->setStyle(ZomlyTheme::body(11, 500, pal.dim));
    if (m_row)
        m_row->update();
}

double BarSeries::barHeight(double total, double best)
{
    if (!(best > 0) || !std::isfinite(total))
        return 0;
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
    const double slot = std::min(kMaxBar, w / m_records.size());
    const double left = (w - slot * m_records.size()) / 2;
    for (int i = 0; i < m_records.size(); ++i) {
        const double h = barHeight(double(statInt(m_records[i], u"total")), double(m_best));
        out << QRectF(left + i * slot + 2, kHeight - h, std::max(0.0, slot - 4), h);
    }
    return out;
}

// ---- card

Panel *statsCard(StatsCardParams p)
{
    const ZomlyPalette &pal = ZomlyPalette::current();
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconView(p.icon, 20, pal.orange));
    auto *title = new SafeText(p.title, ZomlyTheme::display(16, pal.text));
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setMaxLines(1);
    title->setElide(true);
    head->addWidget(title, 1);
    if (!p.hint.isEmpty()) {
        auto *hint = new SafeText(p.hint, ZomlyTheme::body(11, 500, pal.dim));
        hint->setObjectName(QStringLiteral("cardHint"));
        head->addWidget(hint);
    }
    col->addLayout(head);
    if (p.body)
        col->addWidget(p.body);
    else if (p.lines.isEmpty() && !p.emptyText.isEmpty()) {
        auto *empty = new SafeText(p.emptyText, ZomlyTheme::body(13, 400, pal.muted));
        empty->setObjectName(QStringLiteral("cardEmpty"));
        empty->setWordWrap(true);
        col->addWidget(empty);
    }
    for (QWidget *line : p.lines)
        col->addWidget(line);
    auto *card = new Panel({.child = inner});
    card->setObjectName(QStringLiteral("card:") + p.title);
    return card;
}

// ---- line

StatsLine::StatsLine(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("StatsLine"));
    const ZomlyPalette &pal = ZomlyPalette::current();
    if (m_p.tap)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    if (m_p.position) {
        auto *rank = new SafeText(QString::number(*m_p.position), ZomlyTheme::body(15, 900, rankColor(*m_p.position, pal)));
        rank->setObjectName(QStringLiteral("rank"));
        rank->setMinimumWidth(20);
        row->addWidget(rank);
    }
    const QString picture = m_p.user ? Json::str(*m_p.user, u"pictureUrl") : m_p.picture;
    if (m_p.square)
        row->addWidget(new SquarePicture(picture));
    else
        row->addWidget(new Avatar({.nickname = shownName(), .pictureUrl = picture, .size = 40,
                                   .ring = m_p.ring ? 2.5 : 0.0}));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new SafeText(shownName(), ZomlyTheme::body(14, 700, pal.text));
    name->setObjectName(QStringLiteral("lineName"));
    name->setMaxLines(1);
    name->setElide(true);
    texts->addWidget(name);
    const QString second = secondLine();
    if (!second.isEmpty()) {
        auto *sub = new SafeText(second, ZomlyTheme::body(12, 400, pal.muted));
        sub->setObjectName(QStringLiteral("lineSub"));
        sub->setMaxLines(1);
        sub->setElide(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    auto *values = new QVBoxLayout;
    values->setSpacing(2);
    auto *valueRow = new QHBoxLayout;
    valueRow->setSpacing(4);
    valueRow->addStretch(1);
    if (m_p.valueIcon != Icons::none)
        valueRow->addWidget(new IconView(m_p.valueIcon, 14, pal.yellow));
    auto *value = new SafeText(m_p.value, ZomlyTheme::body(14, 700, pal.text));
    value->setObjectName(QStringLiteral("lineValue"));
    valueRow->addWidget(value);
    values->addLayout(valueRow);
    if (!m_p.secondValue.isEmpty()) {
        auto *sv = new SafeText(m_p.secondValue, ZomlyTheme::body(11, 500, pal.dim));
        sv->setObjectName(QStringLiteral("lineSecond"));
        sv->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values->addWidget(sv);
    }
    row->addLayout(values);
    if (m_p.actionIcon != Icons::none) {
        m_action = new LineAction(m_p.actionIcon);
        m_action->setObjectName(QStringLiteral("lineAction"));
        m_action->setToolTip(m_p.actionLabel);
        m_action->setAccessibleName(m_p.actionLabel);
        std::function<void()> run = m_p.action ? m_p.action : m_p.tap;
        connect(m_action, &QAbstractButton::clicked, this, [run] {
            if (run)
                run();
        });
        row->addWidget(m_action);
    }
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
    if (m_p.user)
        return Json::str(*m_p.user, u"nickname");
    if (!m_p.name.isEmpty())
        return m_p.name;
    return I18n::t(QStringLiteral("Conta excluída"));
}

QString StatsLine::secondLine() const
{
    QStringList parts;
    if (m_p.user)
        parts << QStringLiteral("@") + Json::str(*m_p.user, u"username");
    if (!m_p.subtitle.isEmpty())
        parts << m_p.subtitle;
    return parts.join(QStringLiteral(" · "));
}

void StatsLine::tap()
{
    if (m_p.tap)
        m_p.tap();
}

void StatsLine::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

// ---- grids

TileGrid::TileGrid(QList<QWidget *> items, std::function<int(int)> columns, int tileHeight, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_columns(std::move(columns)), m_tileHeight(tileHeight)
{
    for (QWidget *w : m_items)
        w->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int TileGrid::_place(int w, bool apply) const
{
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
            if (apply)
                t->setGeometry(QRect(int(std::round((j - i) * (tw + kGap))), y, int(std::round(tw)), h));
        }
        y += rowH + kGap;
    }
    return m_items.isEmpty() ? 0 : y - kGap;
}

int TileGrid::heightForWidth(int w) const { return _place(w, false); }
QSize TileGrid::sizeHint() const { return {400, _place(std::max(width(), 400), false)}; }
void TileGrid::resizeEvent(QResizeEvent *) { _place(width(), true); }

CardColumns::CardColumns(QList<QWidget *> cards, std::function<int(int)> columns, QWidget *parent)
    : QWidget(parent), m_cards(std::move(cards)), m_columns(std::move(columns))
{
    for (QWidget *w : m_cards)
        w->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int CardColumns::_place(int w, bool apply) const
{
    const int n = std::max(1, m_columns(w));
    const double cw = (w - kGap * (n - 1)) / double(n);
    QList<int> ys(n, 0);
    for (int i = 0; i < m_cards.size(); ++i) {
        QWidget *c = m_cards[i];
        const int col = i % n;
        const int h = c->hasHeightForWidth() ? c->heightForWidth(int(cw)) : c->sizeHint().height();
        if (apply)
            c->setGeometry(QRect(int(std::round(col * (cw + kGap))), ys[col], int(std::round(cw)), h));
        ys[col] += h + kGap;
    }
    return *std::max_element(ys.begin(), ys.end());
}

int CardColumns::heightForWidth(int w) const { return _place(w, false); }
QSize CardColumns::sizeHint() const { return {400, _place(std::max(width(), 400), false)}; }
void CardColumns::resizeEvent(QResizeEvent *) { _place(width(), true); }
