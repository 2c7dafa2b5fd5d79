#pragma once
// A long list that keeps widgets only for what is on screen: items are known by key, each measured once when it
// first comes near the screen (its height guessed until then, and kept by key until the owner says the widths
// changed), and a change of the items or a measure keeps what the member looks at in place. A conversation of
// thousands of messages or a list paged far back then costs, per change, the few items in view and not the
// whole list or page.
#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <functional>

class InboxList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // top: a list read from its start. bottom: a conversation, standing on its end (short content sits at the
    // bottom; at the end it stays at the end as items come).
    enum class Anchor { top, bottom };
    explicit InboxList(Anchor anchor, QWidget *parent = nullptr);

    // Builds the widget of item i (a child of the viewport, as wide as it).
    std::function<QWidget *(int index)> make;
    // The height of item i at the viewport's width.
    std::function<int(int index, int width)> measure;

    // The items now, by key: a key names one look of one item (a changed item comes with a new key). ids name
    // the items themselves (what stays in place across a change); the keys when none are given.
    void setKeys(QStringList keys, QStringList ids = {});
    const QStringList &keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }
    // Heights depend on a width that changed: every item is measured again.
    void remeasure();
    // Shown in the viewport while there are no items (the list's empty state); owned by the list.
    void setPlaceholder(QWidget *placeholder);
    QWidget *placeholder() const { return m_placeholder; }

    void scrollToEnd();
    // Distance from the end of the scroll range, in pixels.
    int fromEnd() const;
    // The widget of item i when it is built (on screen or near it), else none.
    QWidget *widgetAt(int index) const;
    // The built widgets, in order.
    QList<QWidget *> builtWidgets() const;
    int contentHeight() const { return m_total; }
    int itemTop(int index) const { return m_tops.value(index); }

    static constexpr int kPad = 8;
    static constexpr int kOverscan = 400;
    static constexpr int kGuessPx = 72; // an item's height before any is measured

signals:
    // After every move of the scroll position (by the member or by a change of the items).
    void scrolled(int value, int maximum);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Where the member is: the scroll position, whether at the end, and the item at the top of the screen with
    // how far into it.
    struct View
    {
        int value = 0;
        bool atEnd = false;
        QString id;
        int delta = 0;
    };
    View _view() const;
    void _tops();
    void _settle(const View &view);
    QPair<int, int> _range() const; // the items on screen or near it: [first, last)
    QList<QPair<int, QString>> _widgetKeys() const;
    void _layout();
    void _place();
    int _offset() const; // where the items start inside the content (short bottom lists sit low)

    Anchor m_anchor;
    QStringList m_keys, m_ids;
    QVector<int> m_heights, m_tops;
    QVector<bool> m_exact; // measured, not guessed
    QHash<QString, int> m_heightOf;
    QHash<QString, QPointer<QWidget>> m_built;
    QPointer<QWidget> m_placeholder;
    int m_total = 0;
    bool m_placing = false;
};
