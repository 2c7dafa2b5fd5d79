#pragma once
// The scrolling area of the lists and grids inside sheets: transparent, vertical only, themed bar.
class QScrollArea;
class QWidget;

QScrollArea *sheetScroll(QWidget *inner, QWidget *parent = nullptr);
