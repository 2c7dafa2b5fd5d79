/*
 * Answers location questions from one Qt position source, with each answer delivered through a
 * coroutine. The source is made on first need and kept for all later calls. current and
 * requestPermission both go through _update, which turns the source's signals and a timer into a
 * single awaited result. An access refusal seen there is remembered in m_refused, which is what
 * permission reads back without asking the source.
 */
#include "location/LocationProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <coroutine>
#include <stdexcept>

namespace {

LocationProvider *g_provider = nullptr;

// A result set once by a signal handler and awaited once; the waiter resumes on a later turn of the loop,
// never inside the handler, so a second signal before it runs changes nothing.
template<class T>
struct Once
{
    bool done = false;
    T value{};
    std::coroutine_handle<> waiter;

    void finish(T v)
    {
        // The first result wins: a time-out that fires after a fix leaves the fix in place.
        if (done)
            return;
        done = true;
        value = std::move(v);
        if (waiter) {
            // The handle is taken out before the resume is queued, so the coroutine can't be
            // resumed twice from here.
            const auto h = waiter;
            waiter = {};
            QTimer::singleShot(0, qApp, [h] { h.resume(); });
        }
    }
    struct Awaiter
    {
        // Shares ownership with the signal handlers, so the result stays alive whichever of them
        // lets go last.
        std::shared_ptr<Once> p;
        bool await_ready() const noexcept { return p->done; }
        void await_suspend(std::coroutine_handle<> h) { p->waiter = h; }
        T await_resume() const { return p->value; }
    };
};

} // namespace

LocationProvider &LocationProvider::instance()
{
    if (g_provider)
        return *g_provider;
    // Built on the first call that finds no override, so a run that sets its own provider
    // beforehand doesn't create it here.
    static QtLocationProvider qt;
    return qt;
}

void LocationProvider::setInstance(LocationProvider *provider) { g_provider = provider; }

struct QtLocationProvider::Update
{
    std::optional<Fix> fix;
    int error = QGeoPositionInfoSource::NoError; // -1: no answer within our own bound
};

QtLocationProvider::QtLocationProvider(QString nmeaFile) : m_nmea(std::move(nmeaFile)) {}

// The application may already have deleted the owner, its child; the QPointer is then null and the
// delete does nothing.
QtLocationProvider::~QtLocationProvider() { delete m_owner; }

QGeoPositionInfoSource *QtLocationProvider::_source()
{
    if (m_made)
        return m_source;
    // Set before the attempt, so a failure is remembered too: an NMEA file that can't be opened
    // gives null on later calls without another try.
    m_made = true;
    m_owner = new QObject(QCoreApplication::instance());
    if (!m_nmea.isEmpty()) {
        auto *file = new QFile(m_nmea, m_owner);
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        auto *nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, m_owner);
        nmea->setDevice(file);
        m_source = nmea;
    } else {
        m_source = QGeoPositionInfoSource::createDefaultSource(m_owner);
    }
    if (m_source)
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    return m_source;
}

QCoro::Task<QtLocationProvider::Update> QtLocationProvider::_update(int timeoutMs)
{
    QGeoPositionInfoSource *source = _source();
    if (!source)
        throw std::runtime_error("no position source");
    auto once = std::make_shared<Once<Update>>();
    // Context object of the connections below. It lives in the coroutine's frame, so they end with
    // this update and don't pile up on the shared source.
    QObject guard;
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, &guard, [once](const QGeoPositionInfo &info) {
        const QGeoCoordinate c = info.coordinate();
        // An invalid position is not an answer: the wait goes on until a valid one, an error or
        // the timer.
        if (!info.isValid() || !c.isValid())
            return;
        once->finish(Update{Fix{c.latitude(), c.longitude(), info.timestamp()}, QGeoPositionInfoSource::NoError});
    });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, &guard,
                     [once](QGeoPositionInfoSource::Error e) { once->finish(Update{std::nullopt, int(e)}); });
    // Our own bound, for a source that never answers.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &guard, [once] { once->finish(Update{std::nullopt, -1}); });
    // One second more than the source gets, 16000 ms for a request of 15000, so that its own
    // time-out report can come first.
    bound.start(timeoutMs + 1000);
    // Asked only after the handlers are connected; an answer given during this call is then
    // already in once, and the await doesn't suspend.
    source->requestUpdate(timeoutMs);
    Update u = co_await typename Once<Update>::Awaiter{once};
    if (u.error == QGeoPositionInfoSource::AccessError)
        m_refused = true;
    co_return u;
}

QCoro::Task<bool> QtLocationProvider::serviceEnabled()
{
    // Qt reports ClosedError when, for instance, the user turns location services off. Without a
    // source the service counts as off.
    QGeoPositionInfoSource *source = _source();
    co_return source && source->error() != QGeoPositionInfoSource::ClosedError;
}

QCoro::Task<LocationProvider::Permission> QtLocationProvider::permission()
{
    co_return m_refused ? Permission::deniedForever : Permission::whileInUse;
}

QCoro::Task<LocationProvider::Permission> QtLocationProvider::requestPermission()
{
    // Asking is one update: a refusal for access is the only answer that tells.
    auto t = _update(15000);
    // The result itself is ignored, since _update has already noted a refusal in m_refused. A
    // time-out therefore still reads as whileInUse, while a missing source throws.
    const Update u = co_await std::move(t);
    (void)u;
    co_return m_refused ? Permission::deniedForever : Permission::whileInUse;
}

QCoro::Task<std::optional<LocationProvider::Fix>> QtLocationProvider::lastKnown()
{
    QGeoPositionInfoSource *source = _source();
    if (!source)
        co_return std::nullopt;
    // The false argument accepts positions from any method, not only satellite ones.
    const QGeoPositionInfo info = source->lastKnownPosition(false);
    const QGeoCoordinate c = info.coordinate();
    if (!info.isValid() || !c.isValid())
        co_return std::nullopt;
    co_return Fix{c.latitude(), c.longitude(), info.timestamp()};
}

QCoro::Task<LocationProvider::Fix> QtLocationProvider::current(int timeoutMs)
{
    auto t = _update(timeoutMs);
    const Update u = co_await std::move(t);
    if (!u.fix)
        throw std::runtime_error("no position");
    co_return *u.fix;
}

// The desktop's settings, best effort: nothing here reports whether a settings program exists.
QCoro::Task<void> QtLocationProvider::openLocationSettings()
{
    QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("location")});
    co_return;
}

QCoro::Task<void> QtLocationProvider::openAppSettings()
{
    QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("applications")});
    co_return;
}
