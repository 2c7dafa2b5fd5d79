/*
 * Paints the playback speeds of videoSpeeds as rows of equal height and opens them in a sheet.
 * Releasing the left button turns the position into a row index, and pick checks it and hands the
 * speed to the callback. The sheet's callback stores that speed in videoSpeed() and then closes
 * the sheet. The rows keep no selection of their own: painting compares each speed with
 * videoSpeed(), whose change signal asks for the repaint.
 */
#include "component/VideoControls/SpeedSheet.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/VideoControls/VideoState.h"
#include "util/I18n.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

SpeedOptions::SpeedOptions(std::function<void(double)> onPick, QWidget *parent)
    : UiView(parent), m_onPick(std::move(onPick))
{
    // Without tracking, move events would come only while a button is held, and the hover mark
    // would not follow the mouse.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight * int(videoSpeeds.size()));
    connect(&videoSpeed(), &RealValue::changed, this, qOverload<>(&QWidget::update));
}

QSize SpeedOptions::sizeHint() const { return {280, rowHeight * int(videoSpeeds.size())}; }

QRect SpeedOptions::rowRect(int index) const { return QRect(0, index * rowHeight, width(), rowHeight); }

// At y = 95 the row is 95 / 42 = 2, the third one. The contains test has to come first: integer
// division rounds toward zero, so y = -5 would otherwise count as row 0.
int SpeedOptions::_rowAt(QPoint p) const
{
    if (!rect().contains(p))
        return -1;
    const int i = p.y() / rowHeight;
    return i >= 0 && i < int(videoSpeeds.size()) ? i : -1;
}

// An index out of range is ignored, so the -1 of _rowAt can be passed straight in.
void SpeedOptions::pick(int index)
{
    if (index >= 0 && index < int(videoSpeeds.size()) && m_onPick)
        m_onPick(videoSpeeds[size_t(index)]);
}

void SpeedOptions::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont speedFont = ZomlyTheme::font(15, 900);
    const QFont normalFont = ZomlyTheme::font(12, 600);
    for (int i = 0; i < int(videoSpeeds.size()); ++i) {
        const double speed = videoSpeeds[size_t(i)];
        // Exact comparison of doubles works here because the sheet stores a value taken from this
        // same array.
        const bool current = speed == videoSpeed().value();
        const QRectF row = rowRect(i).adjusted(8, 1, -8, -1);
        if (i == m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.surface2);
            p.drawRoundedRect(row, 10, 10);
        }
        const QString text = speedText(speed);
        const QColor color = current ? VideoColors::orange() : pal.text;
        const double left = row.left() + 12;
        Ui::paintText(p, QRectF(left, row.top(), row.width() - 60, row.height()), text, speedFont, color);
        if (speed == 1.0) {
            // The label starts 8 after the measured end of the speed, whatever the width of its
            // digits.
            const double w = QFontMetricsF(speedFont).horizontalAdvance(text);
            Ui::paintText(p, QRectF(left + w + 8, row.top(), 120, row.height()), I18n::t(QStringLiteral("normal")),
                          normalFont, pal.muted);
        }
        if (current)
            Ui::paintIcon(p, QRectF(row.right() - 40, row.top(), 32, row.height()), Icons::check,
                          VideoColors::orange(), 22);
    }
}

void SpeedOptions::mouseMoveEvent(QMouseEvent *e)
{
    const int i = _rowAt(e->position().toPoint());
    if (i != m_hover) {
        m_hover = i;
        update();
    }
}

void SpeedOptions::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

void SpeedOptions::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pick(_rowAt(e->position().toPoint()));
}

namespace {

class SpeedSheet : public UiView
{
public:
    SpeedSheet()
    {
        setObjectName(QStringLiteral("SpeedSheet"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 0, 12, 16);
        col->setSpacing(10);
        m_title = new SafeText;
        m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        col->addWidget(m_title);
        auto *options = new SpeedOptions([this](double speed) {
            videoSpeed().set(speed);
            Navigator::close(this);
        });
        col->addWidget(options);
        // Sets the title's first text and style, so it must run after m_title is created.
        _rebuild();
    }

protected:
    void _rebuild() override
    {
        m_title->setText(I18n::t(QStringLiteral("Velocidade")));
        m_title->setStyle(ZomlyTheme::display(16, ZomlyPalette::dark().text));
    }

private:
    SafeText *m_title;
};

} // namespace

QCoro::Task<void> showSpeedSheet(QWidget *context)
{
    QPointer<SpeedSheet> sheet = new SpeedSheet;
    // A QCoro task runs to its first suspension as soon as it is called, so the frame can be
    // coloured before the await. Awaiting here at once would put that off until the task had
    // finished.
    auto open = Sheet::open(context, sheet);
    // The frame takes the stage's dark colours whatever the member's theme.
    if (QWidget *frame = sheet ? sheet->parentWidget() : nullptr)
        frame->setProperty("zomly.brightness", QStringLiteral("dark"));
    co_await std::move(open);
}
