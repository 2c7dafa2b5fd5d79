#pragma once
// "Contas bloqueadas": the members the signed-in member blocked, a local search and an unblock button on each.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <optional>

class EmptyState;
class Field;
class IconButton;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class TextController;

class BlockedAccounts : public UiView
{
    Q_OBJECT
public:
    explicit BlockedAccounts(QWidget *parent = nullptr);

    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    const std::optional<QString> &error() const { return m_error; }
    Field *field() const { return m_field; }
    bool clearShown() const;
    // The rows the search lets through, in order.
    QList<QJsonObject> shownRows() const;
    // The muted text in place of the list; empty while rows show.
    QString emptyText() const;
    QScrollArea *scroll() const { return m_scroll; }
    void setSearch(const QString &text);

    // Trimmed, lower case, one leading "@" gone; empty lets every row through.
    static bool matches(const QJsonObject &row, const QString &search);

    QCoro::Task<void> load();
    QCoro::Task<void> unblock(QJsonObject row);

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override { _settle(); }

private:
    void _settle();
    void _rowsReset();

    std::optional<QList<QJsonObject>> m_rows;
    std::optional<QString> m_error;
    int m_loads = 0;
    TextController *m_controller;
    Field *m_field;
    IconButton *m_clear;
    SafeText *m_title;
    QWidget *m_spinner;
    QScrollArea *m_scroll;
    QWidget *m_fieldBox;
    SafeText *m_empty;
    EmptyState *m_errorState = nullptr;
    QVBoxLayout *m_col;
    QVBoxLayout *m_rowsBox;
    QList<QWidget *> m_rowViews;
};
