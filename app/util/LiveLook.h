#pragma once
// The broadcaster's shared look. Until the effects plug-in takes camera tracks, nothing is baked in.
#include "media/Media.h"

#include <QCoro/QCoroTask>
#include <memory>

class LiveLook
{
public:
    static LiveLook &instance();
    // Answers whether the plug-in took the track; a missing track or one without an id answers false.
    QCoro::Task<bool> attach(std::shared_ptr<media::MediaTrack> track);
    QCoro::Task<void> detach(std::shared_ptr<media::MediaTrack> track);
};
