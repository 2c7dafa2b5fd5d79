#pragma once
// A long list inside a scroll area of which only the rows in view (and a few around them) exist as widgets,
// reused as the list scrolls, so a list of thousands costs what a screenful costs. Rows may differ in size;
// the list runs down, up from its bottom (position 0 at the bottom, as a conversation stands) or sideways.
// The list may sit anywhere inside the scroll area's content, below or beside other widgets.
#include <QColor>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

class LazyList : public QWidget
{
    Q_OBJECT
public:
    enum class Flow { down, up, right };

    struct Source
    {
        std::function<int()> count;
        // The row's size along the list (its height, or its width for a sideways list).
        std::function<int(int index)> extent;
        // What widget the row needs: rows are reused within their kind. One kind when not given.
        std::function<int(int index)> kind;
        std::function<QWidget *(int kind)> make;
        // Shows row `index` in the widget, which may have shown another row before.
        std::function<void(QWidget *row, int index)> bind;
        // What the row shows: after a change a widget that showed the same key is moved, not bound again.
        // Without it every row in view is bound again after a change.
        std::function<QString(int index)> key;
        // Whether the row holds something that takes keyboard focus. Given, the list is a stop of the focus
        // chain and Tab walks its rows in the order they are read, built or not.
        std::function<bool(int index)> takesFocus;
    };

    LazyList(QScrollArea *area, Source source, Flow flow = Flow::down, QWidget *parent = nullptr);

    void setMargins(const QMargins &margins);
    void setSpacing(int spacing);
    // Paints the list's background in that colour: an opaque list lets a scroll move what is on screen
    // instead of painting it all again.
    void setFill(const QColor &color);
    // After any change of the rows or of their sizes.
    void refresh();

    int count() const { return int(m_starts.size()) - 1; }
    // Row widgets alive, the spare ones included (tests and benchmarks).
    int built() const;
    // The rows shown now, by position.
    QList<QWidget *> shown() const;
    // The widget of a row built now, or none.
    QWidget *rowAt(int index) const { return m_shown.value(index); }
    std::optional<int> indexOf(const QWidget *row) const;
    // Where row `index` lies in this widget.
    QRect rectOf(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    int _length() const;
    void _place(bool rebind);
    QWidget *_take(int kind);
    void _release(QWidget *row);
    QRect _view() const;
    QList<QPair<int, QWidget *>> _stops(bool next) const;
    bool _leave(bool next);

    QPointer<QScrollArea> m_area;
    Source m_source;
    Flow m_flow;
    QMargins m_margins;
    int m_spacing = 0;
    int m_cross = -1;
    QColor m_fill;
    QVector<int> m_starts{0};         // start of each row from the list's start, and the end after the last
    QHash<int, QWidget *> m_shown;    // row index -> its widget
    QHash<QWidget *, int> m_kinds;    // every widget -> its kind
    QHash<QWidget *, QString> m_keys; // shown widget -> what it shows
    QHash<int, QList<QWidget *>> m_free;
    bool m_placing = false;
};
