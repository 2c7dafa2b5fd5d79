#include "util/LiveLook.h"

LiveLook &LiveLook::instance()
{
    static LiveLook look;
    return look;
}

QCoro::Task<bool> LiveLook::attach(std::shared_ptr<media::MediaTrack> track)
{
    if (!track || track->id().isEmpty())
        co_return false;
    co_return false; // not baked: the effects channel is not here yet
}

QCoro::Task<void> LiveLook::detach(std::shared_ptr<media::MediaTrack>) { co_return; }
