/*
 * Declares the custom views that pages are put together from: a page frame with title and actions,
 * wrappers around one child, small labels and pickers. They build on UiView, or on Tappable for
 * the language button, and receive their content through the constructor. Those that draw do it in
 * paintEvent, while sizeHint tells the layout how much room they want.
 */
#pragma once
// Page frames, brand pieces and the small shared pickers.
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Ui.h"

#include <QImage>

class QMenu;

class PageFrame : public UiView
{
    Q_OBJECT
public:
    // The page's widgets come in as plain pointers, and body starts null, so a frame can be
    // described without one.
    struct Params
    {
        QString title;
        QList<QWidget *> actions;
        QWidget *body = nullptr;
    };
    explicit PageFrame(Params p, QWidget *parent = nullptr);
    // Whether the frame drew its own title bar (false inside the panel shell).
    bool hasTitleBar() const { return m_titleBar; }
    // A title that follows what the page loaded.
    void setTitle(const QString &title);

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _build();
    Params m_p;
    // Starts false, so hasTitleBar() answers false until a drawn bar has been recorded here.
    bool m_titleBar = false;
    bool m_built = false;
    SafeText *m_title = nullptr;
};

class LiveBadge : public UiView
{
    Q_OBJECT
public:
    explicit LiveBadge(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    // The size hint may differ after a rebuild, so the parent layout is asked to read it again.
    void _rebuild() override { updateGeometry(); }
};

class GlowBackground : public UiView
{
    Q_OBJECT
public:
    explicit GlowBackground(QWidget *child, QWidget *parent = nullptr);

protected:
    // Qt paints a parent before its child widgets, so what is drawn here lies beneath the wrapped
    // child.
    void paintEvent(QPaintEvent *e) override;
};

// Forces the dark theme on its subtree, whatever the member chose.
class DarkWorld : public UiView
{
    Q_OBJECT
public:
    explicit DarkWorld(QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
};

class ZomlyLogo : public UiView
{
    Q_OBJECT
public:
    ZomlyLogo(double height, bool horizontal, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The image as drawn in the current theme.
    QImage rendered() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double m_height;
    bool m_horizontal;
    QImage m_image;
};

class GradientText : public UiView
{
    Q_OBJECT
public:
    GradientText(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
    void setText(const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_text;
    TextStyle m_style;
};

class CopyUsername : public UiView
{
    Q_OBJECT
public:
    explicit CopyUsername(const QString &username, QWidget *parent = nullptr);
    // The name "ana" gives "@ana"; an empty name still gives a bare "@", the case for which
    // tappable() answers false.
    QString shown() const { return QStringLiteral("@") + m_username; }
    bool tappable() const { return !m_username.isEmpty(); }
    void copy();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;

private:
    QString m_username;
};

class LanguageButton : public Tappable
{
    Q_OBJECT
public:
    explicit LanguageButton(bool compact = false, QWidget *parent = nullptr);
    QString label() const;
    // The menu of languages; shown by a tap.
    QMenu *buildMenu();
    // Static, so a language can be chosen by code that holds no button.
    static void choose(const QString &code);
    QSize sizeHint() const override;
    bool enabledForTap() const override { return true; }

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    bool m_compact;
};

class ThemeModePicker : public UiView
{
    Q_OBJECT
public:
    explicit ThemeModePicker(QWidget *parent = nullptr);
    // The list is a copy of plain pointers. They do not turn null when a chip is deleted, so ask
    // again rather than storing them.
    QList<QWidget *> chips() const { return m_chips; }

protected:
    void _rebuild() override;

private:
    QList<QWidget *> m_chips;
};

// The small black capsule label of the live cards.
class Pill : public UiView
{
    Q_OBJECT
public:
    Pill(Icon icon, const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Icon m_icon;
    QString m_text;
};
