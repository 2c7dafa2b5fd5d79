/*
 * Holds the make-up drawer in one atomic pointer, so it can be swapped while video threads are
 * fetching it.
 */
#include "MakeupHook.h"

#include <atomic>

#include "face/Makeup.h"

namespace fx {

namespace {
std::atomic<MakeupDrawer> drawer{&DrawMakeup};
}

void SetMakeupDrawer(MakeupDrawer next)
{
    drawer.store(next, std::memory_order_release);
}

MakeupDrawer CurrentMakeupDrawer()
{
    return drawer.load(std::memory_order_acquire);
}

} // namespace fx
