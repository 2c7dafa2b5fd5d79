#pragma once
// The marketing banner of the wide sign-in page: a headline, a pitch, three feature chips and an animated
// phone showing a made-up live. Everything comes from fixed sample data: no network, no login state, no input.
//
// The banner is on screen for as long as a member reads the form, so it costs little at rest: what does not move
// is painted once into pixmaps (kept per size, language and theme), each frame repaints only the parts that
// moved, at the rate their motion needs, and every timer stops while the banner cannot be seen.
#include "component/Ui/Ui.h"

#include <QPixmap>
#include <QTransform>
#include <QTimer>
#include <array>
#include <functional>

class LivePhone;
class OnScreen;

// The sample data and what each tick of the phone shows; texts follow the current language.
namespace LiveMock {

struct Gift
{
    QString sender, name, count;
};
QList<Gift> gifts();
QStringList names();
QStringList chats();
QString streamer(); // the sample streamer's handle

// The toast's gift and whether it is shown.
int toastGift(int tick);
bool toastVisible(int tick);
// The viewer count: "12.4K" in English, "12,4 mil" otherwise.
QString viewers(int tick);
// The figure of the gifts-today card.
QString giftsToday();

// Line i (0 = lowest) of the chat at a tick; id identifies the line as the chat moves up.
struct ChatLine
{
    int id = 0;
    bool gift = false;
    QString name, text;
};
ChatLine chatLine(int tick, int i);
std::array<int, 5> equalizer(int tick);

// The milliseconds the motion reads; a test sets a clock of its own to stop time (empty: the steady clock).
void setClock(std::function<qint64()> clock);
qint64 now();

// Time that passes only while the mock runs, so a hidden mock goes on from where it stopped.
class MotionTime
{
public:
    qint64 ms() const { return m_running ? m_base + (now() - m_since) : m_base; }
    void run(bool on);

private:
    qint64 m_base = 0, m_since = 0;
    bool m_running = false;
};

} // namespace LiveMock

class AuthShowcase : public UiView
{
    Q_OBJECT
public:
    static constexpr QSizeF kBox{980, 700};
    explicit AuthShowcase(QWidget *parent = nullptr);
    LivePhone *phone() const { return m_phone; }
    // The design box's scale in the widget: fits, never grows.
    double scale() const;
    // Whether its motion runs (only while it can be seen).
    bool moving() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    QPointF _origin() const;
    QRect _dotRect() const;
    void _paintColumn(QPainter &p);
    LivePhone *m_phone;
    LiveMock::MotionTime m_time;
    QPixmap m_column; // the text column without its dot
    QString m_columnKey;
    QPointF m_dot;    // the dot's centre in the design box
};

class LivePhone : public UiView
{
    Q_OBJECT
public:
    static constexpr QSizeF kFrame{520, 680};
    // The orbits' dots cross about 6 pixels a frame at this rate; the rest moves slower.
    static constexpr int kFrameMs = 33;
    static constexpr int kTickMs = 1800;
    explicit LivePhone(QWidget *parent = nullptr);
    int tick() const { return m_tick; }
    void setTick(int tick);
    // Paints the frame (520 x 680 design units) at the painter's current transform, every part drawn afresh and
    // the floating ones moved by the widget's whole pixels; the widget shows the same picture from its layers.
    void paintFrame(QPainter &p);
    // Whether its timers run (only while it can be seen).
    bool moving() const { return m_frameTimer.isActive(); }

signals:
    // After each frame of the motion, for what blinks beside the phone.
    void frameAdvanced();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    // The state of the motion at one moment.
    struct Moment
    {
        double theta = 0, blink = 1, toast = 1, eq = 1;
    };
    Moment _moment() const;
    double _toastAt(qint64 ms) const;
    double _eqAt(qint64 ms) const;
    void _run(bool on);
    void _setTick(int tick, qint64 ms);
    void _frame();
    // Design frame -> widget pixels.
    QTransform _frameTransform() const;
    void _paintOrbits(QPainter &p, double theta) const;
    void _paintPhoneBase(QPainter &p) const;
    void _paintTickContent(QPainter &p) const;
    void _paintToast(QPainter &p, double t) const;
    void _paintBlinkDot(QPainter &p, double opacity) const;
    void _paintChat(QPainter &p, const QRectF &area) const;
    QRectF _cardBox(int card) const;
    void _paintCard(QPainter &p, int card, bool withBars) const;
    void _paintBars(QPainter &p, double e) const;
    double _cardShift(int card, double theta) const;
    // Widget pixels a part moves by, rounded to whole device pixels so its cached layer stays sharp.
    double _snap(double designUnits) const;
    void _ensureLayers();
    QPixmap _layer(const QRect &bounds, const std::function<void(QPainter &)> &paint) const;

    int m_tick = 0;
    LiveMock::MotionTime m_time;
    QTimer m_frameTimer;
    qint64 m_nextTickMs = kTickMs;
    // The toast runs from toastFrom towards toastTo (0 hidden, 1 shown) from toastStart, 500 ms end to end.
    double m_toastFrom = 1, m_toastTo = 1;
    qint64 m_toastStart = 0;
    qint64 m_eqStart = -1000000;
    std::array<int, 5> m_eqFrom{}, m_eqTo{};

    // Cached layers in widget pixels: the phone without its moving parts, the phone with this tick's chat and
    // viewers, and the three cards; each with its place when nothing floats.
    QString m_layersKey;
    QPixmap m_base, m_phone;
    QRect m_phoneBounds;
    int m_phoneTick = -1;
    std::array<QPixmap, 3> m_cards;
    std::array<QRect, 3> m_cardBounds;
    // What the last frame showed, to repaint only what moved since.
    double m_shownBob = 0;
    std::array<double, 3> m_shownShift{};
    double m_shownToast = -1;
    bool m_eqMoving = false;
};
