#pragma once
// The marketing banner of the wide sign-in page: a headline, a pitch, three feature chips and an animated
// phone showing a made-up live. Everything comes from fixed sample data: no network, no login state, no input.
#include "component/Ui/Ui.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>
#include <array>

class LivePhone;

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

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QPointF _origin() const;
    LivePhone *m_phone;
    QVariantAnimation m_blink;
};

class LivePhone : public UiView
{
    Q_OBJECT
public:
    static constexpr QSizeF kFrame{520, 680};
    explicit LivePhone(QWidget *parent = nullptr);
    int tick() const { return m_tick; }
    void setTick(int tick);
    // Paints the frame (520 x 680 design units) at the painter's current transform.
    void paintFrame(QPainter &p);

protected:
    void paintEvent(QPaintEvent *e) override;
    // The animations rest while a page covers the mock.
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void _paintPhone(QPainter &p, double theta);
    void _paintChat(QPainter &p, const QRectF &area);
    void _paintCards(QPainter &p, double theta);
    int m_tick = 0;
    QTimer m_timer;
    QVariantAnimation m_float;
    QVariantAnimation m_blink;
    QVariantAnimation m_toast; // 0 hidden .. 1 shown
    QVariantAnimation m_eq;    // 0 old heights .. 1 new heights
    std::array<int, 5> m_eqFrom{}, m_eqTo{};
};
