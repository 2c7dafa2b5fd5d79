/*
 * Finds the member's position and sends it to the service, turning device and request failures
 * into plain results. find() checks the location service and then the permission, current() picks
 * a position and rounds it, and save() sends it; sendIfGranted() chains these for syncIfAllowed()
 * and nearbyVisibleChanged(). g_synced limits syncIfAllowed() to one attempt a run. visible() is
 * checked before the chain starts and again in save(), because the member can hide while the chain
 * is waiting.
 */
#include "util/Location.h"

#include "location/LocationProvider.h"
#include "util/Api.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QLocale>
#include <cmath>

namespace NearbyLocation {

namespace {

bool g_synced = false;

QDateTime now() { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

LocationState fromPermission(LocationProvider::Permission p)
{
    switch (p) {
    case LocationProvider::Permission::always:
    case LocationProvider::Permission::whileInUse:
        return LocationState::granted;
    case LocationProvider::Permission::deniedForever:
        return LocationState::blocked;
    case LocationProvider::Permission::denied:
        break;
    }
    return LocationState::ask;
}

// With the location service off, the permission is neither read nor requested. A device call that
// throws reads as ask.
QCoro::Task<LocationState> find(bool request)
{
    LocationProvider &device = LocationProvider::instance();
    try {
        auto on = device.serviceEnabled();
        const bool enabled = co_await std::move(on);
        if (!enabled)
            co_return LocationState::off;
        auto perm = request ? device.requestPermission() : device.permission();
        const LocationProvider::Permission p = co_await std::move(perm);
        co_return fromPermission(p);
    } catch (...) {
    }
    co_return LocationState::ask;
}

QCoro::Task<std::optional<LocationProvider::Fix>> lastKnown()
{
    try {
        auto t = LocationProvider::instance().lastKnown();
        std::optional<LocationProvider::Fix> fix = co_await std::move(t);
        co_return fix;
    } catch (...) {
    }
    co_return std::nullopt;
}

bool fresh(const LocationProvider::Fix &fix)
{
    if (!fix.time.isValid())
        return false;
    // A fix 29 minutes old passes and one of exactly 30 does not; a time ahead of the clock gives
    // a negative age and passes.
    return fix.time.msecsTo(now()) < freshMs;
}

} // namespace

QCoro::Task<LocationState> state()
{
    auto t = find(false);
    const LocationState s = co_await std::move(t);
    co_return s;
}

QCoro::Task<LocationState> ask()
{
    auto t = find(true);
    const LocationState s = co_await std::move(t);
    co_return s;
}

// Tries three sources in order: a fresh last known position, a new fix within fixTimeoutMs, then
// the last known position whatever its age.
QCoro::Task<std::optional<Position>> current()
{
    std::optional<LocationProvider::Fix> fix;
    {
        auto t = lastKnown();
        std::optional<LocationProvider::Fix> last = co_await std::move(t);
        if (last && fresh(*last))
            fix = last;
    }
    if (!fix) {
        try {
            auto t = LocationProvider::instance().current(fixTimeoutMs);
            const LocationProvider::Fix now = co_await std::move(t);
            fix = now;
        } catch (...) {
        }
    }
    // Stands outside the catch block because co_await is not allowed in a handler.
    if (!fix) {
        auto t = lastKnown();
        std::optional<LocationProvider::Fix> last = co_await std::move(t);
        fix = last;
    }
    if (!fix)
        co_return std::nullopt;
    co_return rounded(fix->latitude, fix->longitude);
}

// Sends the values as given, without rounding, so callers must pass a position that came from
// rounded().
QCoro::Task<void> save(Position position)
{
    if (!visible())
        co_return;
    const QJsonObject body = Json::kv("latitude", position.latitude, "longitude", position.longitude);
    try {
        auto t = Api::put(QStringLiteral("/user/nearby/location"), body);
        co_await std::move(t);
    } catch (...) {
    }
}

namespace {

// Sends the position only when the permission is already there: the member is never asked here.
QCoro::Task<void> sendIfGranted()
{
    try {
        auto s = state();
        const LocationState st = co_await std::move(s);
        if (st != LocationState::granted)
            co_return;
        auto c = current();
        const std::optional<Position> p = co_await std::move(c);
        if (p) {
            auto t = save(*p);
            co_await std::move(t);
        }
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> syncIfAllowed()
{
    if (g_synced)
        co_return;
    // Set before the first co_await, so a second call made meanwhile returns at once. A hidden
    // member uses up the run's attempt too; becoming visible later goes through
    // nearbyVisibleChanged(), which ignores the flag.
    g_synced = true;
    if (!visible())
        co_return;
    auto t = sendIfGranted();
    co_await std::move(t);
}

QCoro::Task<void> nearbyVisibleChanged(bool value)
{
    // The new value and the user record must both say visible.
    if (!value || !visible())
        co_return;
    auto t = sendIfGranted();
    co_await std::move(t);
}

QCoro::Task<void> openLocationSettings()
{
    try {
        auto t = LocationProvider::instance().openLocationSettings();
        co_await std::move(t);
    } catch (...) {
    }
}

QCoro::Task<void> openAppSettings()
{
    try {
        auto t = LocationProvider::instance().openAppSettings();
        co_await std::move(t);
    } catch (...) {
    }
}

std::optional<Position> rounded(double latitude, double longitude)
{
    // A device that reports no coordinate (NaN, infinities, out of range) gives no position at all.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return std::nullopt;
    // -23.5505 scales to about -2355.05, rounds to -2355 and gives -23.55; -0.004 rounds to -0.0,
    // which adding 0.0 turns into 0.0.
    const auto two = [](double v) { return std::round(v * 100) / 100 + 0.0; }; // + 0.0: no "-0"
    return Position{two(latitude), two(longitude)};
}

QString decimalText(double value)
{
    QString s = QString::number(value + 0.0, 'g', QLocale::FloatingPointShortest);
    // 12 becomes "12.0", while -46.63 stays as it is. Text with an exponent gets no suffix, nor do
    // "nan" and "inf", which the n catches.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')))
        s += QStringLiteral(".0");
    return s;
}

QJsonObject query(int page, const std::optional<Position> &position)
{
    QJsonObject q{{QStringLiteral("page"), QString::number(page)}};
    if (position) {
        q.insert(QStringLiteral("latitude"), decimalText(position->latitude));
        q.insert(QStringLiteral("longitude"), decimalText(position->longitude));
    }
    return q;
}

bool visible()
{
    const std::optional<QJsonObject> &user = Session::instance().user;
    // Only a JSON false hides the member: no user record, a missing key or a null all count as
    // visible.
    return !(user && user->value(QStringLiteral("nearbyVisible")) == QJsonValue(false));
}

bool synced() { return g_synced; }

void setProvider(LocationProvider *provider) { LocationProvider::setInstance(provider); }

void resetForTests() { g_synced = false; }

} // namespace NearbyLocation
