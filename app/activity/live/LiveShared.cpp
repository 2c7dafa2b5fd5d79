/*
 * Supplies sizing rules, comparison keys, a coin purchase helper and small painted layers for a
 * live room. The sizing functions are plain arithmetic, with the widget variant only finding a
 * height to feed the pure one. The key functions flatten state into text, so two states can be
 * compared as strings. The painted layers keep little state of their own: a talk flag picks the
 * backdrop, and a timer-driven phase turns the spinner.
 */
#include "activity/live/LiveShared.h"

#include "Navigator.h"
#include "activity/buyCoins/BuyCoins.h"
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveFocus.h"

#include <QJsonDocument>

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>

double stageMaxHeightFor(double windowHeight, double insets, double footer)
{
    // The 58% share wins once free space passes about 690; below that, the 290 reserved beneath
    // the stage decides. With height 800 and footer 80, free is 700 and the result 406; with
    // height 600 it is 500 and 210. Under 290 free the result is negative, so callers must cope
    // with that.
    const double free = windowHeight - insets - 20 - footer;
    return std::min(0.58 * free, free - 290);
}

double stageMaxHeight(const QWidget *context, double footer)
{
    const QWidget *w = context ? context->window() : nullptr;
    double h = w ? w->height() : 0;
    if (h <= 0 && QGuiApplication::primaryScreen())
        h = QGuiApplication::primaryScreen()->size().height();
    // A desktop window has no system insets.
    return stageMaxHeightFor(h, 0, footer);
}

double chatShare(bool battle, bool talkOrGrid)
{
    if (battle)
        return 0.18;
    return talkOrGrid ? 0.2 : 0.3;
}

// QJsonObject keeps its keys sorted, so equal objects give the same text whatever their insertion
// order.
QString jsonKey(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QString guestsKey(const std::optional<GuestsState> &g)
{
    if (!g)
        return QStringLiteral("-");
    // Each flag writes a placeholder when off, keeping positions fixed. A field left out here
    // cannot make the key change.
    QString k = g->layout + u'|' + g->hostTier + (g->hostMicOn ? u'm' : u'-') + (g->hostCamOn ? u'c' : u'-') +
                (g->hostAway ? u'a' : u'-') + (g->hostReconnecting ? u'r' : u'-') + QString::number(g->hostCoins) +
                u'/' + QString::number(g->seats) + u'/' + QString::number(g->max);
    for (const GuestInfo &i : g->guests)
        k += u'|' + i.id() + i.status + (i.mic ? u'm' : u'-') + (i.cam ? u'c' : u'-') + i.tier + (i.away ? u'a' : u'-') +
             (i.reconnecting ? u'r' : u'-') + (i.hostMic ? u'M' : u'-') + (i.hostCam ? u'C' : u'-') +
             QString::number(i.coins) + u'#' + QString::number(i.rev);
    return k;
}

QCoro::Task<void> openBuyCoins(QWidget *context)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return;
    // Covering comes after the navigator check, so the early return leaves no cover without its
    // uncover. The context is not touched after the await.
    LiveFocus::cover();
    co_await nav->pushForResult(new BuyCoins);
    LiveFocus::uncover();
}

StageBackground::StageBackground(bool talk, QWidget *parent) : QWidget(parent), m_talk(talk)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StageBackground::setTalk(bool talk)
{
    m_talk = talk;
    update();
}

namespace {

void glow(QPainter &p, QPointF c, double r, QColor color)
{
    QRadialGradient g(c, r);
    // Fading to the same colour at zero alpha leaves pixels beyond the radius unchanged, so
    // several glows can overlap across the whole window.
    g.setColorAt(0, color);
    color.setAlpha(0);
    g.setColorAt(1, color);
    p.fillRect(p.window(), g);
}

} // namespace

void StageBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF0B0710));
    const double w = width(), h = height(), r = std::max(w, h) * 0.6;
    if (m_talk) {
        glow(p, {w * 0.5, h * 0.18}, r, QColor(0x66FF2D78));
        glow(p, {w * 0.1, h * 0.9}, r * 0.8, QColor(0x553D7BFF));
        glow(p, {w * 0.95, h * 0.55}, r * 0.7, QColor(0x55FFB020));
    } else {
        glow(p, {0, 0}, r, QColor(0x66FF2D78));
        glow(p, {w, h}, r, QColor(0x55FF8A3D));
    }
}

Shade::Shade(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Shade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_kept.paint(p, this, 0, [this](QPainter &q) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x99000000));
        g.setColorAt(0.18, QColor(0, 0, 0, 0));
        g.setColorAt(0.55, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0xB3000000));
        q.fillRect(rect(), g);
    });
}

LiveSpinner::LiveSpinner(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tick.setInterval(40);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // At 40 ms a tick, the phase advances by 2 per second; stopping keeps it, so the next run
        // resumes there.
        m_phase += 0.08;
        update();
    });
}

void LiveSpinner::setRunning(bool on)
{
    setVisible(on);
    on ? m_tick.start() : m_tick.stop();
}

void LiveSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Ui::paintSpinner(p, QRectF(rect()).adjusted(4, 4, -4, -4), Qt::white, 3, m_phase);
}

void BlackBox::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), Qt::black); }
