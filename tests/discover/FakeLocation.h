/*
 * Answers location questions from public fields that a test may change at any moment, also between
 * two calls. Each method is a coroutine without a real wait: it throws or returns at once, and the
 * exception reaches the caller when the task is awaited. Counters go up before a failure is
 * thrown, so failed calls count too.
 */
#pragma once
// A device location for tests: every answer set by the test, failures on demand, calls counted. It puts
// itself in as the program's provider while it lives.
#include "location/LocationProvider.h"
#include "util/Location.h"

#include <stdexcept>

namespace test {

class FakeLocation : public LocationProvider
{
public:
    FakeLocation() { NearbyLocation::setProvider(this); }
    // Clears the provider instead of restoring an earlier one, so two of these must not overlap.
    ~FakeLocation() override { NearbyLocation::setProvider(nullptr); }

    bool enabled = true, enabledThrows = false;
    Permission perm = Permission::always;
    // Fails both the reading and the asking of the permission.
    bool permissionThrows = false;
    Permission requested = Permission::always;
    std::optional<Fix> last;
    bool lastThrows = false;
    // Without a value, current() throws.
    std::optional<Fix> fix = Fix{-7.1261, -34.8449, QDateTime::currentDateTimeUtc()};
    int prompts = 0, fixes = 0, lastReads = 0, fixTimeoutMs = 0, locationSettings = 0, appSettings = 0;
    // Runs when the settings open (a test changes the device there).
    std::function<void()> onSettings;

    QCoro::Task<bool> serviceEnabled() override
    {
        if (enabledThrows)
            throw std::runtime_error("no service");
        co_return enabled;
    }
    QCoro::Task<Permission> permission() override
    {
        if (permissionThrows)
            throw std::runtime_error("no permission");
        co_return perm;
    }
    QCoro::Task<Permission> requestPermission() override
    {
        ++prompts;
        if (permissionThrows)
            throw std::runtime_error("no permission");
        // The answer to the prompt is kept, so a later permission() agrees with it.
        perm = requested;
        co_return perm;
    }
    QCoro::Task<std::optional<Fix>> lastKnown() override
    {
        ++lastReads;
        if (lastThrows)
            throw std::runtime_error("no last");
        co_return last;
    }
    QCoro::Task<Fix> current(int timeoutMs) override
    {
        ++fixes;
        // The limit is recorded, not waited for.
        fixTimeoutMs = timeoutMs;
        if (!fix)
            throw std::runtime_error("time-out");
        co_return *fix;
    }
    QCoro::Task<void> openLocationSettings() override
    {
        ++locationSettings;
        // Runs before the task ends, so the awaiting caller already meets the changed device.
        if (onSettings)
            onSettings();
        co_return;
    }
    QCoro::Task<void> openAppSettings() override
    {
        ++appSettings;
        if (onSettings)
            onSettings();
        co_return;
    }
};

} // namespace test
