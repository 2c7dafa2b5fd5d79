#pragma once
// The device's location as the application asks for it: whether the location service is on, the permission
// (read and requested), the last known position with its time, the current position within a time limit, and
// the settings pages. One provider serves the whole program; tests put a fake in its place.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <optional>

class QGeoPositionInfoSource;

class LocationProvider
{
public:
    enum class Permission { denied, deniedForever, whileInUse, always };
    struct Fix
    {
        double latitude = 0;
        double longitude = 0;
        QDateTime time;
    };

    virtual ~LocationProvider() = default;

    // Each call may throw; callers decide what a failure means.
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<Permission> permission() = 0;
    virtual QCoro::Task<Permission> requestPermission() = 0;
    virtual QCoro::Task<std::optional<Fix>> lastKnown() = 0;
    // A new position at low accuracy; throws when none came within timeoutMs.
    virtual QCoro::Task<Fix> current(int timeoutMs) = 0;
    virtual QCoro::Task<void> openLocationSettings() = 0;
    virtual QCoro::Task<void> openAppSettings() = 0;

    // The program's provider: the Qt Positioning one unless a test set another.
    static LocationProvider &instance();
    // Not owned; nullptr goes back to the Qt Positioning one.
    static void setInstance(LocationProvider *provider);
};

// Qt Positioning: the platform's default position source, or, when an NMEA log is named (the environment
// variable ZOMLY_NMEA_FILE for the program), that log replayed as the device's receiver. There is no
// permission prompt on this desktop: the permission counts as given until an update is refused for access.
class QtLocationProvider : public LocationProvider
{
public:
    explicit QtLocationProvider(QString nmeaFile = qEnvironmentVariable("ZOMLY_NMEA_FILE"));
    ~QtLocationProvider() override;

    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<Permission> permission() override;
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<std::optional<Fix>> lastKnown() override;
    QCoro::Task<Fix> current(int timeoutMs) override;
    QCoro::Task<void> openLocationSettings() override;
    QCoro::Task<void> openAppSettings() override;

private:
    QGeoPositionInfoSource *_source();
    // One update: the fix, or the source's error code (-1 for a time-out of our own).
    struct Update;
    QCoro::Task<Update> _update(int timeoutMs);

    QString m_nmea;
    bool m_made = false;
    bool m_refused = false;
    // Parent of the source and its file; a child of the application, so both go before it does.
    QPointer<QObject> m_owner;
    QPointer<QGeoPositionInfoSource> m_source;
};
