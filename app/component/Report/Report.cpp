#include "component/Report/Report.h"

Report &Report::instance()
{
    static Report self;
    return self;
}

void Report::addBlocked(const QString &userId)
{
    Report &r = instance();
    r.m_blocked.append(userId);
    emit r.blockedNowChanged(r.m_blocked);
}

QCoro::Task<bool> Report::showSafety(QWidget *, const QString &, const QString &, std::optional<QString>,
                                     std::optional<QString>, std::optional<QString>)
{
    co_return false;
}
