#pragma once
// What the staff pages share: a titled list that numbers its loads, a row of status chips, a drop-down, and the
// dialog with a title, fields and two answers.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QVariant>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class Chip;
class ToolSpinner;
class QVBoxLayout;
class QPushButton;

// A page titled as its entry: a head (search, chips), a spinner while loading and the cards below. Each load takes a
// number; a reply of an older load is dropped (a chip tapped again while one runs).
class StaffList : public UiView
{
    Q_OBJECT
public:
    StaffList(const QString &title, QWidget *parent = nullptr);
    bool loading() const { return m_loading; }
    QList<QWidget *> cards() const { return m_cards; }
    QWidget *card(const QString &name) const;
    QWidget *emptyState() const { return m_empty; }

signals:
    void loaded();

protected:
    QVBoxLayout *head() const { return m_head; }
    // Starts a load: the spinner shows; returns its number.
    int startLoad();
    // Whether the load of that number is still the newest (and the page still shown).
    bool latest(int load) const;
    // Ends a load with its cards (none: the empty message of that icon and title).
    void showCards(const QList<QWidget *> &cards, Icon emptyIcon, const QString &emptyTitle);

private:
    QVBoxLayout *m_head;
    QVBoxLayout *m_list;
    ToolSpinner *m_spinner;
    QList<QWidget *> m_cards;
    QWidget *m_empty = nullptr;
    int m_loads = 0;
    bool m_loading = true;
};

// Status chips: a tap picks its key, also the one already picked (the pages reload then).
class StaffChips : public QWidget
{
    Q_OBJECT
public:
    StaffChips(const QList<QPair<QString, QString>> &keyLabels, const QString &selected,
               std::function<void(const QString &)> onPick, QWidget *parent = nullptr);
    void select(const QString &key);
    QString selected() const { return m_selected; }
    QList<Chip *> chips() const { return m_chips; }

private:
    QList<QPair<QString, QString>> m_items;
    QList<Chip *> m_chips;
    QString m_selected;
};

// A button showing the picked choice; a tap opens the themed list of choices.
class DropDown : public UiView
{
    Q_OBJECT
public:
    DropDown(const QString &label, QList<QPair<QVariant, QString>> choices, QVariant value, QWidget *parent = nullptr);
    QVariant value() const { return m_value; }
    void setValue(const QVariant &v);
    QString shown() const;
    std::function<void(const QVariant &)> onPick;
    void pick(const QVariant &v);
    QSize sizeHint() const override { return {240, 56}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override { update(); }

private:
    void _open();
    QString m_label;
    QList<QPair<QVariant, QString>> m_choices;
    QVariant m_value;
};

namespace StaffDialog {
// A modal dialog: the title in the display style, the content, "Cancelar" and the confirming button (red when
// danger). True only for the confirming button. The content belongs to the dialog.
QCoro::Task<bool> ask(QWidget *context, QString title, QWidget *content, QString okLabel, bool danger = false,
                      QString objectName = {});
} // namespace StaffDialog

// A muted or coloured line of text through SafeText, wrapping.
QWidget *staffLine(const QString &text, const TextStyle &style, const QString &name = {});
// A short label on one line (a status, a level) that never wraps.
QWidget *staffTag(const QString &text, const TextStyle &style, const QString &name = {});
// Record ids as path text: text as is, numbers as their integer digits.
QString staffId(const QJsonValue &id);
