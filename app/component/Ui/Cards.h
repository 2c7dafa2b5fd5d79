/*
 * Panel, StatTile and EmptyState take a Params struct by value and have a member to hold it, so
 * painting and restyling can work from the widget's own copy. Panel paints itself and handles
 * press and release, while StatTile, SectionTitle and EmptyState keep pointers to their text
 * widgets and override _rebuild. StatTile also points to a Panel of its own.
 */
#pragma once
// Card containers, statistic tiles, headings, the empty-list message and the width limiter.
#include "component/SafeText.h"
#include "component/Ui/Ui.h"

#include <QBoxLayout>

class Panel : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        // Null by default, so a caller of child() has to be ready for a panel without content.
        QWidget *child = nullptr;
        QMargins inset{18, 18, 18, 18};
        // Left empty, it tells "no gradient given" apart from any real gradient.
        std::optional<Gradient> gradient;
        std::function<void()> onTap;
    };
    static constexpr double radius = 22;
    explicit Panel(Params p, QWidget *parent = nullptr);
    QWidget *child() const { return m_p.child; }
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
    bool m_down = false;
};

class StatTile : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        QString value;
        Icon icon = Icons::none;
        std::optional<QColor> color;
        QString hint;
        std::function<void()> onTap;
    };
    explicit StatTile(Params p, QWidget *parent = nullptr);
    // New texts, icon and tap in place (a page that refreshes keeps its tiles).
    void setParams(Params p);

protected:
    void _rebuild() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _fitValue();
    Params m_p;
    // The null initialiser belongs to m_hint alone; m_label and m_value hold no defined value
    // until the constructor sets them.
    SafeText *m_label, *m_value, *m_hint = nullptr;
    QWidget *m_iconBox;
    Panel *m_panel;
    QVBoxLayout *m_col;
};

class SectionTitle : public UiView
{
    Q_OBJECT
public:
    explicit SectionTitle(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    void setTitle(const QString &title);

protected:
    void _rebuild() override;

private:
    SafeText *m_title;
};

class EmptyState : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        QString title;
        QString text;
        QWidget *action = nullptr;
    };
    explicit EmptyState(Params p, QWidget *parent = nullptr);

protected:
    void _rebuild() override;

private:
    Params m_p;
    SafeText *m_title, *m_text = nullptr;
};

// Centres child and limits its width.
class Contained : public QWidget
{
    Q_OBJECT
public:
    explicit Contained(QWidget *child, int maxWidth = 560, QWidget *parent = nullptr);
};
