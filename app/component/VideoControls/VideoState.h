#pragma once
// What every short-video screen shares for the whole run: speed, sound, theater and clean modes, the side
// panel, the feed lock, the news of a posted or removed video, the comment input's focus, the layout test
// and the texts of speeds and times.
#include "component/Ui/Ui.h"
#include "util/Chat.h"

#include <QPointer>
#include <QString>
#include <array>

// A real number that tells its listeners when it changes.
class RealValue : public QObject
{
    Q_OBJECT
public:
    explicit RealValue(double start = 0) : m_value(start) {}
    double value() const { return m_value; }
    void set(double v)
    {
        if (v == m_value)
            return;
        m_value = v;
        emit changed(v);
    }
signals:
    void changed(double value);

private:
    double m_value;
};

// The keyboard focus of one input that others may ask for (the comment input of the side panel).
class FocusNode : public QObject
{
    Q_OBJECT
public:
    // The input that takes the focus from now on; detach only lets go of the same input.
    void attach(QWidget *input) { m_target = input; }
    void detach(QWidget *input)
    {
        if (m_target == input)
            m_target = nullptr;
    }
    QWidget *target() const { return m_target; }
    // Gives the focus to the attached input; false when none is attached.
    bool requestFocus();

signals:
    void requested();

private:
    QPointer<QWidget> m_target;
};

// Raised by one when a video is published or a video page drops its video.
Counter &videosChanged();
// Raised by the home screen when its first tab is chosen again while it is the current one.
Counter &homeAgain();
// Playback speed of every short video: one of videoSpeeds.
RealValue &videoSpeed();
Flag &videoMuted();
// The wide layout's card alone, as large as the page.
Flag &videoTheater();
// Clean mode of the phone layout.
Flag &videoClean();
// Clean mode applies to the current page of the active feed; the home screen hides its bottom bar.
Flag &videoCleanShown();
// The wide feed's side panel with the comments is open.
Flag &videoSidePanel();
// The home feed must not change page now (a seek bar pressed, a zoomed or pinched video).
Flag &feedLocked();
FocusNode &commentFocus();

inline constexpr std::array<double, 4> videoSpeeds{0.5, 1.0, 1.5, 2.0};

namespace VideoColors {
// Highlighted chips, the seek bar, the card's progress line and the feed's tab bars.
const Gradient &accent();
QColor orange(); // #FF7A1A
QColor amber();  // #FFC24A
QColor pink();   // #FF2E93
QColor danger(); // #FF2D3D
} // namespace VideoColors

// At least 900 wide with a shorter side of at least 500: the window that holds context.
bool isWideLayout(const QWidget *context);
// One decimal and "x": "1,5x", or "1.5x" in English. Zoom scales are written the same way.
QString speedText(double x);
// Whole seconds as minutes without padding and two-digit seconds: 0:07, 1:05, 75:03; negative is 0:00.
QString clock(qint64 ms);
// Dark in theater mode or when the application is dark, else light.
const ZomlyPalette &stagePalette();
