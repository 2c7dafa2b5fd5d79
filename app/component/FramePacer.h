#pragma once
// Paints each window at most once a frame. A widget that changes asks for its window to be painted at once, so a
// screen whose events, timers and animations change it at different moments paints two or three times in the
// time the display shows one picture; the pacer holds a window's paint until a frame has passed since its last.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

class FramePacer : public QObject
{
public:
    static constexpr int kFrameMs = 16;
    // Once for the application: every widget window is paced from then on.
    static void install();
    // A pacer of the windows it is installed on as an event filter.
    explicit FramePacer(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Window
    {
        QElapsedTimer lastPaint;
        bool held = false;     // a paint waits for the window's next frame
        bool released = false; // the paint posted by the pacer itself
    };
    void _release(QPointer<QWidget> window);
    QHash<QObject *, Window> m_windows;
};
