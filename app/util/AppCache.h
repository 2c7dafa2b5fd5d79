#pragma once
// Both disk caches together, as the settings show and clear them: the pictures and the short videos.
#include <QCoro/QCoroTask>

class AppCache
{
public:
    static QCoro::Task<qint64> size();
    static QCoro::Task<void> clear();
};
