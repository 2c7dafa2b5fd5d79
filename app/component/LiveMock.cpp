/*
 * Supplies invented live-stream data and paints the moving showcase made from it: a text column
 * beside a tilted phone with orbits and floating cards. The LiveMock functions turn a tick number
 * into viewers, chat lines, gifts and bar heights, so a tick can be drawn again with the same
 * data. MotionTime stands still while its widget is off screen. LivePhone advances the tick on its
 * frame timer, paints from cached pixmaps and asks for repaints of what moved. AuthShowcase caches
 * its column and blinks one dot on the phone's frames.
 */
#include "component/LiveMock.h"

#include "component/Glyphs.h"
#include "component/OnScreen.h"
#include "util/I18n.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <cmath>
#include <algorithm>
#include <numbers>

namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}
bool english() { return I18n::instance().lang() == QLatin1String("en"); }

QLinearGradient brand(const QRectF &box) { return ZomlyPalette::brandGradient.over(box); }

double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
// The two cubic halves meet at 0.5. An input of 0.25 gives 0.0625 and 0.75 gives 0.9375, so the
// motion starts and ends slowly.
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// Wrapped text with a fixed line height; returns the height used.
double paintWrapped(QPainter *p, const QString &text, const QFont &font, const QColor &color, QPointF at, double width,
                    double lineHeight)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = 0;
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    // A null painter makes this a measuring call. The layout is the same, so the returned height
    // matches what a later painting call will use.
    if (p) {
        p->save();
        p->setPen(color);
        layout.draw(p, at);
        p->restore();
    }
    return y;
}

void glyph(QPainter &p, const char *name, double size, const QRectF &box, const QBrush &brush)
{
    Glyphs::paint(p, QString::fromLatin1(name), size, box, brush);
}

// The blinking dot: opacity 1 -> 0.25 -> 1, 1200 ms each way.
double blinkOpacity(double v) { return v < 0.5 ? 1 - 1.5 * v : 0.25 + 1.5 * (v - 0.5); }

} // namespace

namespace LiveMock {

// chatLine picks a name with a remainder of 10, so the list needs at least ten entries. gifts()
// also takes its senders from here by position.
QStringList names()
{
    return {QStringLiteral("bia.rocha"), QStringLiteral("caio_m"), QStringLiteral("duda.lima"), QStringLiteral("rafa.sp"),
            QStringLiteral("gabi_art"), QStringLiteral("leo.beats"), QStringLiteral("mari.sol"), QStringLiteral("theo_21"),
            QStringLiteral("juju.fit"), QStringLiteral("nando.bh")};
}

QString streamer() { return QStringLiteral("luna.canta"); }

// toastGift returns 0 to 3, so there have to be at least four gifts.
QList<Gift> gifts()
{
    const QStringList n = names();
    return {{n[1], I18n::t(QStringLiteral("Diamante")), QStringLiteral("x3")},
            {n[4], I18n::t(QStringLiteral("Coroa")), QStringLiteral("x1")},
            {n[7], I18n::t(QStringLiteral("Estrela")), QStringLiteral("x12")},
            {n[2], I18n::t(QStringLiteral("Coração")), QStringLiteral("x5")}};
}

QStringList chats()
{
    return {I18n::t(QStringLiteral("Que energia boa hoje!")),
            I18n::t(QStringLiteral("Oi, Luna! Cheguei agora")),
            I18n::t(QStringLiteral("Canta aquela de novo")),
            I18n::t(QStringLiteral("Melhor live da semana")),
            I18n::t(QStringLiteral("Mandando um salve do Recife")),
            I18n::t(QStringLiteral("Primeira vez aqui, curti demais")),
            I18n::t(QStringLiteral("Bora bater a meta de presentes!")),
            I18n::t(QStringLiteral("Quem mais tá assistindo de BH?")),
            I18n::t(QStringLiteral("Seu som tá perfeito")),
            I18n::t(QStringLiteral("Já segui!"))};
}

// Three ticks share one gift: ticks 0 to 2 show gift 0, ticks 3 to 5 show gift 1, and tick 12 is
// back at gift 0. The hidden third tick still belongs to the same gift, so a toast sliding out
// keeps its content.
int toastGift(int tick) { return (tick / 3) % 4; }
bool toastVisible(int tick) { return tick % 3 != 2; }

QString viewers(int tick)
{
    // In tenths of a thousand, so no rounding can show 12.999.
    const int tenths = 124 + tick % 7;
    const QString whole = QString::number(tenths / 10), tenth = QString::number(tenths % 10);
    // Tick 0 gives 124, shown as "12.4K" or "12,4 mil". Tick 6 gives 130, shown as "13.0K" or
    // "13,0 mil", and tick 7 starts over.
    return english() ? whole + u'.' + tenth + u'K' : whole + u',' + tenth + QStringLiteral(" mil");
}

QString giftsToday() { return english() ? QStringLiteral("+2,430") : QStringLiteral("+2.430"); }

ChatLine chatLine(int tick, int i)
{
    // The sum alone decides the line, so place 2 at tick 5 and place 1 at tick 6 show the same
    // one, with the same id 7. One tick therefore moves the conversation by one place.
    const int a = tick + i;
    ChatLine line;
    line.id = a;
    if (a % 4 == 3) {
        const Gift g = gifts().at(a % 4);
        line.gift = true;
        line.name = g.sender;
        line.text = I18n::t(QStringLiteral("enviou")) + u' ' + g.name + u' ' + g.count;
    } else {
        line.name = names().at(a % 10);
        line.text = chats().at(a % 10);
    }
    return line;
}

std::array<int, 5> equalizer(int tick)
{
    // Bar heights in phone units. The tallest is 26, the full height of the row that _paintBars
    // draws them in, so larger values would stick out of it.
    static constexpr int rows[3][5] = {{10, 22, 14, 26, 12}, {22, 12, 26, 10, 18}, {16, 26, 10, 18, 24}};
    std::array<int, 5> out{};
    for (int k = 0; k < 5; ++k)
        out[size_t(k)] = rows[tick % 3][k];
    return out;
}

} // namespace LiveMock

namespace LiveMock {

namespace {
std::function<qint64()> &clock()
{
    // A static inside a function exists from its first use on, whatever the order in which other
    // statics are built.
    static std::function<qint64()> c;
    return c;
}
} // namespace

// An empty function brings back the steady clock. A MotionTime that is running keeps a start time
// from the old clock, so the clock should be changed while the motions stand still.
void setClock(std::function<qint64()> c) { clock() = std::move(c); }

qint64 now()
{
    if (clock())
        return clock()();
    // Counts milliseconds from the first use and does not follow changes of the system's date or
    // time.
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

void MotionTime::run(bool on)
{
    // A repeated call must not get through: a second run(true) would overwrite m_since and lose
    // the time that had run since the first.
    if (on == m_running)
        return;
    // m_base collects the finished runs. A run from 1000 to 3000 leaves 2000 there, and a restart
    // at 9000 goes on from 2000, so the pause does not show as a jump.
    if (on)
        m_since = now();
    else
        m_base += now() - m_since;
    m_running = on;
}

} // namespace LiveMock

namespace {

constexpr qint64 kFloatMs = 7000, kBlinkPeriodMs = 2400, kToastMs = 500, kEqMs = 600;

// One turn lasts 7000 ms, so 1750 ms is a quarter turn, or half of pi.
double thetaAt(qint64 ms) { return double(ms % kFloatMs) / double(kFloatMs) * 2 * std::numbers::pi; }
double blinkAt(qint64 ms) { return blinkOpacity(double(ms % kBlinkPeriodMs) / double(kBlinkPeriodMs)); }

// What a cached layer depends on besides its size: the language of its texts, the theme, the screen's density.
QString layerKey(const QWidget *w)
{
    // Whatever changes a cached picture has to be part of this text, or cleared by hand as the
    // _rebuild methods do. Otherwise an old picture stays on the screen.
    return QStringLiteral("%1x%2@%3 %4 %5")
        .arg(w->width())
        .arg(w->height())
        .arg(w->devicePixelRatioF())
        .arg(I18n::instance().lang())
        .arg(ZomlyPalette::of(w).isDark() ? 'd' : 'l');
}

QPixmap paintedLayer(const QWidget *w, const QRect &bounds, const std::function<void(QPainter &)> &paint)
{
    const double dpr = w->devicePixelRatioF();
    // Rounded up, so that a fractional density does not cut the last row or column: 101 units at
    // 1.5 need 151.5 pixels and get 152.
    QPixmap px(QSize(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr))));
    px.setDevicePixelRatio(dpr);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Lets the callback paint in the widget's own coordinates although the pixmap holds just the
    // bounds. The result is later drawn at the bounds' top-left corner.
    p.translate(-bounds.topLeft());
    paint(p);
    return px;
}

} // namespace

// ---- AuthShowcase ----

namespace {

constexpr double kLeftWidth = 450;

struct ChipData
{
    const char *icon;
    const char *text;
};
// These texts are the keys for I18n::t. They are translated when the column is painted, so a
// change of language needs no new table.
constexpr ChipData kChips[] = {{"videocam", "Lives em alta qualidade"},
                               {"card_giftcard", "Presentes virtuais"},
                               {"groups", "Agências parceiras"}};

QFont headlineFont() { return ZomlyTheme::display(48, std::nullopt, 700).font; }

QRectF pillRect()
{
    const QFont f = ZomlyTheme::font(13, 600);
    // Left space 14, the dot 8, a gap of 8, the text, and 14 on the right. _paintColumn relies on
    // the same sums: the dot's centre is at 18 and the text starts at 30.
    const double w = 14 + 8 + 8 + QFontMetricsF(f).horizontalAdvance(I18n::t(QStringLiteral("Lives, presentes e chat em tempo real"))) + 14;
    return {0, 0, w, 34};
}

const QColor kLiveRed = argb(0xFFFF2D3D);

} // namespace

AuthShowcase::AuthShowcase(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("AuthShowcase"));
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_phone = new LivePhone(this);
    // The dot blinks on the phone's frames: one paint for both, and no timer of its own.
    connect(m_phone, &LivePhone::frameAdvanced, this, [this] { update(_dotRect()); });
    // The dot has a time of its own, which stops while the showcase is off screen.
    connect(new OnScreen(this), &OnScreen::changed, this, [this](bool on) { m_time.run(on); });
}

bool AuthShowcase::moving() const { return m_phone->moving(); }

double AuthShowcase::scale() const
{
    // The smaller ratio wins, so the whole box fits, and the 1.0 keeps a large window from
    // enlarging it.
    return std::min({1.0, width() / kBox.width(), height() / kBox.height()});
}

QPointF AuthShowcase::_origin() const
{
    const double s = scale();
    return {(width() - kBox.width() * s) / 2, (height() - kBox.height() * s) / 2};
}

QRect AuthShowcase::_dotRect() const
{
    const double s = scale();
    const QPointF c = _origin() + m_dot * s;
    // A half side of 6 around a dot of radius 4, plus one pixel for rounding, covers the smoothed
    // edge. m_dot is known once the column has been painted.
    return QRectF(c.x() - 6 * s, c.y() - 6 * s, 12 * s, 12 * s).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void AuthShowcase::resizeEvent(QResizeEvent *)
{
    const double s = scale();
    const QPointF o = _origin();
    // Centres the phone in the space to the right of the text column, in box units. The scale and
    // the origin are applied afterwards, as they are for the painted column.
    const double x = kLeftWidth + (kBox.width() - kLeftWidth - LivePhone::kFrame.width()) / 2;
    const double y = (kBox.height() - LivePhone::kFrame.height()) / 2;
    m_phone->setGeometry(QRectF(o.x() + x * s, o.y() + y * s, LivePhone::kFrame.width() * s,
                                LivePhone::kFrame.height() * s)
                             .toAlignedRect());
}

// No layer key is empty, so clearing it makes the next paint draw the column again.
void AuthShowcase::_rebuild() { m_columnKey.clear(); }

void AuthShowcase::paintEvent(QPaintEvent *)
{
    const QString key = layerKey(this);
    // The column has to come before the dot: painting it also sets m_dot, which the ellipse at the
    // end of this method uses.
    if (key != m_columnKey) {
        m_column = paintedLayer(this, rect(), [this](QPainter &p) { _paintColumn(p); });
        m_columnKey = key;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_column);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(_origin());
    p.scale(scale(), scale());
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(kLiveRed, blinkAt(m_time.ms())));
    p.drawEllipse(m_dot, 4, 4);
}

void AuthShowcase::_paintColumn(QPainter &p)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    p.translate(_origin());
    p.scale(scale(), scale());

    const QFont head = headlineFont();
    const QFont pitchFont = ZomlyTheme::font(16.5, 400);
    const QFont chipFont = ZomlyTheme::font(14, 600);
    const QString pitch = I18n::t(QStringLiteral(
        "O Zomly é o app de lives para transmitir, conversar em tempo real e receber presentes de quem acompanha você. "
        "Simples de começar, feito para crescer."));
    const QFontMetricsF hm(head);
    const double headLine = 48 * 1.1;
    // Measured ahead of the painting, because the whole stack is centred by its height and the
    // number of lines depends on the language.
    const double pitchH = paintWrapped(nullptr, pitch, pitchFont, pal.muted, {}, kLeftWidth, 16.5 * 1.6);

    // Chips wrap within the column: 20 apart, 10 between rows.
    struct Placed
    {
        QRectF box;
        const ChipData *chip;
        QString text;
    };
    QList<Placed> chips;
    double cx = 0, cy = 0;
    for (const ChipData &c : kChips) {
        const QString t = I18n::t(QString::fromUtf8(c.text));
        const double w = 20 + 8 + QFontMetricsF(chipFont).horizontalAdvance(t);
        // A chip wraps when it would pass 450, but not at the start of a row, so an over-wide chip
        // does not leave an empty row. Widths of 200, 170 and 150 put two chips in the first row,
        // and the third at a height of 34.
        if (cx > 0 && cx + w > kLeftWidth) {
            cx = 0;
            cy += 24 + 10;
        }
        chips.append({QRectF(cx, cy, w, 24), &c, t});
        cx += w + 20;
    }
    const double chipsH = cy + 24;
    // The sum has to follow the steps that y takes below: pill 34, gap 24, two headline rows, gap
    // 20, the pitch, gap 28, the chips. A changed gap belongs in both places, or the column is no
    // longer centred.
    const double total = 34 + 24 + 2 * headLine + 20 + pitchH + 28 + chipsH;
    double y = (kBox.height() - total) / 2;

    // The pill; its blinking dot is painted over the cached column.
    const QRectF pill = pillRect().translated(0, y);
    p.setPen(QPen(alpha(pal.text, 0.10), 1));
    p.setBrush(alpha(pal.text, 0.05));
    p.drawRoundedRect(pill, 17, 17);
    // Kept in box units, without the scale, since paintEvent and _dotRect apply the scale
    // themselves.
    m_dot = QPointF(pill.left() + 18, pill.center().y());
    Ui::paintText(p, pill.adjusted(30, 0, 0, 0), I18n::t(QStringLiteral("Lives, presentes e chat em tempo real")),
                  ZomlyTheme::font(13, 600), pal.muted);
    y += 34 + 24;

    // The headline; its second line in the headline gradient.
    p.setFont(head);
    p.setPen(pal.text);
    const QString h1 = I18n::t(QStringLiteral("Entre ao vivo.")), h2 = I18n::t(QStringLiteral("Sinta o pulso."));
    p.drawText(QRectF(0, y, kLeftWidth + 200, headLine), Qt::AlignLeft | Qt::AlignVCenter, h1);
    y += headLine;
    const QRectF h2box(0, y, hm.horizontalAdvance(h2), headLine);
    // The gradient spans the measured words and not the wider text box, so its full range of
    // colours shows on the text.
    p.setPen(QPen(QBrush(pal.gradText().over(h2box)), 1));
    p.drawText(QRectF(0, y, kLeftWidth + 200, headLine), Qt::AlignLeft | Qt::AlignVCenter, h2);
    y += headLine + 20;

    paintWrapped(&p, pitch, pitchFont, pal.muted, QPointF(0, y), kLeftWidth, 16.5 * 1.6);
    y += pitchH + 28;

    for (const Placed &c : chips) {
        const QRectF b = c.box.translated(0, y);
        glyph(p, c.chip->icon, 20, QRectF(b.left(), b.top() + 2, 20, 20), pal.orange);
        Ui::paintText(p, QRectF(b.left() + 28, b.top(), b.width() - 28 + 2, b.height()), c.text, chipFont, pal.muted);
    }
}

// ---- LivePhone ----

namespace {

constexpr QPointF kCentre(LivePhone::kFrame.width() / 2, LivePhone::kFrame.height() / 2);
// The phone's screen inside its body, and the places of the parts that move on it, in screen units.
const QRectF kScreen(10, 10, 280, 596);
// Covers the toast from the screen's left edge to its resting right edge at 12 + 226. It has to
// follow the numbers in _paintToast.
const QRectF kToastLane(0, 104, 12 + 226, 48);
// The "LIVE" label starts at 210, 44 and is 22 high, so the dot sits 11 in and 11 down, at 221,
// 55. The label's box in _paintPhoneBase uses the same numbers.
const QPointF kLiveDot(280 - 12 - 58 + 11, 44 + 11);

// Frame units -> phone units, the phone moved down by `bob`.
QTransform phoneTransform(double bob)
{
    // QTransform applies the last call to a point first: the middle of the 300 by 616 body moves
    // to the origin, is tilted there by 4 degrees, and then goes to the frame's centre. In another
    // order the phone would turn about a different point.
    QTransform t;
    t.translate(kCentre.x(), kCentre.y() + bob);
    t.rotate(-4);
    t.translate(-150, -308);
    return t;
}

// Frame units -> screen units of the phone.
QTransform screenTransform(double bob) { return QTransform::fromTranslate(kScreen.left(), kScreen.top()) * phoneTransform(bob); }

// Runs from 0 down to -14 and back, so the phone rises from its resting place and does not sink
// below it.
double bobAt(double theta) { return 7 * std::cos(theta) - 7; }

} // namespace

LivePhone::LivePhone(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("LivePhone"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both rows start equal, so the bars stand still until the first tick changes the target.
    m_eqFrom = m_eqTo = LiveMock::equalizer(0);
    m_frameTimer.setInterval(kFrameMs);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { _frame(); });
    connect(new OnScreen(this), &OnScreen::changed, this, [this](bool on) { _run(on); });
}

// The time and the timer stop together. Off screen the phone draws no frames, and when it returns
// it goes on from the moment where it stopped.
void LivePhone::_run(bool on)
{
    m_time.run(on);
    if (on) {
        m_frameTimer.start();
    } else {
        m_frameTimer.stop();
    }
}

double LivePhone::_toastAt(qint64 ms) const
{
    // The toast takes 500 ms for the full way. Started at 1000 from 0, it stands at 0.5 at 1250.
    // If it turns back there, it needs just 250 ms more to reach 0.
    const double moved = double(ms - m_toastStart) / double(kToastMs);
    return m_toastTo > m_toastFrom ? std::min(m_toastTo, m_toastFrom + moved) : std::max(m_toastTo, m_toastFrom - moved);
}

double LivePhone::_eqAt(qint64 ms) const { return std::clamp(double(ms - m_eqStart) / double(kEqMs), 0.0, 1.0); }

LivePhone::Moment LivePhone::_moment() const
{
    // The time is read once, so all parts of a frame belong to the same instant.
    const qint64 ms = m_time.ms();
    return {thetaAt(ms), blinkAt(ms), _toastAt(ms), _eqAt(ms)};
}

void LivePhone::setTick(int tick) { _setTick(tick, m_time.ms()); }

void LivePhone::_setTick(int tick, qint64 ms)
{
    // Has to be read before m_tick changes, because the comparison below needs the old tick's
    // state.
    const bool wasShown = LiveMock::toastVisible(m_tick);
    m_tick = tick;
    if (LiveMock::toastVisible(tick) != wasShown) {
        // A toast turning back mid-way goes from where it stands, at the same pace.
        m_toastFrom = _toastAt(ms);
        // Written after m_toastFrom, because _toastAt works out the present position from the old
        // target and start.
        m_toastTo = wasShown ? 0 : 1;
        m_toastStart = ms;
    }
    // The equalizer moves from where it stands now to the new row.
    const double t = easeInOut(_eqAt(ms));
    // The loop must run before m_eqTo and m_eqStart are replaced. A bar on its way from 10 to 22,
    // halfway by the easing, becomes a new start of 16.
    for (size_t k = 0; k < 5; ++k)
        m_eqFrom[k] = int(std::lround(m_eqFrom[k] + (m_eqTo[k] - m_eqFrom[k]) * t));
    m_eqTo = LiveMock::equalizer(tick);
    m_eqStart = ms;
    update();
}

QTransform LivePhone::_frameTransform() const
{
    // One scale for both directions keeps the proportions, and the translation centres what is
    // left over.
    const double s = std::min(width() / kFrame.width(), height() / kFrame.height());
    QTransform t;
    t.translate((width() - kFrame.width() * s) / 2, (height() - kFrame.height() * s) / 2);
    t.scale(s, s);
    return t;
}

double LivePhone::_snap(double designUnits) const
{
    const double dpr = devicePixelRatioF();
    // Takes frame units and returns widget units on whole device pixels. With a scale of 0.5 and a
    // density of 2, -7.3 becomes -7 pixels, or -3.5 units. Cached pictures moved by whole pixels
    // stay sharp.
    return std::round(designUnits * _frameTransform().m22() * dpr) / dpr;
}

double LivePhone::_cardShift(int card, double theta) const
{
    // Runs between -10 and 0. Card 0 follows it, card 1 goes the opposite way, and card 2 moves
    // over four fifths of the distance. The 1.2 keeps the cards out of step with the phone.
    const double b = 5 * std::cos(theta + 1.2) - 5;
    return card == 0 ? b : card == 1 ? -b : 0.8 * b;
}

// The size is in the key already, but an empty key also tells _frame that its stored bounds no
// longer hold, so that it repaints everything.
void LivePhone::resizeEvent(QResizeEvent *) { m_layersKey.clear(); }

void LivePhone::_rebuild() { m_layersKey.clear(); }

QPixmap LivePhone::_layer(const QRect &bounds, const std::function<void(QPainter &)> &paint) const
{
    return paintedLayer(this, bounds, paint);
}

// Works at two rates: the body and the cards are painted again when the key changes, and the
// phone's finished picture also with each new tick. Floating and blinking need neither.
void LivePhone::_ensureLayers()
{
    const QString key = layerKey(this);
    const QTransform frame = _frameTransform();
    if (key != m_layersKey) {
        // The body with its shadow (offset 10, blur 20) and outline.
        m_phoneBounds = (phoneTransform(0) * frame).mapRect(QRectF(-22, -12, 300 + 44, 616 + 44)).toAlignedRect();
        // The bounds leave room for the shadow, which is blurred by 20 and lies 10 lower, plus 2
        // spare: 22 at the sides, 12 above and 32 below the body.
        m_base = _layer(m_phoneBounds, [&](QPainter &p) {
            // The second argument combines this transform with the one paintedLayer has set.
            // Replacing that one would lose the shift to the bounds.
            p.setTransform(phoneTransform(0) * frame, true);
            _paintPhoneBase(p);
        });
        for (int c = 0; c < 3; ++c) {
            // The card with its shadow (offset 10, blur 24).
            m_cardBounds[size_t(c)] = frame.mapRect(_cardBox(c).adjusted(-26, -16, 26, 36)).toAlignedRect();
            m_cards[size_t(c)] = _layer(m_cardBounds[size_t(c)], [&](QPainter &p) {
                p.setTransform(frame, true);
                // The card is cached without its bars, because paintEvent draws the moving bars
                // over the picture.
                _paintCard(p, c, false);
            });
        }
        m_layersKey = key;
        // The phone's picture contains the old base, so this makes the block below paint it again
        // even though the tick is the same.
        m_phoneTick = -1;
    }
    if (m_phoneTick != m_tick) {
        m_phone = _layer(m_phoneBounds, [&](QPainter &p) {
            p.drawPixmap(m_phoneBounds.topLeft(), m_base);
            p.setTransform(screenTransform(0) * frame, true);
            _paintTickContent(p);
        });
        m_phoneTick = m_tick;
    }
}

void LivePhone::paintEvent(QPaintEvent *e)
{
    _ensureLayers();
    const Moment m = _moment();
    const QTransform frame = _frameTransform();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    p.setTransform(frame);
    if (e->region().intersects(frame.mapRect(QRectF(kCentre.x() - 290, kCentre.y() - 90, 580, 180)).toAlignedRect()))
        _paintOrbits(p, m.theta);

    // The phone, moved by whole pixels; what moves on it is drawn over its cached picture at the same place.
    const double bob = _snap(bobAt(m.theta));
    // The cached pictures are already in widget coordinates, with scale and tilt painted in, so
    // they are drawn without a transform.
    p.resetTransform();
    p.drawPixmap(m_phoneBounds.topLeft() + QPointF(0, bob), m_phone);
    // The positions actually painted are kept, because _frame has to clear the old place as well
    // as fill the new one.
    m_shownBob = bob;
    // The bob comes last in the product because _snap returns it in widget units. Put before the
    // frame's transform it would be scaled a second time.
    const QTransform screen = screenTransform(0) * frame * QTransform::fromTranslate(0, bob);
    p.setTransform(screen);
    // The toast comes in from beyond the left edge of the screen and has to be cut there. The clip
    // is tilted along with the phone.
    p.setClipRect(QRectF(QPointF(0, 0), kScreen.size()), Qt::IntersectClip);
    _paintToast(p, m.toast);
    _paintBlinkDot(p, m.blink);
    p.setClipping(false);
    m_shownToast = m.toast;

    for (int c = 0; c < 3; ++c) {
        const double shift = _snap(_cardShift(c, m.theta));
        p.resetTransform();
        p.drawPixmap(m_cardBounds[size_t(c)].topLeft() + QPointF(0, shift), m_cards[size_t(c)]);
        m_shownShift[size_t(c)] = shift;
    }
    p.setTransform(frame * QTransform::fromTranslate(0, m_shownShift[2]));
    _paintBars(p, m.eq);
    // Remembered so that _frame asks for one more repaint after the movement has ended; otherwise
    // the bars could stop just short of their final heights.
    m_eqMoving = m.eq < 1;
}

void LivePhone::_frame()
{
    // The tick follows the motion's time, at the time it was due, so a late frame shows the same picture.
    for (const qint64 ms = m_time.ms(); ms >= m_nextTickMs; m_nextTickMs += kTickMs)
        _setTick(m_tick + 1, m_nextTickMs);
    // Without painted layers the bounds are not valid, so no smaller region can be worked out and
    // the whole widget is repainted.
    if (m_layersKey.isEmpty()) {
        update();
        return;
    }
    // Only what moved since the last frame is painted again.
    const Moment m = _moment();
    const QTransform frame = _frameTransform();
    // The orbits, except where the phone's opaque body hides them (its edges lean by at most 8 over their band).
    QRegion dirty(frame.mapRect(QRectF(kCentre.x() - 290, kCentre.y() - 90, 580, 180)).toAlignedRect());
    // Rounded and then drawn in by one pixel at each side, so that no visible strip of the orbits
    // next to the body is left out.
    dirty -= frame.mapRect(QRectF(kCentre.x() - 150 + 9, kCentre.y() - 90, 300 - 18, 180)).toRect().adjusted(1, 0, -1, 0);
    const double bob = _snap(bobAt(m.theta));
    if (bob != m_shownBob) {
        dirty += m_phoneBounds.translated(0, int(std::floor(m_shownBob)));
        // On a dense screen the shift may be a fraction. For -3.5 the floor is -4 and the picture
        // ends half a unit below the moved bounds, which the extra row covers.
        dirty += m_phoneBounds.translated(0, int(std::floor(bob))).adjusted(0, 0, 0, 1);
    } else {
        // While the phone stands still, just the dot and a moving toast need painting. In the
        // other branch both lie inside the phone's bounds and are covered already.
        const QTransform screen = screenTransform(0) * frame * QTransform::fromTranslate(0, bob);
        dirty += screen.mapRect(QRectF(kLiveDot - QPointF(6, 6), QSizeF(12, 12))).toAlignedRect();
        if (m.toast != m_shownToast)
            dirty += screen.mapRect(kToastLane.adjusted(0, -2, 2, 2)).toAlignedRect();
    }
    for (int c = 0; c < 3; ++c) {
        const double shift = _snap(_cardShift(c, m.theta));
        if (shift != m_shownShift[size_t(c)]) {
            dirty += m_cardBounds[size_t(c)].translated(0, int(std::floor(m_shownShift[size_t(c)])));
            dirty += m_cardBounds[size_t(c)].translated(0, int(std::floor(shift))).adjusted(0, 0, 0, 1);
        } else if (c == 2 && (m_eqMoving || m.eq < 1)) {
            dirty += m_cardBounds[2].translated(0, int(std::floor(shift)));
        }
    }
    update(dirty);
    // Sent after the update request, so a listener can add its own small region to the same paint,
    // as AuthShowcase does with its dot.
    emit frameAdvanced();
}

// Paints the present moment straight into the given painter, in frame units and without the cached
// layers. The order matches paintEvent: orbits, phone, moving parts, cards. The painter's own
// transform is kept underneath and put back at the end.
void LivePhone::paintFrame(QPainter &p)
{
    const Moment m = _moment();
    _paintOrbits(p, m.theta);
    const QTransform outer = p.transform();
    // Moved by the same whole pixels of the widget as its cached layers.
    const double scale = _frameTransform().m22();
    // _snap answers in widget units while this painter works in frame units: at a scale of 0.5, a
    // snapped -3.5 is -7 here.
    const double bob = _snap(bobAt(m.theta)) / scale;
    p.setTransform(phoneTransform(bob) * outer);
    _paintPhoneBase(p);
    p.setTransform(screenTransform(bob) * outer);
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), kScreen.size()), Qt::IntersectClip);
    _paintTickContent(p);
    _paintToast(p, m.toast);
    _paintBlinkDot(p, m.blink);
    p.restore();
    for (int c = 0; c < 3; ++c) {
        p.setTransform(QTransform::fromTranslate(0, _snap(_cardShift(c, m.theta)) / scale) * outer);
        _paintCard(p, c, false);
        if (c == 2)
            _paintBars(p, m.eq);
    }
    p.setTransform(outer);
}

void LivePhone::_paintOrbits(QPainter &p, double theta) const
{
    // Two orbits behind the phone, each turning, then squashed to 30 % of their height. The outline fades from
    // full to a quarter and back around the turn; it is drawn in short pieces of one colour each, which shows the
    // same as a conical gradient without computing an angle for every pixel on every frame.
    const auto orbit = [&](double diameter, QColor color, double turn) {
        p.save();
        p.translate(kCentre);
        p.scale(1, 0.3);
        // Called last and so applied first: the circle turns, then it is squashed. The bead
        // therefore travels along a flat ellipse that itself stays in place.
        p.rotate(turn * 180 / std::numbers::pi);
        constexpr int kPieces = 96;
        const double r = diameter / 2;
        QPen pen(color, 1.6);
        // A cosmetic pen keeps its width on the screen, so the squashing does not thin the line
        // where it runs flat.
        pen.setCosmetic(true);
        // Flat ends do not reach into the next piece; overlapping ends would show as darker spots
        // in a half-transparent line.
        pen.setCapStyle(Qt::FlatCap);
        p.setBrush(Qt::NoBrush);
        QPointF from(r, 0);
        for (int k = 1; k <= kPieces; ++k) {
            const double a = 2 * std::numbers::pi * k / kPieces, t = (k - 0.5) / kPieces;
            const QPointF to(r * std::cos(a), -r * std::sin(a));
            // The value is taken at the middle of the piece. The first piece has about 0.99 of the
            // full opacity, the pieces half a turn away about 0.26, and then it rises again.
            pen.setColor(alpha(color, color.alphaF() * (0.25 + 0.75 * std::abs(2 * t - 1))));
            p.setPen(pen);
            p.drawLine(from, to);
            from = to;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(color, std::min(1.0, double(color.alphaF()) * 2)));
        // The bead sits where the outline starts and is strongest, with twice its opacity: 0.9 on
        // the outer orbit and 0.6 on the inner one.
        p.drawEllipse(QPointF(diameter / 2, 0), 5, 5);
        p.restore();
    };
    // With its bead this orbit reaches 285 to each side and about 86 up and down. That fits the
    // band of 290 by 90 around the centre that paintEvent and _frame use, so a larger orbit needs
    // a larger band there.
    orbit(560, alpha(argb(0xFFFF7A1A), 0.45), theta);
    orbit(470, alpha(argb(0xFFFF2E93), 0.30), -0.7 * theta);
}

void LivePhone::_paintPhoneBase(QPainter &p) const
{
    const QRectF body(0, 0, 300, 616);
    QColor shade(Qt::black);
    shade.setAlphaF(0.5f);
    Ui::paintShadow(p, body, 52, shade, QPointF(0, 10), 20);
    p.setPen(QPen(argb(0xFF2E2438), 1.5));
    p.setBrush(argb(0xFF0C0812));
    p.drawRoundedRect(body, 52, 52);

    QPainterPath clip;
    clip.addRoundedRect(kScreen, 42, 42);
    p.save();
    // Rounds off the background and the figure at the screen's corners. It intersects with a clip
    // the caller may have set instead of replacing it.
    p.setClipPath(clip, Qt::IntersectClip);
    p.translate(kScreen.topLeft());
    const double W = kScreen.width(), H = kScreen.height();
    QLinearGradient back(0, 0, 0, H);
    back.setColorAt(0, argb(0xFF2B1242));
    back.setColorAt(1, argb(0xFF12081C));
    p.fillRect(QRectF(0, 0, W, H), back);
    const auto glow = [&](QPointF c, double r, QColor color) {
        QRadialGradient g(c, r);
        g.setColorAt(0, color);
        g.setColorAt(1, alpha(color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    };
    glow({30, 150}, 190, alpha(argb(0xFFFF2E93), 0.32));
    glow({270, 300}, 170, alpha(argb(0xFFFF7A1A), 0.24));
    glow({130, 560}, 210, alpha(argb(0xFF7B4DFF), 0.30));
    glow({140, 330}, 150, alpha(argb(0xFFFFC24A), 0.28)); // the warm halo behind the streamer

    // The painted streamer, 460 high, standing on the bottom edge.
    {
        const QRectF area(0, H - 460, W, 460);
        // The figure is drawn on a field of 300 by 360. The width is the tighter limit, 280 / 300
        // or about 0.93, which makes the figure 336 high.
        const double k = std::min(area.width() / 300, area.height() / 360);
        p.save();
        p.translate(area.center().x() - 150 * k, area.bottom() - 360 * k);
        p.scale(k, k);
        QPainterPath figure;
        figure.addEllipse(QPointF(150, 135), 58, 68);
        figure.addRect(QRectF(128, 188, 44, 56));
        QPainterPath shoulders;
        shoulders.moveTo(18, 362);
        shoulders.cubicTo(24, 292, 70, 252, 126, 238);
        shoulders.lineTo(174, 238);
        shoulders.cubicTo(230, 252, 276, 292, 282, 362);
        shoulders.closeSubpath();
        // Joined into one shape, so the rim light follows the outer contour and does not cross the
        // neck and the shoulders.
        figure = figure.united(shoulders);
        QLinearGradient fill(0, 60, 0, 360);
        fill.setColorAt(0, argb(0xFF2A1838));
        fill.setColorAt(1, argb(0xFF120A1A));
        QLinearGradient rim(0, 60, 0, 360);
        rim.setColorAt(0, alpha(argb(0xFFFFC24A), 0.7));
        rim.setColorAt(0.45, alpha(argb(0xFFFF2E93), 0.7));
        // The rim is gone at 0.8 of the way from 60 to 360, which is height 300, so the lower part
        // of the shoulders has no outline.
        rim.setColorAt(0.8, alpha(argb(0xFFFF2E93), 0));
        p.setPen(QPen(QBrush(rim), 2.5));
        p.setBrush(fill);
        p.drawPath(figure);
        QPainterPath hair;
        hair.moveTo(86, 142);
        hair.cubicTo(78, 82, 108, 52, 150, 52);
        hair.cubicTo(196, 52, 224, 86, 214, 146);
        hair.cubicTo(210, 122, 196, 102, 180, 96);
        hair.cubicTo(160, 110, 122, 112, 100, 104);
        hair.cubicTo(94, 116, 90, 128, 86, 142);
        hair.closeSubpath();
        QPainterPath locks;
        locks.moveTo(90, 120);
        locks.cubicTo(76, 172, 82, 218, 100, 246);
        locks.lineTo(114, 240);
        locks.cubicTo(100, 204, 98, 162, 104, 128);
        locks.closeSubpath();
        locks.moveTo(210, 120);
        locks.cubicTo(224, 172, 218, 218, 200, 246);
        locks.lineTo(186, 240);
        locks.cubicTo(200, 204, 202, 162, 196, 128);
        locks.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(argb(0xFF0E0616));
        p.drawPath(hair.united(locks));
        p.restore();
    }

    // Top bar: the streamer, followers and "Seguir" on the left; "LIVE" on the right (its dot blinks over it,
    // the viewers below it change with the tick).
    const double top = 44;
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::black, 0.35));
    const QFont handleFont = ZomlyTheme::font(11.5, 800), smallFont = ZomlyTheme::font(10, 600);
    const QString follow = I18n::t(QStringLiteral("Seguir"));
    const double followW = QFontMetricsF(ZomlyTheme::font(10.5, 800)).horizontalAdvance(follow) + 20;
    // The wider of the two rows sets the width. The followers row counts 14 more for the heart in
    // front of its number.
    const double infoW = std::max(QFontMetricsF(handleFont).horizontalAdvance(LiveMock::streamer()),
                                  14 + QFontMetricsF(smallFont).horizontalAdvance(I18n::t(QStringLiteral("48,2 mil"))));
    const QRectF group(10, top, 4 + 32 + 8 + infoW + 8 + followW + 4, 40);
    p.drawRoundedRect(group, 20, 20);
    const QRectF avatar(group.left() + 4, top + 4, 32, 32);
    p.setBrush(ZomlyPalette::liveGradient.over(avatar));
    p.drawEllipse(avatar);
    Ui::paintText(p, avatar, QStringLiteral("LC"), ZomlyTheme::font(12, 800), Qt::white, Qt::AlignCenter);
    const double ix = avatar.right() + 8;
    Ui::paintText(p, QRectF(ix, top + 3, infoW + 2, 18), LiveMock::streamer(), handleFont, Qt::white);
    glyph(p, "favorite", 11, QRectF(ix, top + 22, 12, 12), argb(0xFFFF2D3D));
    Ui::paintText(p, QRectF(ix + 14, top + 19, infoW, 18), I18n::t(QStringLiteral("48,2 mil")), smallFont,
                  alpha(Qt::white, 0.8));
    const QRectF followBox(group.right() - 4 - followW, top + 8, followW, 24);
    p.setBrush(argb(0xFFFF2D3D));
    p.drawRoundedRect(followBox, 12, 12);
    Ui::paintText(p, followBox, follow, ZomlyTheme::font(10.5, 800), Qt::white, Qt::AlignCenter);

    const QRectF live(W - 12 - 58, top, 58, 22);
    p.setBrush(brand(live));
    p.drawRoundedRect(live, 7, 7);
    Ui::paintText(p, live.adjusted(18, 0, 0, 0), QStringLiteral("LIVE"), ZomlyTheme::font(11, 800), Qt::white);

    // Side actions, from the bottom at 90 up.
    {
        struct Action
        {
            const char *icon;
            QString text;
            QColor color;
            bool highlighted;
        };
        const Action actions[] = {{"favorite", I18n::t(QStringLiteral("98 mil")), argb(0xFFFF2D3D), false},
                                  {"chat_bubble", I18n::t(QStringLiteral("3,1 mil")), Qt::white, false},
                                  {"card_giftcard", I18n::t(QStringLiteral("Presente")), Qt::white, true},
                                  {"send", I18n::t(QStringLiteral("Enviar")), Qt::white, false}};
        const double itemH = 38 + 3 + 14, cxr = W - 10 - 19;
        // Four items of 55 and three gaps of 12 make 256, so the column runs from 250 to 506,
        // which is 90 above the bottom of the screen.
        double y = H - 90 - (4 * itemH + 3 * 12);
        for (const Action &a : actions) {
            const QRectF circle(cxr - 19, y, 38, 38);
            p.setBrush(a.highlighted ? QBrush(brand(circle)) : QBrush(alpha(Qt::black, 0.35)));
            p.drawEllipse(circle);
            glyph(p, a.icon, 20, circle, a.color);
            Ui::paintText(p, QRectF(cxr - 34, circle.bottom() + 3, 68, 14), a.text, ZomlyTheme::font(9.5, 700), Qt::white,
                          Qt::AlignCenter);
            y += itemH + 12;
        }
    }

    // The input row.
    {
        const QRectF button(W - 12 - 40, H - 12 - 40, 40, 40);
        // The button starts at 228, so the field gets 208 and ends at 220, with a gap of 8 between
        // them.
        const QRectF input(12, button.top(), button.left() - 8 - 12, 40);
        p.setBrush(alpha(Qt::white, 0.14));
        p.drawRoundedRect(input, 20, 20);
        Ui::paintText(p, input.adjusted(16, 0, -8, 0), I18n::t(QStringLiteral("Diga algo…")), ZomlyTheme::font(12, 500),
                      alpha(Qt::white, 0.7));
        p.setBrush(brand(button));
        p.drawEllipse(button);
        glyph(p, "card_giftcard", 20, button, Qt::white);
    }

    // The notch.
    p.setBrush(Qt::black);
    // Painted last, so the background cannot cover it, and still inside the clip of the rounded
    // screen.
    p.drawRoundedRect(QRectF((W - 92) / 2, 8, 92, 26), 13, 13);
    p.restore();
}

void LivePhone::_paintTickContent(QPainter &p) const
{
    // The viewers under "LIVE" and the chat; nothing painted later on the phone overlaps them.
    const double W = kScreen.width(), H = kScreen.height(), top = 44;
    const QFont smallFont = ZomlyTheme::font(10, 600);
    p.setPen(Qt::NoPen);
    const QString count = LiveMock::viewers(m_tick);
    // The text starts 22 in, after the eye, and 12 are left on its right. The box is held at the
    // right edge, so a longer count grows to the left.
    const double countW = QFontMetricsF(smallFont).horizontalAdvance(count) + 8 + 14 + 12;
    const QRectF eye(W - 12 - countW, top + 27, countW, 20);
    p.setBrush(alpha(Qt::black, 0.45));
    p.drawRoundedRect(eye, 10, 10);
    glyph(p, "visibility", 12, QRectF(eye.left() + 6, eye.top() + 4, 12, 12), Qt::white);
    Ui::paintText(p, eye.adjusted(22, 0, 0, 0), count, smallFont, Qt::white);

    // The area runs from 362 to 532, 12 above the input row, and ends at 216, left of the action
    // circles that start at 232.
    _paintChat(p, QRectF(12, H - 64 - 170, W - 12 - 64, 170));
}

void LivePhone::_paintBlinkDot(QPainter &p, double opacity) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::white, opacity));
    p.drawEllipse(kLiveDot, 3.5, 3.5);
}

void LivePhone::_paintToast(QPainter &p, double t) const
{
    // The gift toast slides in from the left and back out.
    if (t <= 0)
        return;
    const LiveMock::Gift g = LiveMock::gifts().at(LiveMock::toastGift(m_tick));
    // At 0 the toast is wholly outside, at -260, and at 1 it rests at 12. At 0.5 the easing gives
    // 0.875 and a position of -22, while the opacity below is still the plain 0.5.
    const double x = -260 + (12 + 260) * easeOutCubic(t);
    const QRectF box(x, 104, 226, 48);
    p.save();
    p.setPen(Qt::NoPen);
    p.setOpacity(t);
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, alpha(argb(0xFFFF2E93), 0.92));
    fill.setColorAt(1, alpha(argb(0xFFFF7A1A), 0.85));
    p.setBrush(fill);
    p.drawRoundedRect(box, 24, 24);
    const QRectF badge(box.left() + 6, box.top() + 6, 36, 36);
    p.setBrush(alpha(Qt::white, 0.22));
    p.drawEllipse(badge);
    glyph(p, "diamond", 20, badge, Qt::white);
    Ui::paintText(p, QRectF(badge.right() + 8, box.top() + 6, 110, 18), g.sender, ZomlyTheme::font(11.5, 800), Qt::white);
    Ui::paintText(p, QRectF(badge.right() + 8, box.top() + 24, 110, 18),
                  I18n::t(QStringLiteral("enviou")) + u' ' + g.name, ZomlyTheme::font(10.5, 600), alpha(Qt::white, 0.88));
    Ui::paintText(p, QRectF(box.right() - 64, box.top(), 56, box.height()), g.count,
                  ZomlyTheme::display(22, std::nullopt, 800).font, argb(0xFFFFE14A), Qt::AlignRight | Qt::AlignVCenter);
    p.restore();
}

void LivePhone::_paintChat(QPainter &p, const QRectF &area) const
{
    // Stacked from the bottom up, clipped at the top; lines fade in over the top 35 % of the area.
    p.save();
    // Intersecting keeps the clip of the phone's screen in force. The top bubble may be cut off by
    // the area's edge.
    p.setClipRect(area, Qt::IntersectClip);
    const QFont nameFont = ZomlyTheme::font(11.5, 800), textFont = ZomlyTheme::font(11.5, 500);
    double bottom = area.bottom();
    // Place 0 is the lowest bubble. The loop ends after five lines, or sooner when wrapped lines
    // have already filled the area.
    for (int i = 0; i < 5 && bottom > area.top(); ++i) {
        const LiveMock::ChatLine line = LiveMock::chatLine(m_tick, i);
        const QString text = line.name + u' ' + line.text;
        QTextLayout layout(text, textFont);
        QTextCharFormat nameFormat;
        nameFormat.setFont(nameFont);
        nameFormat.setForeground(argb(0xFFFFD166));
        QTextCharFormat rest;
        rest.setForeground(Qt::white);
        const int nameLength = int(line.name.size());
        // Name and message share one layout, so the message goes on beside the name and wraps
        // beneath it. The two ranges meet at the name's length and cover the whole text.
        layout.setFormats({{0, nameLength, nameFormat}, {nameLength, int(text.size()) - nameLength, rest}});
        layout.beginLayout();
        double h = 0, widest = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(area.width() - 20);
            l.setPosition(QPointF(0, h));
            h += l.height();
            widest = std::max(widest, l.naturalTextWidth());
        }
        layout.endLayout();
        // The bubble is as wide as its widest line plus 10 of padding at each side, so short
        // messages get short bubbles. Its height is known only after the layout, hence the step
        // upwards from the bottom.
        const QRectF bubble(area.left(), bottom - h - 10, widest + 20, h + 10);
        // The area is 170 high, so the fade covers its top 59.5. A bubble whose centre lies 29.75
        // below the top is drawn at half opacity, and lower ones are solid.
        const double fade = std::clamp((bubble.center().y() - area.top()) / (0.35 * area.height()), 0.0, 1.0);
        p.setOpacity(fade);
        p.setPen(Qt::NoPen);
        if (line.gift) {
            QLinearGradient g(bubble.topLeft(), bubble.topRight());
            g.setColorAt(0, alpha(argb(0xFFFF2D3D), 0.85));
            g.setColorAt(1, alpha(argb(0xFFFF7A1A), 0.75));
            p.setBrush(g);
        } else {
            p.setBrush(alpha(Qt::black, 0.35));
        }
        p.drawRoundedRect(bubble, 12, 12);
        layout.draw(&p, bubble.topLeft() + QPointF(10, 5));
        bottom = bubble.top() - 6;
    }
    p.restore();
}

namespace {

// x is the left edge of the card, or its right edge when right is set, so that a card at the right
// side grows inwards with longer texts.
struct CardData
{
    double x, y;
    bool right;
    const char *icon;
    bool highlighted, equalizer;
    QString title, subtitle;
};

CardData cardData(int card)
{
    const double W = LivePhone::kFrame.width(), H = LivePhone::kFrame.height();
    switch (card) {
    case 0:
        return {0, 190, false, "card_giftcard", true, false, LiveMock::giftsToday(), I18n::t(QStringLiteral("presentes hoje"))};
    case 1:
        return {W, H - 170 - 64, true, "groups", false, false, I18n::t(QStringLiteral("Agência Aurora")),
                I18n::t(QStringLiteral("38 streamers associados"))};
    // The card with the equalizer has no icon. _paintCard checks for the equalizer first and so
    // does not pass the null name on to glyph.
    default:
        return {10, H - 60 - 64, false, nullptr, false, true, I18n::t(QStringLiteral("Ao vivo agora")),
                I18n::t(QStringLiteral("em todo o Brasil"))};
    }
}

QFont cardTitleFont() { return ZomlyTheme::font(14, 800); }
QFont cardSubtitleFont() { return ZomlyTheme::font(11, 500); }

} // namespace

// The width follows the longer of the two translated texts: 12 + 40 + 12 in front and 16 behind
// make 80 more than the text. The same box serves the cached picture, its bounds and the moving
// bars, which keeps them aligned.
QRectF LivePhone::_cardBox(int card) const
{
    const CardData d = cardData(card);
    const double w = 12 + 40 + 12 +
                     std::max(QFontMetricsF(cardTitleFont()).horizontalAdvance(d.title),
                              QFontMetricsF(cardSubtitleFont()).horizontalAdvance(d.subtitle)) +
                     16;
    return {d.right ? d.x - w : d.x, d.y, w, 64};
}

void LivePhone::_paintCard(QPainter &p, int card, bool withBars) const
{
    const CardData d = cardData(card);
    const QRectF box = _cardBox(card);
    const double w = box.width();
    Ui::paintShadow(p, box, 18, alpha(Qt::black, 0.35), QPointF(0, 10), 24);
    p.setPen(QPen(alpha(Qt::white, 0.08), 1));
    p.setBrush(alpha(argb(0xFF1A1222), 0.94));
    p.drawRoundedRect(box, 18, 18);
    p.setPen(Qt::NoPen);
    const QRectF square(box.left() + 12, box.top() + 12, 40, 40);
    if (d.equalizer) {
        p.setBrush(alpha(Qt::white, 0.06));
        p.drawRoundedRect(square, 12, 12);
        if (withBars)
            _paintBars(p, 1);
    } else if (d.highlighted) {
        p.setBrush(brand(square));
        p.drawRoundedRect(square, 12, 12);
        glyph(p, d.icon, 22, square, Qt::white);
    } else {
        p.setBrush(alpha(Qt::white, 0.08));
        p.drawRoundedRect(square, 12, 12);
        glyph(p, d.icon, 22, square, argb(0xFFFFC24A));
    }
    // The text starts 64 from the card's left edge. Its box is w - 72 wide, 8 more than the
    // measured text, so rounding does not cut it.
    Ui::paintText(p, QRectF(square.right() + 12, box.top() + 12, w - 64 - 8, 20), d.title, cardTitleFont(), Qt::white);
    Ui::paintText(p, QRectF(square.right() + 12, box.top() + 33, w - 64 - 8, 18), d.subtitle, cardSubtitleFont(),
                  alpha(Qt::white, 0.65));
}

void LivePhone::_paintBars(QPainter &p, double e) const
{
    // The equalizer of the third card, at its place when the card does not float.
    const QRectF box = _cardBox(2);
    const QRectF square(box.left() + 12, box.top() + 12, 40, 40);
    // The caller passes the linear progress and the easing happens here, as it does in _setTick.
    // Both have to use the same curve, or the bars would jump when a new tick arrives.
    const double k = easeInOut(e);
    const QRectF row(square.center().x() - 16, square.center().y() - 13, 32, 26);
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < 5; ++i) {
        const double h = m_eqFrom[i] + (m_eqTo[i] - m_eqFrom[i]) * k;
        // Bars 4 wide at steps of 7 fill the row exactly: four steps and one bar make 32. They
        // stand on the bottom edge and grow upwards.
        const QRectF bar(row.left() + double(i) * 7, row.bottom() - h, 4, h);
        // The gradient is laid over the whole row, so the five bars together show one run of
        // colours.
        p.setBrush(brand(row));
        p.drawRoundedRect(bar, 2, 2);
    }
}
