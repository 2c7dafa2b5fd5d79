#pragma once
// Staff work through the members' reports: open the profile or the video, resolve, dismiss, or block the account.
#include "activity/admin/StaffParts.h"

#include <QJsonObject>

class StaffChips;

class AdminReports : public StaffList
{
    Q_OBJECT
public:
    explicit AdminReports(QWidget *parent = nullptr);

    static QList<QPair<QString, QString>> labels();
    // The reason's label from the one reason table; a code it lacks as it came.
    static QString reasonLabel(const QJsonValue &reason);

    QCoro::Task<void> load();
    void show(const QString &status);
    QCoro::Task<void> finish(QJsonObject report, QString status);
    QCoro::Task<void> block(QJsonObject report);
    QString status() const { return m_status; }
    const QList<QJsonObject> &reports() const { return m_reports; }
    StaffChips *chips() const { return m_chips; }

private:
    QWidget *_card(const QJsonObject &r);
    QString m_status = QStringLiteral("OPEN");
    QList<QJsonObject> m_reports;
    StaffChips *m_chips;
};
