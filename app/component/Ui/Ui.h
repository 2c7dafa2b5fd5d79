#pragma once
// The base of every view of the client and the helpers the shared controls use.
#include "util/AppTheme.h"
#include "util/ZomlyTheme.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPainter;
class QAbstractScrollArea;

// A widget that re-applies its state (texts, colours) to its children in _rebuild(). The root sends the
// rebuild event to every widget on a change of language or theme, so nothing needs reopening.
class UiView : public QWidget
{
    Q_OBJECT
public:
    explicit UiView(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    virtual void _rebuild() {}
    bool event(QEvent *e) override;
};

// An observable flag shared by the whole application.
class Flag : public QObject
{
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void set(bool v)
    {
        if (v == m_value)
            return;
        m_value = v;
        emit changed(v);
    }
signals:
    void changed(bool value);

private:
    bool m_value = false;
};

class Ui
{
public:
    // Initials of a name: first grapheme of the first two words that start with a letter or number,
    // in capitals; "?" when nothing is left.
    static QString initialsOf(const QString &name);

    // True when the administration panel has no unsaved edits or the member confirms leaving them.
    static QCoro::Task<bool> leaveDirty(QWidget *context);
    static Flag &panelDirty();

    // The event that asks a view to re-apply its state.
    static QEvent::Type rebuildEvent();
    // Sends the rebuild event to root and every widget under it, parents first, and repaints them.
    static void rebuildAll(QWidget *root);

    // A widget still shown: it exists and no navigator has closed its screen. Checked after every await.
    static bool mounted(const QWidget *w);
    static void markClosed(QWidget *w);

    // A thin, rounded scroll bar that suits both themes in place of the desktop's own (which ignores our palette).
    static void styleScroll(QAbstractScrollArea *area);

    // Painting helpers.
    static void paintIcon(QPainter &p, const QRectF &box, Icon icon, const QColor &color, double size);
    static void paintShadow(QPainter &p, const QRectF &rect, double radius, const QColor &color, QPointF offset,
                            double blur);
    static void paintSpinner(QPainter &p, const QRectF &box, const QColor &color, double stroke, double phase);
    // The ring of a control that has the keyboard focus (reached by Tab), inside its box.
    static void paintFocusRing(QPainter &p, const QWidget *w, const QRectF &box, double radius, QColor color = {});
    // Elided single line of text in a box.
    static void paintText(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
};

// Applies a text style to a label-like widget's font and text colour.
void applyStyle(QWidget *w, const TextStyle &style, const QColor &fallback);
