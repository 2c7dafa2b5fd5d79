#pragma once
// The hook through which a live room says it keeps playing in the background. On the desktop it shows
// nothing and only remembers the stop action.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class BackgroundAudio
{
public:
    static QCoro::Task<void> start(std::function<void()> onStop, QString stopLabel, QString text, QString title);
    static QCoro::Task<void> stop();
    static bool remembered() { return bool(onStop); }

    static std::function<void()> onStop;
};
