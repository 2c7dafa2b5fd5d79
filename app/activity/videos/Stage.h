#pragma once
// The stage the short videos stand on: its theme wrapper, the blurred backdrop of a cover, and the two
// kinds of round stage button.
#include "component/Ui/Ui.h"

#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>

// Gives its child the theme of the palette (none: the application's, following its changes) and the
// palette's text colour as the default text colour. Draws nothing itself.
class StageWorld : public UiView
{
    Q_OBJECT
public:
    StageWorld(const ZomlyPalette *palette, QWidget *child, QWidget *parent = nullptr);
    const ZomlyPalette &worldPalette() const;

protected:
    void _rebuild() override;

private:
    void _apply();
    const ZomlyPalette *m_palette;
};

// The backdrop of the wide layouts: the cover enlarged 1.3 times, heavily blurred and faded, under a
// vignette of the stage's background. Takes no pointer input. Blurs once per picture and size.
class VideoAmbient : public UiView
{
    Q_OBJECT
public:
    static constexpr double zoom = 1.3;
    static constexpr double sigma = 70;

    explicit VideoAmbient(const QString &url, QWidget *parent = nullptr);
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    bool hasPicture() const { return !m_picture.isNull(); }
    // Paints the backdrop as this view shows it, at the painter's origin (for what lies over it and paints it again).
    void paintBackdrop(QPainter &p);
    // What the backdrop shows: it paints the same while this stays the same.
    size_t backdropKey() const;
    // Blurred pictures made so far in this run (each picture and size once).
    static int blurs();

protected:
    void paintEvent(QPaintEvent *e) override;
    void hideEvent(QHideEvent *) override { m_backdrop = QImage(); }

private:
    QCoro::Task<void> _load(QString url);
    QString m_url;
    QImage m_picture;
    QImage m_backdrop; // the whole backdrop as painted, made again when what it shows changes
    size_t m_backdropKey = 0; // backdropKey() of what m_backdrop shows
};

// A 48 round stage action with an optional muted label under it; 64 wide.
class RoundAction : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        std::optional<QString> label;
        QString tooltip;
        std::optional<QColor> color;
        std::function<void()> onTap;
        bool mirror = false;
    };
    explicit RoundAction(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    // Draws the whole action smaller, for a column that does not fit its box; 1 is the natural size.
    void setScale(double scale);
    double scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    Params m_p;
    bool m_hover = false;
    double m_scale = 1;
};

// A 34 icon with a dark shadow over the video, and an optional white label under it.
class SideButton : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        std::optional<QString> label;
        QColor color = Qt::white;
        std::function<void()> onTap;
        bool mirror = false;
    };
    explicit SideButton(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
};
