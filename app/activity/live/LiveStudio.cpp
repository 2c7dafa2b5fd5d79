#include "activity/live/LiveStudio.h"

QCoro::Task<void> openStudio(QWidget *, bool)
{
    co_return;
}
