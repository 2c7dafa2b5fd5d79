/*
 * Holds the values, flags and counters that the short-video screens share, with helpers for
 * colours, layout and text. Each accessor of shared state returns a function-local static, built
 * on the first call, so its callers read, set and listen to one and the same object.
 */
#include "component/VideoControls/VideoState.h"

#include "util/I18n.h"
#include "util/Message.h"

bool FocusNode::requestFocus()
{
    // The signal goes out before the target is checked, so a directly connected listener can
    // attach an input and have it focused by this same call.
    emit requested();
    if (!m_target)
        return false;
    m_target->setFocus(Qt::OtherFocusReason);
    return true;
}

Counter &videosChanged()
{
    static Counter counter;
    return counter;
}

Counter &homeAgain()
{
    static Counter counter;
    return counter;
}

RealValue &videoSpeed()
{
    static RealValue speed(1.0);
    return speed;
}

Flag &videoMuted()
{
    static Flag flag;
    return flag;
}

Flag &videoTheater()
{
    static Flag flag;
    return flag;
}

Flag &videoClean()
{
    static Flag flag;
    return flag;
}

Flag &videoCleanShown()
{
    static Flag flag;
    return flag;
}

Flag &videoSidePanel()
{
    static Flag flag;
    return flag;
}

Flag &feedLocked()
{
    static Flag flag;
    return flag;
}

FocusNode &commentFocus()
{
    static FocusNode node;
    return node;
}

namespace VideoColors {
const Gradient &accent() { return ZomlyPalette::brandGradient; }
QColor orange() { return QColor::fromRgba(0xFFFF7A1A); }
QColor amber() { return QColor::fromRgba(0xFFFFC24A); }
QColor pink() { return QColor::fromRgba(0xFFFF2E93); }
QColor danger() { return QColor::fromRgba(0xFFFF2D3D); }
} // namespace VideoColors

bool isWideLayout(const QWidget *context)
{
    if (!context)
        return false;
    return Message::isWide(context->window()->size());
}

QString speedText(double x)
{
    QString text = QString::number(x, 'f', 1);
    // QString::number writes a point whatever the locale, so 1.5 becomes "1,5x" by replacement.
    if (I18n::instance().lang() != QLatin1String("en"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + QLatin1Char('x');
}

QString clock(qint64 ms)
{
    // The division drops the rest: 65900 ms is 65 s, shown as 1:05.
    const qint64 s = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

const ZomlyPalette &stagePalette()
{
    if (videoTheater().value() || AppTheme::instance().isDark())
        return ZomlyPalette::dark();
    return ZomlyPalette::light();
}
