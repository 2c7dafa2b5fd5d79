#pragma once
// The scrolling area of the lists and grids inside sheets: transparent, vertical only, themed bar.
class QScrollArea;
class QWidget;

QScrollArea *sheetScroll(QWidget *inner, QWidget *parent = nullptr);

// The same area asking for its content's whole height (or `height` when above 0), so that the sheet grows to
// its limit and scrolls beyond it.
QScrollArea *tallSheetScroll(QWidget *inner, int height = 0);
