#pragma once
// The administrators' list of agencies: filtered by review status, searched by name or CNPJ, approved ones
// switched on and off; a card opens the agency's page.
#include "activity/admin/StaffParts.h"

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

class AdminAgencies : public StaffList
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
    const QList<QJsonObject> &rows() const { return m_rows; }
    TextController *search() const { return m_search; }
    QList<Chip *> chips() const { return m_chips; }
    // The switch of an approved agency's card; none for other statuses.
    static Switch *switchOf(QWidget *card);
    // Opens the card's agency page and reloads when it closes.
    QCoro::Task<void> open(QString id);

protected:
    void _rebuild() override;

private:
    void _chipLabels();
    QWidget *_card(const QJsonObject &agency);
    QString m_filter;
    QList<QJsonObject> m_rows;
    TextController *m_search;
    QList<Chip *> m_chips;
};
