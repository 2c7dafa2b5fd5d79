#include "util/BackgroundAudio.h"

std::function<void()> BackgroundAudio::onStop;

QCoro::Task<void> BackgroundAudio::start(std::function<void()> stopAction, QString, QString, QString)
{
    onStop = std::move(stopAction);
    co_return;
}

QCoro::Task<void> BackgroundAudio::stop()
{
    onStop = nullptr;
    co_return;
}
