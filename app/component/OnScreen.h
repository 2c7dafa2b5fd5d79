#pragma once
// Whether a widget can be seen now: shown, in a window that is neither minimised nor covered. Motion nobody can
// see only spends the member's battery, so animated controls run their timers only while this holds.
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

class OnScreen : public QObject
{
    Q_OBJECT
public:
    // Watches `widget` and its window for as long as the widget lives.
    explicit OnScreen(QWidget *widget);
    bool value() const { return m_value; }

signals:
    void changed(bool onScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _watch();
    void _check();
    QWidget *m_widget;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    bool m_value = false;
};
