/*
 * Builds both scroll areas through one setup function, so they differ only in the height they ask
 * a layout for.
 */
#include "component/Ui/SheetScroll.h"

#include "component/Ui/Ui.h"

#include <QScrollArea>

namespace {

class TallScroll : public QScrollArea
{
public:
    TallScroll(int height, QWidget *parent) : QScrollArea(parent), m_height(height) {}
    QSize sizeHint() const override
    {
        // Without a fixed height the content's own hint is read on each call, and it is 0 while no
        // content is set.
        const int h = m_height > 0 ? m_height : (widget() ? widget()->sizeHint().height() : 0);
        return {QScrollArea::sizeHint().width(), h};
    }

private:
    int m_height;
};

QScrollArea *setUp(QScrollArea *area, QWidget *inner)
{
    // The area takes ownership of inner here.
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(
        QStringLiteral("QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"));
    Ui::styleScroll(area);
    return area;
}

} // namespace

QScrollArea *sheetScroll(QWidget *inner, QWidget *parent) { return setUp(new QScrollArea(parent), inner); }

QScrollArea *tallSheetScroll(QWidget *inner, int height) { return setUp(new TallScroll(height, nullptr), inner); }
