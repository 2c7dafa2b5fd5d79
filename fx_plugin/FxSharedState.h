#pragma once
// What the plug-in object shares with the frame processors of every track: the compare flag, the sprite
// store, the slow notifier and the current settings. Locks are held only to swap or copy a reference.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "Settings.h"
#include "SpriteStore.h"

namespace fx {

struct FxSharedState
{
    std::atomic<bool> compare{false};
    SpriteStore sprites;

    // The slow notifier is set and cleared on the platform thread while video threads may call it.
    void SetSlowNotifier(std::function<void(const char *)> notifier)
    {
        std::lock_guard lock(notifierLock_);
        slowNotifier_ = std::move(notifier);
    }
    void NotifySlow(const char *step)
    {
        std::lock_guard lock(notifierLock_);
        if (slowNotifier_)
            slowNotifier_(step);
    }

    void PublishSettings(std::shared_ptr<const Settings> next)
    {
        std::lock_guard lock(settingsLock);
        settings.swap(next);
        // The previous record is released after the lock, by the last frame that still holds it.
    }
    std::shared_ptr<const Settings> CurrentSettings()
    {
        std::lock_guard lock(settingsLock);
        return settings;
    }

    std::mutex settingsLock;
    std::shared_ptr<const Settings> settings;

private:
    std::mutex notifierLock_;
    std::function<void(const char *)> slowNotifier_;
};

} // namespace fx
