// The member's position: rounding and its text, the state of the device location, the age of the last known
// position, the once-per-run sync and the visibility switch against the stand-in, and the Qt Positioning
// provider over NMEA logs (good, junk, missing).
#include "location/LocationProvider.h"
#include "util/Api.h"
#include "util/Location.h"
#include "util/Session.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

#include "FakeLocation.h"

using test::FakeLocation;
using Permission = LocationProvider::Permission;

// Walks a table through rounded(), decimalText() and query(). One bad coordinate is enough to
// reject the pair: NaN, infinity, a finite 1e300 and 91, just past the pole, must give nullopt
// instead of a clamped value.
TEST(NearbyPosition, RoundsToTwoDecimalsAndWritesTheShortestText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double lat, lon;
        bool some;
        const char *latText, *lonText;
    } cases[] = {
        {-7.126, 12, true, "-7.13", "12.0"},
        {-7.124, -34.8449, true, "-7.12", "-34.84"},
        {0.125, -0.004, true, "0.13", "0.0"}, // halves away from zero; no "-0"
        {0.1 + 0.2, 179.999, true, "0.3", "180.0"},
        {nan, 10, false, "", ""},
        {1e300, 10, false, "", ""},
        {10, std::numeric_limits<double>::infinity(), false, "", ""},
        {91, 0, false, "", ""},
    };
    // 0.125 has an exact binary form, so it is a true tie and must go up to 0.13, while 0.1 + 0.2
    // is slightly more than 0.3 and must still print as "0.3".
    for (const auto &c : cases) {
        const std::optional<Position> p = NearbyLocation::rounded(c.lat, c.lon);
        ASSERT_EQ(p.has_value(), c.some) << c.lat << " " << c.lon;
        if (!p)
            continue;
        EXPECT_EQ(NearbyLocation::decimalText(p->latitude), c.latText);
        EXPECT_EQ(NearbyLocation::decimalText(p->longitude), c.lonText);
    }
    // Query values are strings, the page number included, and 12 keeps its decimal as "12.0".
    // Without a position both coordinates are left out rather than sent empty.
    EXPECT_EQ(NearbyLocation::query(1, Position{-7.13, 12}),
              (QJsonObject{{"page", "1"}, {"latitude", "-7.13"}, {"longitude", "12.0"}}));
    EXPECT_EQ(NearbyLocation::query(3, std::nullopt), (QJsonObject{{"page", "3"}}));
}

// Each row sets up a device and compares state() with the expected value; a throw from either
// device query must read as ask, not escape. The second half drives ask(), which may prompt.
TEST(NearbyPosition, StateReadsTheDeviceAndNeverFailsOnlyAskPrompts)
{
    const struct
    {
        bool enabled, enabledThrows;
        Permission permission;
        bool permissionThrows;
        LocationState expected;
    } cases[] = {
        {false, false, Permission::always, false, LocationState::off}, // off wins over a given permission
        {true, false, Permission::always, false, LocationState::granted},
        {true, false, Permission::whileInUse, false, LocationState::granted},
        {true, false, Permission::deniedForever, false, LocationState::blocked},
        {true, false, Permission::denied, false, LocationState::ask},
        {true, true, Permission::always, false, LocationState::ask},
        {true, false, Permission::always, true, LocationState::ask},
    };
    for (const auto &c : cases) {
        FakeLocation device;
        device.enabled = c.enabled;
        device.enabledThrows = c.enabledThrows;
        device.perm = c.permission;
        device.permissionThrows = c.permissionThrows;
        // Were state() to request the permission, this answer would turn the denied row into
        // granted, so the mistake would show in the result as well as in the prompt counter.
        device.requested = Permission::always;
        EXPECT_EQ(test::await(NearbyLocation::state()), c.expected) << int(c.permission);
        EXPECT_EQ(device.prompts, 0);
    }
    // Asking uses the request and its answer: once denied it can be asked again, refused for good it cannot.
    FakeLocation device;
    device.perm = Permission::denied;
    device.requested = Permission::denied;
    EXPECT_EQ(test::await(NearbyLocation::ask()), LocationState::ask);
    device.requested = Permission::deniedForever;
    EXPECT_EQ(test::await(NearbyLocation::ask()), LocationState::blocked);
    device.requested = Permission::whileInUse;
    EXPECT_EQ(test::await(NearbyLocation::ask()), LocationState::granted);
    EXPECT_EQ(device.prompts, 3);
    device.enabled = false;
    EXPECT_EQ(test::await(NearbyLocation::ask()), LocationState::off);
    EXPECT_EQ(device.prompts, 3); // the service is off: nothing to ask
}

// Runs current() against a fixed clock. A last known position younger than 30 minutes is returned
// without a new fix; otherwise one fix is requested, and if that fails an old last known position
// is better than none.
TEST(NearbyPosition, LastKnownUnderThirtyMinutesIsUsedElseANewFixElseAnyLastKnown)
{
    const QDateTime now = QDateTime::fromString("2026-12-17T12:00:00Z", Qt::ISODate);
    NearbyLocation::clock = [now] { return now; };
    // Gives the moment that long before now: at(29, 59) is 1799 seconds back, 11:30:01Z and still
    // fresh, while at(30, 0) is 1800 seconds back and already too old.
    const auto at = [&](int minutes, int seconds) { return now.addSecs(-(minutes * 60 + seconds)); };
    const struct
    {
        const char *name;
        // nullopt means the device has no last known position; an invalid QDateTime() means it has
        // one whose age cannot be told, which must count as too old.
        std::optional<QDateTime> lastTime;
        bool fixFails, lastThrows;
        std::optional<Position> expected;
        int fixes;
    } cases[] = {
        {"29:59 old", at(29, 59), false, false, Position{-7.13, -34.85}, 0},
        {"30:00 old", at(30, 0), false, false, Position{-8.06, -34.88}, 1},
        {"30:00 old, the fix fails", at(30, 0), true, false, Position{-7.13, -34.85}, 1},
        {"no last known, the fix fails", std::nullopt, true, false, std::nullopt, 1},
        {"the last known fails", at(1, 0), false, true, Position{-8.06, -34.88}, 1},
        {"a last known without time", QDateTime(), false, false, Position{-8.06, -34.88}, 1},
    };
    for (const auto &c : cases) {
        FakeLocation device;
        // The two sources can be told apart by the result: the last known position rounds to
        // -7.13, -34.85 and the new fix to -8.06, -34.88.
        if (c.lastTime)
            device.last = LocationProvider::Fix{-7.1261, -34.8549, *c.lastTime};
        device.lastThrows = c.lastThrows;
        device.fix = c.fixFails ? std::nullopt : std::optional(LocationProvider::Fix{-8.0631, -34.8811, now});
        EXPECT_EQ(test::await(NearbyLocation::current()), c.expected) << c.name;
        EXPECT_EQ(device.fixes, c.fixes) << c.name;
        if (c.fixes) {
            EXPECT_EQ(device.fixTimeoutMs, 15000) << c.name;
        }
    }
    NearbyLocation::clock = nullptr;
}

namespace {

// Signs in a member for one scope: the constructor sets the token and the user record and resets
// the once-per-run sync flag, and the destructor clears them again, since they are global and
// would carry over into the next block.
struct LocationMember
{
    StandIn *si = test::freshService();
    LocationMember(bool visible = true)
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"username", "ana"}, {"nearbyVisible", visible}};
        NearbyLocation::resetForTests();
        if (si)
            si->clearLog();
    }
    ~LocationMember()
    {
        Api::securityToken.reset();
        Session::instance().user.reset();
        NearbyLocation::resetForTests();
    }
    QJsonArray puts() const { return si->log("/user/nearby/location"); }
};

} // namespace

TEST(NearbyPosition, SyncRunsOncePerRunAndSendsOnlyTheRoundedPosition)
{
    {
        // The first call found no permission: the second sends nothing either, and nobody was asked.
        LocationMember m;
        ASSERT_TRUE(m.si);
        FakeLocation device;
        device.perm = Permission::denied;
        test::await(NearbyLocation::syncIfAllowed());
        // The flag records the attempt, not a success: the run's one sync is used up although
        // nothing was sent, so the permission given next comes too late.
        EXPECT_TRUE(NearbyLocation::synced());
        device.perm = Permission::always;
        test::await(NearbyLocation::syncIfAllowed());
        EXPECT_EQ(m.puts().size(), 0);
        EXPECT_EQ(device.prompts, 0);
        EXPECT_EQ(device.fixes, 0);
    }
    {
        LocationMember m;
        FakeLocation device;
        device.fix = LocationProvider::Fix{-7.1261, -34.8449, QDateTime::currentDateTimeUtc()};
        test::await(NearbyLocation::syncIfAllowed());
        test::await(NearbyLocation::syncIfAllowed());
        const QJsonArray puts = m.puts();
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts[0]["method"].toString(), "PUT");
        // The body carries numbers, unlike the query, where the same coordinates are text.
        // Comparing the string also fixes the key order, which QJsonObject keeps sorted.
        EXPECT_EQ(puts[0]["body"].toString(), R"({"latitude":-7.13,"longitude":-34.84})");
        const QJsonObject stored = m.si->control("GET", "discover/positions").toObject().value("1").toObject();
        EXPECT_EQ(stored, (QJsonObject{{"latitude", -7.13}, {"longitude", -34.84}}));
    }
    {
        // Hidden from nearby lists: no position leaves, not even a fix is asked.
        LocationMember m(false);
        FakeLocation device;
        test::await(NearbyLocation::syncIfAllowed());
        EXPECT_EQ(m.puts().size(), 0);
        EXPECT_EQ(device.fixes + device.lastReads, 0);
    }
    {
        // A failed PUT is silent.
        LocationMember m;
        FakeLocation device;
        m.si->scriptJson("PUT", "/user/nearby/location", 500, QJsonObject{{"$error", QJsonObject{{"msg", "x"}}}});
        // test::await passes exceptions on, so a throw here would fail the test. The single log
        // entry shows that the failed PUT is not repeated.
        test::await(NearbyLocation::syncIfAllowed());
        EXPECT_EQ(m.puts().size(), 1);
    }
}

// A PUT needs three things together: the switch turned on, a session record that says visible, and
// the permission. Each of the last three rows takes one of them away.
TEST(NearbyPosition, VisibilitySwitchSendsOnlyWhenTurnedOnWithThePermission)
{
    const struct
    {
        bool value, recordVisible;
        Permission permission;
        int puts;
    } cases[] = {
        {true, true, Permission::always, 1},
        {true, true, Permission::denied, 0}, // ask: nothing sent, no prompt
        {true, false, Permission::always, 0}, // the record says hidden after all
        {false, true, Permission::always, 0},
    };
    for (const auto &c : cases) {
        LocationMember m(c.recordVisible);
        ASSERT_TRUE(m.si);
        FakeLocation device;
        device.perm = c.permission;
        test::await(NearbyLocation::nearbyVisibleChanged(c.value));
        EXPECT_EQ(m.puts().size(), c.puts) << c.value << int(c.permission);
        EXPECT_EQ(device.prompts, 0);
        EXPECT_FALSE(NearbyLocation::synced()); // the switch is not the start-up sync
    }
}

namespace {

// Wraps a body as an NMEA sentence: the checksum is the XOR of the characters between $ and *,
// written as two hex digits, so a sum of 10 becomes 0A. toUpper() covers the body too, after the
// sum was taken, so lower-case letters in a body could break its checksum.
QString nmeaSentence(const QString &body)
{
    char sum = 0;
    for (QChar c : body)
        sum = char(sum ^ c.toLatin1());
    return QStringLiteral("$%1*%2\r\n").arg(body).arg(quint8(sum), 2, 16, QLatin1Char('0')).toUpper();
}

// Writes the bytes into the temporary directory and returns the path. The file is closed when f
// goes out of scope, so the data is written out before a provider opens it.
QString writeNmea(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(QtLocation, ReplaysAnNmeaLogAndSurvivesJunkAndAMissingFile)
{
    QTemporaryDir dir;
    QByteArray good;
    for (int s = 0; s < 5; ++s) {
        const QString t = QStringLiteral("1200%1.00").arg(s, 2, 10, QLatin1Char('0'));
        // 0707.5660 S is 7 degrees and 7.5660 minutes, 7 + 7.5660 / 60 = 7.1261 south; 03450.6940
        // W is 34 + 50.6940 / 60 = 34.8449 west. GGA carries only the time of day; the date,
        // 171226, comes from the RMC sentence after it.
        good += nmeaSentence("GPGGA," + t + ",0707.5660,S,03450.6940,W,1,08,0.9,10.0,M,0.0,M,,").toLatin1();
        good += nmeaSentence("GPRMC," + t + ",A,0707.5660,S,03450.6940,W,0.0,0.0,171226,,,A").toLatin1();
    }
    {
        QtLocationProvider qt(writeNmea(dir, "good.nmea", good));
        EXPECT_TRUE(test::await(qt.serviceEnabled()));
        EXPECT_EQ(test::await(qt.permission()), Permission::whileInUse);
        const LocationProvider::Fix fix = test::await(qt.current(3000));
        EXPECT_NEAR(fix.latitude, -7.1261, 1e-4);
        EXPECT_NEAR(fix.longitude, -34.8449, 1e-4);
        EXPECT_EQ(fix.time.date(), QDate(2026, 12, 17));
        const std::optional<LocationProvider::Fix> last = test::await(qt.lastKnown());
        ASSERT_TRUE(last);
        EXPECT_NEAR(last->latitude, -7.1261, 1e-4);
    }
    // The last sentence has a right checksum but a latitude of 99 degrees, so it gets past the
    // checksum and must be refused for its range. The space after \xff ends the hex escape.
    const QByteArray junk = "$GPRMC,garbage*00\r\n\x01\x02\xff not nmea at all\n$GPGGA,,,,,,,,,*99\r\n"
                            + nmeaSentence("GPRMC,120000.00,A,9999.0000,S,99999.0000,W,0.0,0.0,171226,,,A").toLatin1();
    {
        QtLocationProvider qt(writeNmea(dir, "junk.nmea", junk));
        EXPECT_THROW(test::await(qt.current(500)), std::exception);
        EXPECT_FALSE(test::await(qt.lastKnown()).has_value());
    }
    {
        // Nothing is written at this path, and a missing log must read as the location service
        // being off.
        QtLocationProvider qt(dir.filePath("missing.nmea"));
        EXPECT_FALSE(test::await(qt.serviceEnabled()));
        EXPECT_THROW(test::await(qt.current(500)), std::exception);
        EXPECT_FALSE(test::await(qt.lastKnown()).has_value());
    }
    // The whole chain over junk: no position, nothing thrown.
    QtLocationProvider qt(writeNmea(dir, "junk2.nmea", junk));
    // The provider is set as a raw pointer to a local, so it must be taken out again before qt is
    // destroyed at the end of the test.
    NearbyLocation::setProvider(&qt);
    NearbyLocation::clock = [] { return QDateTime::currentDateTimeUtc(); };
    EXPECT_EQ(test::await(NearbyLocation::state()), LocationState::granted);
    NearbyLocation::setProvider(nullptr);
    NearbyLocation::clock = nullptr;
}

TEST(QtLocation, TheDemoLogServesTwoCallersAtOnce)
{
    QtLocationProvider qt(QStringLiteral(ZOMLY_SOURCE_DIR "/platform/location/demo.nmea"));
    ASSERT_TRUE(test::await(qt.serviceEnabled()));
    // Both requests are made before either is awaited, so they overlap; serving one must not use
    // up or cancel the other.
    auto first = qt.current(5000);
    auto second = qt.current(5000);
    const LocationProvider::Fix a = test::await(std::move(first));
    const LocationProvider::Fix b = test::await(std::move(second));
    EXPECT_EQ(NearbyLocation::rounded(a.latitude, a.longitude), (Position{-23.55, -46.63}));
    EXPECT_EQ(NearbyLocation::rounded(b.latitude, b.longitude), (Position{-23.55, -46.63}));
    EXPECT_EQ(test::await(qt.permission()), Permission::whileInUse);
}
