#pragma once
// The choice of playback speed: its rows, and the sheet that holds them.
#include "component/Ui/Ui.h"

#include <functional>

// One 42-high row per speed; the current one in orange with a check.
class SpeedOptions : public UiView
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 42;

    explicit SpeedOptions(std::function<void(double)> onPick, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The row of a speed in the widget (tests click it).
    QRect rowRect(int index) const;
    void pick(int index);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int _rowAt(QPoint p) const;
    std::function<void(double)> m_onPick;
    int m_hover = -1;
};

// The sheet "Velocidade" in the dark stage colours; a pick sets videoSpeed and closes it.
QCoro::Task<void> showSpeedSheet(QWidget *context);
