#pragma once
// Staff settle the withdrawal requests: authorise the Pix, mark one paid outside, or refuse it.
#include "activity/admin/StaffParts.h"

#include <QJsonObject>
#include <QSet>

class StaffChips;

class AdminWithdrawals : public StaffList
{
    Q_OBJECT
public:
    explicit AdminWithdrawals(QWidget *parent = nullptr);

    // The statuses in chip order with their labels.
    static QList<QPair<QString, QString>> labels();
    // "Streamer", "Agência", "Plataforma"; empty for another owner type.
    static QString ownerLabel(const QJsonValue &ownerType);
    // The notice after an authorisation, by the reply's status.
    static QString authorizedNotice(const QJsonValue &reply);

    QCoro::Task<void> load();
    void show(const QString &status);
    QCoro::Task<void> authorize(QJsonObject withdrawal);
    QCoro::Task<void> finish(QJsonObject withdrawal, QString status);
    QString status() const { return m_status; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    StaffChips *chips() const { return m_chips; }

private:
    QWidget *_card(const QJsonObject &w);
    void _busy(const QString &id, bool busy);
    QString m_status = QStringLiteral("PENDING");
    QList<QJsonObject> m_rows;
    QSet<QString> m_busy;
    StaffChips *m_chips;
};
