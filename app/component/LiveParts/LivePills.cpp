#include "component/LiveParts/LivePills.h"

#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Realtime.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kGlass(0x59000000);

void capsule(QPainter &p, const QRectF &r, const std::optional<Gradient> &g)
{
    p.setPen(Qt::NoPen);
    if (g)
        p.setBrush(g->over(r));
    else
        p.setBrush(kGlass);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

bool released(QMouseEvent *e, QWidget *w)
{
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

} // namespace

LivePill::LivePill(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setParams(m_p);
}

void LivePill::setParams(Params p)
{
    m_p = std::move(p);
    setCursor(m_p.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_p.text);
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

ConnectionPill::ConnectionPill(QWidget *parent)
    : LivePill({Icons::none, I18n::t(QStringLiteral("Sem conexão com o Zomly. Tentando reconectar...")), {}, {}, 12.5},
               parent)
{
    setObjectName(QStringLiteral("connectionBanner"));
    m_grace.setSingleShot(true);
    m_grace.setInterval(kGraceMs);
    connect(&m_grace, &QTimer::timeout, this, [this] { _set(!Realtime::connected()); });
    connect(&Realtime::link(), &RealtimeLink::changed, this, [this](bool up) {
        if (up) {
            m_grace.stop();
            _set(false);
        } else if (!m_grace.isActive() && !m_lost) {
            m_grace.start();
        }
    });
    // Opened while the connection is already down (or not up yet): the same grace.
    if (!Realtime::connected())
        m_grace.start();
    hide();
}

void ConnectionPill::_set(bool lost)
{
    if (lost == m_lost)
        return;
    m_lost = lost;
    emit changed();
}

QSize LivePill::sizeHint() const
{
    const int h = int(m_p.fontSize * 2.3);
    const int textW = QFontMetrics(ZomlyTheme::font(m_p.fontSize, 700)).horizontalAdvance(SafeText::filter(m_p.text));
    return {textW + (m_p.icon ? int(m_p.fontSize * 1.6) : 0) + int(m_p.fontSize * 1.7), h};
}

void LivePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    capsule(p, r, m_p.gradient);
    double x = m_p.fontSize * 0.8;
    if (m_p.icon) {
        Ui::paintIcon(p, QRectF(x, 0, m_p.fontSize * 1.3, r.height()), m_p.icon, m_p.iconColor, m_p.fontSize * 1.2);
        x += m_p.fontSize * 1.6;
    }
    Ui::paintText(p, QRectF(x, 0, r.width() - x - m_p.fontSize * 0.6, r.height()), SafeText::filter(m_p.text),
                  ZomlyTheme::font(m_p.fontSize, 700), Qt::white);
}

void LivePill::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_p.onTap && released(e, this))
        m_p.onTap();
}

LiveRoundButton::LiveRoundButton(Icon icon, const QString &label, std::function<void()> onTap,
                                 std::optional<Gradient> gradient, int size, QWidget *parent)
    : UiView(parent), m_icon(icon), m_onTap(std::move(onTap)), m_gradient(std::move(gradient)), m_size(size)
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LiveRoundButton::tap()
{
    if (m_onTap)
        m_onTap();
}

void LiveRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(m_gradient ? Qt::NoPen : QPen(QColor(0x26FFFFFF), 1));
    p.setBrush(m_gradient ? QBrush(m_gradient->over(r)) : QBrush(kGlass));
    p.drawEllipse(r);
    Ui::paintIcon(p, r, m_icon, Qt::white, m_size * 0.5);
    if (m_badge > 0) {
        const double d = std::max(14.0, m_size * 0.4);
        const QRectF b(width() - d, 0, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFE53935));
        p.drawEllipse(b);
        Ui::paintText(p, b, QString::number(m_badge), ZomlyTheme::font(d * 0.62, 800), Qt::white, Qt::AlignCenter);
    }
}

void LiveRoundButton::setLook(Icon icon, const QString &label, std::optional<Gradient> gradient)
{
    m_icon = icon;
    m_gradient = std::move(gradient);
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void LiveRoundButton::setBadge(int count)
{
    m_badge = std::max(0, count);
    update();
}

void LiveRoundButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (released(e, this))
        tap();
}

LivePill *makeViewersPill(qint64 viewers, std::function<void()> onTap, QWidget *parent)
{
    return new LivePill({LiveIcons::eye, Format::compact(viewers), std::move(onTap)}, parent);
}

LivePill *makeLiveNowPill(QWidget *parent)
{
    return new LivePill({Icons::none, I18n::t(QStringLiteral("AO VIVO")), {}, ZomlyPalette::liveGradient, 11}, parent);
}

LivePill *makeRankingPill(const QString &streamerId, std::function<void()> onTap, QWidget *parent)
{
    Q_UNUSED(streamerId);
    return new LivePill({LiveIcons::trophy, I18n::t(QStringLiteral("Ranking diário")), std::move(onTap), {}, 11,
                         QColor(0xFFFFC24B)},
                        parent);
}

LivePill *makeMemberButton(const std::optional<QJsonObject> &membership, std::function<void()> onTap, QWidget *parent)
{
    if (!membership)
        return new LivePill({LiveIcons::star, I18n::t(QStringLiteral("Virar membro")), std::move(onTap),
                             ZomlyPalette::brandGradient, 11},
                            parent);
    const qint64 level = std::max<qint64>(1, Json::integer(*membership, u"level", 1));
    return new LivePill({LiveIcons::star, I18n::t(QStringLiteral("Membro nível {0}"), {level}), std::move(onTap), {}, 11,
                         QColor(0xFFFFC24B)},
                        parent);
}

LikesCount::LikesCount(qint64 likes, double size, QWidget *parent) : UiView(parent), m_likes(likes), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LikesCount::setLikes(qint64 likes)
{
    m_likes = likes;
    updateGeometry();
    update();
}

QString LikesCount::text() const { return m_likes > 0 ? Format::compact(m_likes) : QString(); }

QSize LikesCount::sizeHint() const
{
    return {int(QFontMetrics(ZomlyTheme::font(m_size, 700)).horizontalAdvance(text()) + m_size * 1.5),
            int(m_size * 1.5)};
}

void LikesCount::paintEvent(QPaintEvent *)
{
    if (m_likes <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Ui::paintIcon(p, QRectF(0, 0, m_size * 1.2, height()), LiveIcons::favorite, QColor(0xFFFF2D55), m_size);
    Ui::paintText(p, QRectF(m_size * 1.35, 0, width(), height()), text(), ZomlyTheme::font(m_size, 700),
                  QColor(0xE6FFFFFF));
}

TopGifters::TopGifters(const QList<QJsonObject> &top, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setTop(top);
}

void TopGifters::setTop(const QList<QJsonObject> &top)
{
    qDeleteAll(m_avatars);
    m_avatars.clear();
    m_shown = int(std::min<qsizetype>(3, top.size()));
    for (int i = 0; i < m_shown; ++i) {
        const QJsonObject u = top[i].contains(u"user") ? Json::map(top[i], u"user") : top[i];
        auto *a = new Avatar({Json::str(u, u"nickname"), Json::str(u, u"pictureUrl"), 28, true, 0, 0}, this);
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        a->move(i * 20, 2);
        a->show();
        m_avatars << a;
    }
    setFixedSize(m_shown ? 28 + (m_shown - 1) * 20 : 0, 32);
    setVisible(m_shown > 0);
}

void TopGifters::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_onTap && released(e, this))
        m_onTap();
}

GoalsPanel::GoalsPanel(const QJsonArray &goals, std::function<void(const QJsonObject &)> onGift, QWidget *parent)
    : UiView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGoals(goals, std::move(onGift));
}

void GoalsPanel::setGoals(const QJsonArray &goals, std::function<void(const QJsonObject &)> onGift)
{
    m_goals = Json::maps(goals);
    m_onGift = std::move(onGift);
    setCursor(m_onGift ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());
    update();
}

bool GoalsPanel::reached(const QJsonObject &goal)
{
    const qint64 target = Json::integer(goal, u"target", 0);
    return target > 0 && Json::integer(goal, u"count", 0) >= target;
}

QString GoalsPanel::title() const
{
    int done = 0;
    for (const auto &g : m_goals)
        done += reached(g);
    return I18n::t(QStringLiteral("Metas {0}/{1}"), {done, int(m_goals.size())});
}

QSize GoalsPanel::sizeHint() const { return {132, 26 + int(m_goals.size()) * 30}; }

void GoalsPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlass);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    Ui::paintText(p, QRectF(10, 4, width() - 20, 20), title(), ZomlyTheme::font(11, 800), Qt::white);
    for (int i = 0; i < m_goals.size(); ++i) {
        const QJsonObject &g = m_goals[i];
        const QRectF row(8, 26 + i * 30, width() - 16, 26);
        const QJsonObject gift = Json::map(g, u"gift");
        const qint64 target = std::max<qint64>(1, Json::integer(g, u"target", 1));
        const qint64 count = std::clamp<qint64>(Json::integer(g, u"count", 0), 0, target);
        Ui::paintIcon(p, QRectF(row.left(), row.top(), 20, 20), LiveIcons::gift, QColor(0xFFFFC24B), 16);
        Ui::paintText(p, QRectF(row.left() + 24, row.top(), row.width() - 24, 16),
                      SafeText::filter(Json::str(gift, u"name")) + QStringLiteral("  %1/%2").arg(count).arg(target),
                      ZomlyTheme::font(10, 600), QColor(0xE6FFFFFF));
        const QRectF bar(row.left() + 24, row.top() + 18, row.width() - 24, 4);
        p.setBrush(QColor(0x33FFFFFF));
        p.drawRoundedRect(bar, 2, 2);
        p.setBrush(ZomlyPalette::brandGradient.over(bar));
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * count / target, bar.height()), 2, 2);
    }
}

void GoalsPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_onGift || !released(e, this))
        return;
    const int i = (int(e->position().y()) - 26) / 30;
    if (i >= 0 && i < m_goals.size())
        m_onGift(Json::map(m_goals[i], u"gift"));
}

GiftBanner::GiftBanner(QWidget *parent) : UiView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    hide();
}

void GiftBanner::set(LiveEventPtr line, qint64 combo, const QString &streamerId, const QString &nickname)
{
    const bool same = line == m_line;
    m_line = std::move(line);
    m_combo = std::max<qint64>(1, combo);
    m_streamerId = streamerId;
    m_nickname = nickname;
    setVisible(bool(m_line));
    if (m_line && !same) {
        delete m_avatar;
        delete m_gift;
        m_avatar = new Avatar({m_line->nickname(), Json::str(m_line->user, u"pictureUrl"), 40, true, 0, 0}, this);
        m_avatar->move(6, 6);
        m_avatar->show();
        m_gift = new GiftImage(m_line->gift, 44, this);
        m_gift->move(width() - 104, 4);
        m_gift->show();
    }
    update();
}

QString GiftBanner::caption() const
{
    if (!m_line)
        return {};
    QString to = m_line->toName();
    if (to.isEmpty() || m_line->toId() == m_streamerId)
        to = m_nickname;
    return I18n::t(QStringLiteral("para {0}"), {to});
}

void GiftBanner::paintEvent(QPaintEvent *)
{
    if (!m_line)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0xD9FF2D78));
    g.setColorAt(0.75, QColor(0x80FF8A3D));
    g.setColorAt(1, QColor(0x00FF8A3D));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, width() - 40, height()), height() / 2, height() / 2);
    Ui::paintText(p, QRectF(52, 6, width() - 160, 20), SafeText::filter(m_line->nickname()), ZomlyTheme::font(13, 800),
                  Qt::white);
    Ui::paintText(p, QRectF(52, 26, width() - 160, 18), SafeText::filter(m_line->giftName() + u' ' + caption()),
                  ZomlyTheme::font(11, 600), QColor(0xE6FFFFFF));
    const qint64 n = m_combo * std::max<qint64>(1, m_line->quantity);
    QFont f = ZomlyTheme::font(22, 900);
    f.setItalic(true);
    Ui::paintText(p, QRectF(width() - 58, 0, 58, height()), QStringLiteral("x%1").arg(n), f, QColor(0xFFFFD66B),
                  Qt::AlignCenter);
}

EntryBanner::EntryBanner(QWidget *parent) : UiView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    hide();
}

void EntryBanner::set(const std::optional<QJsonObject> &entry)
{
    m_entry = entry;
    setVisible(m_entry.has_value());
    update();
}

QString EntryBanner::caption() const
{
    if (!m_entry)
        return {};
    const QJsonObject u = Json::has(*m_entry, u"user") ? Json::map(*m_entry, u"user") : *m_entry;
    return I18n::t(QStringLiteral("{0} entrou"), {Format::safeText(u.value(u"nickname"))});
}

void EntryBanner::paintEvent(QPaintEvent *)
{
    if (!m_entry)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0xCC7B5CFF));
    g.setColorAt(1, QColor(0x007B5CFF));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), height() / 2, height() / 2);
    Ui::paintText(p, QRectF(12, 0, width() - 24, height()), caption(), ZomlyTheme::font(12, 700), Qt::white);
}

PinnedBar::PinnedBar(QWidget *parent) : UiView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(44);
    hide();
}

void PinnedBar::set(const std::optional<QJsonObject> &pinned, std::function<void()> onUnpin)
{
    m_pinned = pinned;
    m_onUnpin = std::move(onUnpin);
    setVisible(m_pinned.has_value());
    update();
}

QString PinnedBar::shownText() const
{
    if (!m_pinned)
        return {};
    const QString who = Format::safeText(Json::map(*m_pinned, u"user").value(u"nickname"));
    const QString text = Format::safeText(m_pinned->value(u"text"));
    return who.isEmpty() ? text : who + QStringLiteral(": ") + text;
}

void PinnedBar::paintEvent(QPaintEvent *)
{
    if (!m_pinned)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40FFFFFF), 1));
    p.setBrush(QColor(0x8C000000));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    Ui::paintIcon(p, QRectF(8, 0, 24, height()), LiveIcons::pin, QColor(0xFFFFC24B), 18);
    const double right = m_onUnpin ? 92 : 12;
    Ui::paintText(p, QRectF(36, 0, width() - 36 - right, height()), SafeText::filter(shownText()),
                  ZomlyTheme::font(12, 600), Qt::white);
    if (m_onUnpin)
        Ui::paintText(p, QRectF(width() - 88, 0, 80, height()), I18n::t(QStringLiteral("Desafixar")),
                      ZomlyTheme::font(12, 800), QColor(0xFFFF8A3D), Qt::AlignRight | Qt::AlignVCenter);
}

void PinnedBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_onUnpin && released(e, this) && e->position().x() > width() - 96)
        m_onUnpin();
}
