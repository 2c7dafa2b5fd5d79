#pragma once
// The member's position for the nearby lists: the state of the device location, the permission, a position
// rounded to two decimals (nothing finer ever leaves the device), and sending it to the service.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class LocationProvider;

enum class LocationState { off, granted, blocked, ask };

struct Position
{
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Position &o) const { return latitude == o.latitude && longitude == o.longitude; }
};

namespace NearbyLocation {

// A last known position younger than this is used without asking for a new one.
constexpr qint64 freshMs = 30 * 60 * 1000;
constexpr int fixTimeoutMs = 15000;

// Never asks the member; every failure reads as ask.
QCoro::Task<LocationState> state();
// The same, requesting the permission where it can be requested.
QCoro::Task<LocationState> ask();
// A rounded position, or none (no failure reaches the caller).
QCoro::Task<std::optional<Position>> current();
// PUT "/user/nearby/location" unless the member hid themselves; failures are ignored.
QCoro::Task<void> save(Position position);
// Once per run of the program, without asking: sends the position when the permission is already there.
QCoro::Task<void> syncIfAllowed();
// After the profile's visibility switch was saved and the user record refreshed.
QCoro::Task<void> nearbyVisibleChanged(bool value);
// Best effort; they return once the settings were asked to open.
QCoro::Task<void> openLocationSettings();
QCoro::Task<void> openAppSettings();

// Times 100, halves away from zero, divided by 100; none for a value that is no coordinate.
std::optional<Position> rounded(double latitude, double longitude);
// The shortest text that reads back as the same number, a whole number with ".0".
QString decimalText(double value);
// The query of GET "/user/nearby": "page" and, with a position, "latitude" and "longitude".
QJsonObject query(int page, const std::optional<Position> &position);
// Whether the member's user record lets the position be sent ("nearbyVisible" not false).
bool visible();

bool synced();
// Tests: a fake device and clock (nullptr / empty restore the real ones), and a new run.
void setProvider(LocationProvider *provider);
inline std::function<QDateTime()> clock;
void resetForTests();

} // namespace NearbyLocation
