#include "component/Ui/SheetScroll.h"

#include <QScrollArea>

QScrollArea *sheetScroll(QWidget *inner, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"
        "QScrollBar:vertical{width:6px;margin:2px 0;background:transparent;}"
        "QScrollBar::handle:vertical{background:rgba(255,255,255,64);border-radius:3px;min-height:24px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    return area;
}
