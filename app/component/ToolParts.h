#pragma once
// Small pieces the streamer's tool screens share: the loading indicator and a row of chips that wraps.
#include "component/Ui/Ui.h"

#include <QVariantAnimation>

class ToolSpinner : public UiView
{
    Q_OBJECT
public:
    explicit ToolSpinner(double size = 32, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {int(m_size), int(m_size)}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    double m_size;
    QVariantAnimation m_spin;
};

// Lays its children out left to right in rows that wrap, with the same gap between chips and rows.
class WrapRow : public QWidget
{
    Q_OBJECT
public:
    explicit WrapRow(int gap = 8, QWidget *parent = nullptr);
    void setItems(const QList<QWidget *> &items);
    QList<QWidget *> items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int _place(int width, bool apply) const;
    int m_gap;
    QList<QWidget *> m_items;
};
