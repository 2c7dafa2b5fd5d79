#pragma once
// The home page of both panels: what runs now, the viewer's money, the period's rankings, the daily series and
// the movement; refreshed silently every 30 seconds while it exists, and once more when a live opened here closes.
#include "activity/dashboard/Period.h"

#include <QJsonObject>
#include <QPointer>

class QTimer;

class Overview : public PeriodPage
{
    Q_OBJECT
public:
    // No agency id: the platform's overview.
    explicit Overview(const QString &agencyId = {}, QWidget *parent = nullptr);

    static inline int interval = 30000;

    bool platform() const { return m_agencyId.isEmpty(); }
    // Administrators enter lives from the platform overview invisibly.
    bool invisible() const;

    // The periodic tick: a refresh unless a load or refresh still waits.
    void tick();
    // Reloads the current period without any notice; errors leave the figures.
    QCoro::Task<void> refresh();
    void go(const QString &key);
    QCoro::Task<void> openLive(QString liveId);
    void openProfile(const QJsonObject &user);
    void openAgency(const QJsonObject &agency);
    QTimer *timer() const { return m_timer; }

    static QString hours(qint64 seconds);
    struct TileFit
    {
        int perRow;
        double width;
    };
    static TileFit tiles(double width);
    static int columns(int width);

protected:
    QString path() const override;
    QList<QWidget *> content() override;

private:
    QString m_agencyId;
    QTimer *m_timer;
};
