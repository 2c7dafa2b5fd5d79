/*
 * Builds two small controls for live screens: a scrolling strip of emoji buttons and a pill with
 * the streamer's daily rank. The strip turns the emoji list into cached icons once, at
 * construction, and hands a clicked emoji to its callback. The pill starts on its first show: it
 * loads the rank in a detached coroutine and arms a timer that loads again and re-arms itself. A
 * reply goes through _rebuild, because a new text changes the pill's width as well as its picture.
 */
#include "component/LiveExtras/RoomBars.h"

#include "util/LiveTimers.h"

#include "component/Glyphs.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveTimers.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

const QStringList &LiveExtras::quickEmojis()
{
    static const QStringList list = [] {
        // An entry is a list because one emoji can take several code points, as the pair ending in
        // 0xFE0F does.
        const QList<QList<char32_t>> points = {
            {0x1F602}, {0x1F60D}, {0x1F525}, {0x1F44F}, {0x2764, 0xFE0F}, {0x1F970}, {0x1F62E}, {0x1F622}, {0x1F64F},
            {0x1F4AF}, {0x1F389}, {0x1F44B}, {0x1F339}, {0x1F60E}, {0x1F923}, {0x1F496}, {0x1F44D}, {0x1F618}};
        QStringList out;
        for (const auto &cps : points)
            out << QString::fromUcs4(cps.constData(), cps.size());
        return out;
    }();
    return list;
}

namespace {

// Drawn once as a picture: a colour emoji as text is decoded again on every paint.
QIcon emojiIcon(const QString &emoji, qreal dpr)
{
    static QHash<QString, QIcon> drawn;
    // The density is part of the key, so a screen at 2 gets its own 60 by 60 pixel picture rather
    // than a stretched one made for 1.
    const QString key = emoji + QString::number(dpr);
    if (auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    QPixmap pm(QSize(30, 30) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = ZomlyTheme::font(24);
    p.setFont(f);
    p.drawText(QRect(0, 0, 30, 30), Qt::AlignCenter, emoji);
    // The painter has to be finished before the pixmap is copied into the icon.
    p.end();
    return drawn.insert(key, QIcon(pm)).value();
}

} // namespace

EmojiStrip::EmojiStrip(std::function<void(const QString &)> onPick, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emojiStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(kHeight / 2 - 6, 0, kHeight / 2 - 6, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    for (const QString &e : LiveExtras::quickEmojis()) {
        auto *b = new QToolButton(row);
        b->setIcon(emojiIcon(e, dpr));
        b->setIconSize(QSize(30, 30));
        // The cell width of 42 is repeated as a number in sizeHint, so the two have to change
        // together.
        b->setFixedSize(30 + 12, kHeight);
        b->setAccessibleName(e);
        b->setObjectName(QStringLiteral("emoji%1").arg(m_cells.size()));
        b->setAutoRaise(true);
        // Without focus of its own, a clicked cell leaves the keyboard with the field that has it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;}"
                                        "QToolButton:hover{background:rgba(255,255,255,30);border-radius:14px;}"));
        connect(b, &QToolButton::clicked, this, [onPick, e] {
            if (onPick)
                onPick(e);
        });
        rl->addWidget(b);
        m_cells << b;
    }
    // The scroll area takes ownership of the row and, as it is not resizable, gives it its size
    // hint here. The cells must be in the layout by now; the row then keeps its full width and
    // scrolls instead of being squeezed.
    m_scroll->setWidget(row);
    m_scroll->setWidgetResizable(false);
    outer->addWidget(m_scroll);
}

// With 18 cells this is 18 * 42 + 46 = 802 wide. The side margins take 34 of the extra 46.
QSize EmojiStrip::sizeHint() const { return {int(m_cells.size()) * 42 + kHeight, kHeight}; }

void EmojiStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

RankingPill::RankingPill(QString streamerId, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_streamerId(std::move(streamerId)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("rankingPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    _rebuild();
}

QString RankingPill::text() const
{
    return m_rank ? I18n::t(QStringLiteral("Ranking diário · #{0}"), {*m_rank}) : I18n::t(QStringLiteral("Ranking diário"));
}

void RankingPill::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // A widget gets a show event each time it reappears. Without this flag every show would start
    // another chain of reloads beside the running one.
    if (m_started)
        return;
    m_started = true;
    load();
    _tick();
}

// On the live screens' clock, so the two-minute rhythm can be driven by hand.
void RankingPill::_tick()
{
    LiveEvents::after(this, kReloadMs, [this] {
        load();
        _tick();
    });
}

void RankingPill::load()
{
    if (m_streamerId.isEmpty())
        return;
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    detach([](QPointer<RankingPill> self, QString id) -> QCoro::Task<void> {
        try {
            const QString path = QStringLiteral("/ranking/streamer/") + Api::seg(id);
            auto t = Api::get(path);
            const QJsonValue reply = co_await std::move(t);
            // The pill may have been deleted or taken off the screen while the request was
            // running, so this check comes before any member is touched.
            if (!self || !Ui::mounted(self))
                co_return;
            self->m_rank = Json::integer(reply.toObject().value(u"day"));
            self->_rebuild();
        } catch (...) {
            // A missed ranking keeps the last one; the next tick asks again.
        }
    }(QPointer<RankingPill>(this), m_streamerId));
}

void RankingPill::_rebuild()
{
    setAccessibleName(text());
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

QSize RankingPill::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(12, 700));
    // The icon takes 10 to 25 and the text starts at 30, with 12 left after it. paintEvent repeats
    // these numbers, and its text box is 6 wider than the measured text.
    return {10 + 15 + 5 + fm.horizontalAdvance(text()) + 12, 26};
}

void RankingPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The text is the part of this picture that changes with the pill's state, so its hash is
    // passed as the key.
    m_kept.paint(p, this, qHash(text()), [this](QPainter &p) {
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 102));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        Glyphs::paint(p, QStringLiteral("emoji_events"), 15, QRectF(10, (r.height() - 15) / 2, 15, 15), QColor(0xFF, 0xC2, 0x4A));
        Ui::paintText(p, QRectF(30, 0, r.width() - 36, r.height()), text(), ZomlyTheme::font(12, 700), Qt::white);
    });
}

void RankingPill::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}
