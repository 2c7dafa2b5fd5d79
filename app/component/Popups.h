#pragma once
// The frames of bottom sheets and dialogs, and their openers: a sheet or dialog answers the member's
// choice through the task (invalid when dismissed).
#include "Navigator.h"
#include "component/Ui/Ui.h"

class QPushButton;

class SheetFrame : public UiView
{
    Q_OBJECT
public:
    // An invalid background paints the palette's second background.
    explicit SheetFrame(QWidget *content, QColor background = QColor(), QWidget *parent = nullptr);
    QColor background() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_background;
};

class DialogFrame : public UiView
{
    Q_OBJECT
public:
    explicit DialogFrame(QWidget *content, QWidget *parent = nullptr);
    // The dialog box in `box`'s theme, for content that draws its own box.
    static void paintBox(QWidget *box);
    // The flat coloured text button of a dialog's action row.
    static QPushButton *textButton(const QString &text, const QColor &color);

protected:
    void paintEvent(QPaintEvent *e) override;
};

namespace Sheet {
// The share of the screen's height a sheet takes at most unless told otherwise.
inline constexpr double kHeightFraction = 0.9;
QCoro::Task<QVariant> open(QWidget *context, QWidget *content, bool dismissible = true);
// heightFraction: the share of the screen's height the sheet may take (content shorter than that keeps its
// own height); background: the sheet's fill, an invalid colour for the palette's second background.
QCoro::Task<QVariant> open(QWidget *context, QWidget *content, bool dismissible, double heightFraction,
                           QColor background);
} // namespace Sheet

namespace Dialog {
QCoro::Task<QVariant> open(QWidget *context, QWidget *content, bool dismissible = true);
}
