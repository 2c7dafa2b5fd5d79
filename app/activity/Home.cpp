#include "activity/Home.h"

#include "component/LiveRing.h"
#include "util/Api.h"
#include "util/Push.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QCoro/QCoroTask>

namespace HomeRules {

bool barShown(int tab, bool liveInside, bool cleanShown)
{
    return !(tab == 0 && (liveInside || cleanShown));
}

bool railShown(int tab, bool theater, bool liveInside)
{
    return !(tab == 0 && (theater || liveInside));
}

bool railCompact(int windowWidth)
{
    return windowWidth < 1240;
}

QStringList agencyLabels(const QList<QJsonObject> &agencies)
{
    QStringList out;
    for (const QJsonObject &a : agencies) {
        const QJsonValue status = a.value(QStringLiteral("status"));
        const bool approved = !Json::has(a, u"status") || status == QLatin1String("APPROVED");
        if (!approved)
            out << I18n::t(QStringLiteral("Cadastro da agência"));
        else if (agencies.size() < 2)
            out << I18n::t(QStringLiteral("Painel da agência"));
        else
            out << Json::str(a, u"tradeName");
    }
    return out;
}

} // namespace HomeRules

RailFeed::RailFeed(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RailFeed::load);
    m_timer.start();
    load();
}

void RailFeed::load()
{
    _load(this, ++m_sent);
}

void RailFeed::_load(QPointer<RailFeed> self, quint64 seq)
{
    [](QPointer<RailFeed> feed, quint64 n) -> QCoro::Task<void> {
        QJsonValue reply;
        try {
            QJsonObject query;
            query.insert(QStringLiteral("tab"), QStringLiteral("foryou"));
            query.insert(QStringLiteral("limit"), QStringLiteral("12"));
            reply = co_await Api::get(QStringLiteral("/live"), query);
        } catch (...) {
            co_return; // the next tick tries again
        }
        // The rail went away meanwhile, or a later request already answered.
        if (!feed || n <= feed->m_applied || !reply.isObject())
            co_return;
        feed->m_applied = n;
        feed->m_rows = Json::maps(Json::list(reply.toObject(), u"rows"));
        emit feed->changed();
    }(std::move(self), seq);
}

Home::Home(QWidget *parent)
    : UiView(parent)
{
    setObjectName(QStringLiteral("Home"));
}

void Home::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(Push::start());
    LiveStatus::start();
}

void Home::select(int index)
{
    if (index == 0 && m_tab == 0)
        ++s_homeAgain;
    m_tab = index;
    _rebuild();
}
