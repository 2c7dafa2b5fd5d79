#pragma once
// The frame the root view hosts: the route stack, the bottom notices and the overlay above them. It
// applies the theme of the member's appearance and rebuilds every screen on a language or theme change.
#include "component/Ui/Ui.h"

class Navigator;
class NoticeHost;
class Overlay;

class RootHost : public UiView
{
    Q_OBJECT
public:
    // With bindKeys the host becomes the root: navigatorKey and messengerKey point at it.
    explicit RootHost(bool bindKeys = true, QWidget *parent = nullptr);

    static RootHost *of(const QWidget *context);

    Navigator *navigator() const { return m_navigator; }
    NoticeHost *notices() const { return m_notices; }
    Overlay *overlay() const { return m_overlay; }

    // Re-applies the theme and sends every screen the rebuild event.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _applyTheme();
    Navigator *m_navigator;
    NoticeHost *m_notices;
    Overlay *m_overlay;
};
