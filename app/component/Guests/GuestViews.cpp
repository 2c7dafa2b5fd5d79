#include "component/Guests/GuestViews.h"

#include "component/LiveParts/MenuSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <media/Media.h>

#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The name plate, rings and spinner over a tile: a layer of their own so that a video under them does
// not cover them.
class TileOverlay : public QWidget
{
public:
    TileOverlay(std::function<void(QPainter &)> paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

} // namespace

GuestTile::GuestTile(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setCursor(m_p.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMinimumSize(m_p.compact ? QSize(56, 72) : QSize(90, 110));
    if (m_p.video) {
        m_p.video->setParent(this);
        m_p.video->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_p.video->show();
    } else {
        m_avatar = new Avatar({Json::str(m_p.user, u"nickname"), Json::str(m_p.user, u"pictureUrl"),
                               m_p.compact ? 34.0 : 56.0, true, 0, 0},
                              this);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_p.notice && !m_p.compact) {
        m_notice = new PresenceNotice(*m_p.notice, Format::safeText(m_p.user.value(u"nickname")), true, this);
        m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_overlay = new TileOverlay([this](QPainter &p) { _paintOverlay(p); }, this);
    if (m_notice)
        m_notice->raise();
    if (m_p.badge)
        m_badge = new GiftPlusBadge(*m_p.badge, this);
    setAccessibleName(shownName());
}

QString GuestTile::shownName() const
{
    return m_p.label ? *m_p.label : Format::safeText(m_p.user.value(u"nickname"));
}

void GuestTile::resizeEvent(QResizeEvent *)
{
    if (m_p.video) {
        m_p.video->setGeometry(rect());
        // The picture keeps to the tile's rounded corners.
        const double r = _radius();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), r, r);
        m_p.video->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    m_overlay->setGeometry(rect());
    if (m_avatar) {
        const QSize s = m_avatar->sizeHint();
        m_avatar->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2 - 6), s));
    }
    if (m_notice) {
        const QSize s = m_notice->sizeHint().boundedTo(size());
        m_notice->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
    if (m_badge) {
        m_badge->setGeometry(m_badge->geometryFor(QPoint(width() / 2, (height() - m_badge->pillSize().height()) / 2)));
    }
}


void GuestTile::paintEvent(QPaintEvent *)
{
    if (m_p.video)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = _radius();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF1C1626));
    p.drawRoundedRect(box, r, r);
}

void GuestTile::_paintOverlay(QPainter &p)
{
    const double r = _radius();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_p.waiting)
        Ui::paintSpinner(p, QRectF(width() / 2.0 - 10, height() / 2.0 + 18, 20, 20), Qt::white, 2, 0);
    // Name plate and microphone.
    const double plateH = m_p.compact ? 18 : 24;
    const QRectF plate(4, height() - plateH - 4, width() - 8, plateH);
    QLinearGradient fade(0, plate.top() - 10, 0, height());
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0x99000000));
    p.setPen(Qt::NoPen);
    p.setBrush(fade);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    p.save();
    p.setClipPath(clip);
    p.drawRect(QRectF(0, plate.top() - 10, width(), plateH + 14));
    p.restore();
    const double fs = m_p.compact ? 9 : 11;
    Ui::paintIcon(p, QRectF(plate.left(), plate.top(), plateH, plateH), m_p.mic ? LiveIcons::mic : LiveIcons::micOff,
                  m_p.mic ? Qt::white : QColor(0xFFFF2D55), fs + 2);
    QString name = SafeText::filter(shownName());
    if (m_p.coins && !m_p.compact)
        name += QStringLiteral("  ") + Format::compact(*m_p.coins);
    Ui::paintText(p, QRectF(plate.left() + plateH, plate.top(), plate.width() - plateH, plateH), name,
                  ZomlyTheme::font(fs, 700), Qt::white);
    if (m_p.speaking || m_p.outline) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_p.speaking ? QColor(0xFF3DDC84) : QColor(0x66FFFFFF), m_p.speaking ? 2.5 : 1));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r, r);
    }
    if (m_p.bottomLine) {
        p.setPen(Qt::NoPen);
        p.setBrush(*m_p.bottomLine);
        p.drawRoundedRect(QRectF(r, height() - 3, width() - 2 * r, 3), 1.5, 1.5);
    }
}

void GuestTile::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_p.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_p.onTap();
}

EmptySeat::EmptySeat(const QString &text, bool compact, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_text(text), m_compact(compact), m_onTap(std::move(onTap))
{
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMinimumSize(compact ? QSize(56, 72) : QSize(90, 110));
    setAccessibleName(text);
}

void EmptySeat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPen dash(QColor(0x59FFFFFF), 1.2, Qt::DashLine);
    p.setPen(dash);
    p.setBrush(QColor(0x33000000));
    const double r = m_compact ? 12 : 16;
    p.drawRoundedRect(box, r, r);
    const double fs = m_compact ? 9 : 12;
    Ui::paintIcon(p, QRectF(0, box.center().y() - fs * 2.6, width(), fs * 2.4), m_onTap ? LiveIcons::add : LiveIcons::person,
                  QColor(0xB3FFFFFF), fs * 2);
    QRectF t(4, box.center().y(), width() - 8, fs * 2.6);
    p.setPen(QColor(0xCCFFFFFF));
    p.setFont(ZomlyTheme::font(fs, 700));
    p.drawText(t, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

void EmptySeat::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

HiddenAudio::HiddenAudio(media::VideoRenderer *renderer, QWidget *parent) : QWidget(parent), m_renderer(renderer)
{
    setFixedSize(2, 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PresenceNotice::PresenceNotice(const QString &kind, const QString &name, bool compact, QWidget *parent)
    : UiView(parent), m_kind(kind), m_name(name), m_compact(compact)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString PresenceNotice::title() const
{
    if (m_kind == u"away")
        return m_name.isEmpty() ? I18n::t(QStringLiteral("Volta logo")) : I18n::t(QStringLiteral("{0} volta logo"), {m_name});
    return m_compact ? I18n::t(QStringLiteral("Reconectando...")) : I18n::t(QStringLiteral("Problema na conexão"));
}

QString PresenceNotice::line() const
{
    if (m_compact)
        return {};
    return m_kind == u"away" ? I18n::t(QStringLiteral("Saiu do app por um instante."))
                             : I18n::t(QStringLiteral("Tentando reconectar..."));
}

QSize PresenceNotice::sizeHint() const { return m_compact ? QSize(120, 30) : QSize(250, 64); }

void PresenceNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB3000000));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    const Icon icon = m_kind == u"away" ? Icon(0xe8b5) /* schedule */ : LiveIcons::wifiOff;
    if (m_compact) {
        Ui::paintText(p, QRectF(6, 0, width() - 12, height()), SafeText::filter(title()), ZomlyTheme::font(10, 700),
                      Qt::white, Qt::AlignCenter);
        return;
    }
    Ui::paintIcon(p, QRectF(10, 0, 34, height()), icon, QColor(0xFFFFC24B), 24);
    Ui::paintText(p, QRectF(50, 10, width() - 60, 22), SafeText::filter(title()), ZomlyTheme::font(14, 800), Qt::white);
    Ui::paintText(p, QRectF(50, 32, width() - 60, 20), line(), ZomlyTheme::font(12, 500), QColor(0xCCFFFFFF));
}

int GuestSide::widthOf(const QWidget *context)
{
    const QWidget *w = context ? context->window() : nullptr;
    int width = w ? w->width() : 0;
    if (width <= 0 && QGuiApplication::primaryScreen())
        width = QGuiApplication::primaryScreen()->size().width();
    return std::clamp(int(width * 0.17), 56, 68);
}

QWidget *GuestSide::column(const QWidget *context, QWidget *header, const QList<QWidget *> &seats)
{
    auto *col = new QWidget;
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    const int w = widthOf(context);
    col->setFixedWidth(w);
    if (header)
        lay->addWidget(header, 0, Qt::AlignHCenter);
    for (QWidget *seat : seats) {
        seat->setFixedSize(w, int(w * 1.3));
        lay->addWidget(seat);
    }
    lay->addStretch();
    return col;
}

GuestGrid::GuestGrid(int places, QWidget *host, QList<QWidget *> guests, std::function<QWidget *()> freeSeat,
                     QWidget *parent)
    : QWidget(parent), m_places(std::clamp(places, 2, 9))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);
    const int cols = m_places <= 4 ? 2 : 3;
    QList<QWidget *> cells{host};
    cells << guests;
    while (cells.size() < m_places && freeSeat)
        cells << freeSeat();
    for (int i = 0; i < cells.size() && i < m_places; ++i)
        if (cells[i])
            grid->addWidget(cells[i], i / cols, i % cols);
}

TalkStage::TalkStage(const QString &title, QWidget *host, QList<QWidget *> guests, int freeSeats,
                     std::function<QWidget *()> freeSeat, QWidget *parent)
    : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 8);
    if (!title.isEmpty()) {
        auto *t = new SafeText(title, ZomlyTheme::body(15, 800, Qt::white), this);
        t->setAlignment(Qt::AlignCenter);
        t->setMaxLines(2);
        t->setWordWrap(true);
        col->addWidget(t);
    }
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    QList<QWidget *> cells{host};
    cells << guests;
    for (int i = 0; i < freeSeats && freeSeat; ++i)
        cells << freeSeat();
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i]) {
            cells[i]->setFixedSize(78, 96);
            grid->addWidget(cells[i], i / 4, i % 4, Qt::AlignCenter);
        }
    col->addLayout(grid);
    col->addStretch();
}

media::VideoRenderer *HiddenAudio::renderer() const { return m_renderer.data(); }
