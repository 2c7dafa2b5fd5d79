#include "component/GiftFx/GiftFx.h"

#include "component/LiveParts/LiveEvent.h"

void GiftFx::init() {}

QCoro::Task<void> GiftFx::prefetch()
{
    co_return;
}

QCoro::Task<bool> GiftFx::play(QWidget *, const LiveEvent &)
{
    co_return false;
}

void GiftFx::stop(QWidget *) {}

bool GiftFx::showing() { return false; }
