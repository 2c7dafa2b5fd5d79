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
    explicit SheetFrame(QWidget *content, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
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
QCoro::Task<QVariant> open(QWidget *context, QWidget *content, bool dismissible = true);
}

namespace Dialog {
QCoro::Task<QVariant> open(QWidget *context, QWidget *content, bool dismissible = true);
}
