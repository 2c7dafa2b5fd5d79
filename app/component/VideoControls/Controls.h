#pragma once
// The player's small controls (control-bar buttons, chips, pop panels, flashes), the icons they draw,
// and the slot of the current video page that the keyboard and the feed's trackpad ask.
#include "component/Ui/Ui.h"

#include <QPointer>
#include <QVariantAnimation>
#include <functional>

class QKeyEvent;
class QVBoxLayout;
class SafeText;

namespace VideoIcons {
constexpr Icon play = 0xe037;
constexpr Icon pause = 0xe034;
constexpr Icon replay5 = 0xe05a;
constexpr Icon forward5 = 0xe058;
constexpr Icon zoomIn = 0xe8ff;
constexpr Icon fullscreen = 0xe5d0;
constexpr Icon fullscreenExit = 0xe5d1;
constexpr Icon heart = 0xe87d;
constexpr Icon heartOutline = 0xe87e;
constexpr Icon reply = 0xe15e;
constexpr Icon volumeUp = 0xe050;
constexpr Icon volumeOff = 0xe04f;
constexpr Icon more = 0xe5d3;
constexpr Icon eyeOff = 0xe8f5;
constexpr Icon eye = 0xe8f4;
constexpr Icon refresh = 0xe5d5;
constexpr Icon edit = 0xe3c9;
constexpr Icon deleteOutline = 0xe92e;
constexpr Icon flagOutline = 0xe16e;
constexpr Icon share = 0xe80d;
constexpr Icon speed = 0xe9e4;
constexpr Icon videos = 0xe04a;
constexpr Icon add = 0xe145;
constexpr Icon remove = 0xe15b;
constexpr Icon expand = 0xe5cf;
constexpr Icon chat = 0xe0ca;
constexpr Icon back = 0xe5c4;
} // namespace VideoIcons

// The current short-video page: the last active page that was built. Keys and the zoom query act on it.
class VideoScreen : public UiView
{
    Q_OBJECT
public:
    using UiView::UiView;
    ~VideoScreen() override;

    virtual bool isActive() const = 0;
    virtual bool onKey(QKeyEvent *e) = 0;
    virtual double zoomScale() const = 0;

    static VideoScreen *current();
    // The current page's answer while it is mounted and active; else false.
    static bool handleKey(QKeyEvent *e);
    static bool zoomedNow();

protected:
    void makeCurrent();
    void leaveCurrent();
};

// A rounded control-bar button: an icon (21) or, without one, a text (13, heavy); amber when highlighted,
// white 16 % behind it when selected.
class CtrlButton : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        QString text;
        QString tooltip;
        std::function<void()> onTap;
        bool highlighted = false;
        bool selected = false;
    };
    explicit CtrlButton(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // 0 to 1: how far the selected background has come.
    double selection() const { return m_sel; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
    double m_sel = 0;
    QVariantAnimation m_anim;
};

// A 26-high chip: the accent gradient when highlighted, black 50 % otherwise; an optional icon, a text.
class VideoChip : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString text;
        Icon icon = Icons::none;
        bool highlighted = false;
        std::function<void()> onTap;
    };
    explicit VideoChip(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
};

// A 220-wide dark panel with an upper-case title over its children.
class VideoPopPanel : public UiView
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 220;
    VideoPopPanel(const QString &title, QList<QWidget *> children, QWidget *parent = nullptr);
    QString title() const { return m_titleText; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_titleText;
};

// A short pill of text over the video that fades in and out over 700 ms; every new one starts anew.
class VideoFlash : public UiView
{
    Q_OBJECT
public:
    static constexpr int animationMs = 700;
    explicit VideoFlash(QWidget *parent = nullptr);
    void flash(const QString &text);
    QString text() const { return m_text; }
    // Opacity at t of 0..1: 5t up to 0.2, then (1 - t) / 0.8.
    static double opacityAt(double t);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_text;
    double m_t = 1;
    QVariantAnimation m_anim;
};
