#pragma once
// The layout the sign-in screens share: on a narrow window the screen's own single-column page; on a wide
// one the logo and the showcase on the left and the form in a panel on the right. The screen keeps its
// state (controllers, flags); the layout only builds pages from the screen's builders, so a switch between
// the two, or a change of language or theme, rebuilds the page without losing what was typed.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class QPushButton;
class QVBoxLayout;
class SafeText;

class AuthLayout : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        std::function<QWidget *()> narrow; // the whole page of a narrow window
        std::function<QWidget *()> form;   // the form of the wide panel
        QString title;
        QString subtitle;
        bool back = false;
        // Runs after every new page, so the screen applies its state to the widgets just built.
        std::function<void()> built;
    };
    static constexpr int kWideFrom = 1000;

    explicit AuthLayout(Params p, QWidget *parent = nullptr);

    // The window of context is at least 1000 wide.
    static bool isWide(const QWidget *context);
    bool wide() const { return m_wide; }
    QWidget *page() const { return m_page; }
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const { return m_p.title; }
    QString subtitle() const { return m_p.subtitle; }

    // Fills `screen`, edge to edge, with a new layout.
    static AuthLayout *fill(QWidget *screen, Params p);

    // Pieces the sign-in forms share.
    // The column of a form, with room below for the main button's shadow.
    static QVBoxLayout *formColumn(QWidget *form);
    // The rule under a new password.
    static SafeText *passwordRule(const QWidget *context);
    static const Gradient &buttonGradient();
    // column centred, at most maxWidth wide, scrolling when taller than the page.
    static QWidget *scrolling(QWidget *column, int maxWidth);
    // A page with a title bar that ends with the compact language menu.
    static QWidget *titledPage(const QString &title, QWidget *body);
    // A flat text button.
    static QPushButton *textButton(const QString &text, const QColor &color, double size = 13, int weight = 700);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void _rebuild() override;

private:
    void _build(bool wide);
    QWidget *_widePage();
    Params m_p;
    bool m_wide = false;
    QVBoxLayout *m_lay;
    QPointer<QWidget> m_page;
    QPointer<SafeText> m_title;
    QPointer<SafeText> m_subtitle;
};
