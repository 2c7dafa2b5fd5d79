#pragma once
// The administrators' list of agencies: filtered by review status, searched by name or CNPJ, approved ones
// switched on and off; a card opens the agency's page.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <optional>

class Chip;
class Field;
class Switch;
class TextController;
class ToolSpinner;
class QVBoxLayout;

class AdminAgencies : public UiView
{
    Q_OBJECT
public:
    explicit AdminAgencies(QWidget *parent = nullptr);

    // The filters in order: "PENDING", "APPROVED", "REJECTED", "" (all).
    static const QStringList &filters();

    QCoro::Task<void> load();
    void filter(const QString &key);
    QCoro::Task<void> toggle(QJsonObject agency);

    QString statusFilter() const { return m_filter; }
    bool loading() const { return m_loading; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    TextController *search() const { return m_search; }
    QList<Chip *> chips() const { return m_chips; }
    // The cards now listed, in the reply's order.
    QList<QWidget *> cards() const { return m_cards; }
    // The switch of an approved agency's card; none for other statuses.
    static Switch *switchOf(QWidget *card);
    // The empty-list message, when one shows.
    QWidget *emptyState() const { return m_empty; }
    // Opens the card's agency page and reloads when it closes.
    QCoro::Task<void> open(QString id);

signals:
    void loaded();

protected:
    void _rebuild() override;

private:
    void _show();
    void _chipLabels();
    QWidget *_card(const QJsonObject &agency);
    QString m_filter;
    bool m_loading = true;
    int m_loads = 0;
    QList<QJsonObject> m_rows;
    TextController *m_search;
    QList<Chip *> m_chips;
    QList<QWidget *> m_cards;
    QWidget *m_empty = nullptr;
    ToolSpinner *m_spinner = nullptr;
    QVBoxLayout *m_list = nullptr;
};
