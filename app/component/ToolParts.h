#pragma once
// Small pieces the streamer's tool screens share: the loading indicator, the page around a loaded list,
// the rows of a list reply and a row of chips that wraps.
#include "component/PullRefresh.h"
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariantAnimation>
#include <optional>

class PageFrame;
class QScrollArea;
class QVBoxLayout;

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

// A titled page scrolling a column at most 560 wide: the spinner while loading, then the content.
struct ToolPage
{
    ToolSpinner *spinner = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *layout = nullptr; // the content's column
    QScrollArea *scroll = nullptr;
    PageFrame *frame = nullptr;

    // Fills `screen` with the page; `spacing` between the column's items.
    static ToolPage build(QWidget *screen, const QString &title, int spacing);
    // The same with pull-to-refresh and F5 on the page and the round refresh button ("refresh") in its header.
    static ToolPage build(QWidget *screen, const QString &title, int spacing, PullRefresh::Action refresh);
    void showLoaded(bool loaded) const;
};

// The maps under "rows" of a list reply; none when the call failed or the reply is not a map.
QList<QJsonObject> toolRows(const std::optional<QJsonValue> &reply);
