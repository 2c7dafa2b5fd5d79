#pragma once
// One icon of the icon font as a small view, for rows of icons and texts.
#include "component/Ui/Ui.h"

class IconView : public UiView
{
    Q_OBJECT
public:
    IconView(Icon icon, double size, const QColor &color, QWidget *parent = nullptr);
    // An icon named by its ligature in the icon font ("emoji_events").
    IconView(const QString &name, double size, const QColor &color, QWidget *parent = nullptr);
    void setIcon(Icon icon, const QColor &color);
    Icon icon() const { return m_icon; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Icon m_icon;
    QString m_name;
    double m_size;
    QColor m_color;
};
