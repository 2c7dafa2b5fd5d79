#pragma once
// The provider sign-in buttons, with the marks the application paints itself from SVG path data.
#include "component/Ui/Ui.h"

#include <QPainterPath>
#include <functional>

// Paints a provider mark into a box.
using SocialLogo = std::function<void(QPainter &p, const QRectF &box)>;

class SocialButton : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        SocialLogo logo;
        std::function<void()> onTap;
    };
    static constexpr int kHeight = 50;

    explicit SocialButton(Params p, QWidget *parent = nullptr);
    static SocialButton *google(const QString &label, std::function<void()> onTap = {});
    static SocialButton *apple(const QString &label, std::function<void()> onTap = {});

    void setOnTap(std::function<void()> onTap);
    bool enabledForTap() const { return bool(m_p.onTap); }
    double opacity() const { return enabledForTap() ? 1.0 : 0.6; }
    QString label() const { return m_p.label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
    bool m_down = false;
};

// The four-colour mark, drawn on a 48 x 48 grid scaled to the widget.
class GoogleLogo : public UiView
{
    Q_OBJECT
public:
    explicit GoogleLogo(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }
    static void paint(QPainter &p, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *e) override;
};

namespace SocialButtons {

// Reads the subset of SVG path data the marks use: M L H V C S Z, absolute and relative.
QPainterPath svgPath(const QString &data);
// The apple mark, black, on a 24 x 24 grid scaled to `size`.
void paintApple(QPainter &p, const QRectF &box, double size);

} // namespace SocialButtons
