/*
 * Asks the platform to keep the display on from the first holder until the last one leaves. hold()
 * and release() edit a shared set and call the platform only when it stops or starts being empty.
 * The request goes to the function given to setPlatform(), or else to the screen-saver service
 * over D-Bus, whose reply arrives later and brings the cookie needed to undo it.
 */
#include "util/KeepAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

QSet<const QObject *> &holders()
{
    static QSet<const QObject *> set;
    return set;
}

std::function<void(bool)> &request()
{
    static std::function<void(bool)> f;
    return f;
}

// The freedesktop screen-saver inhibit: a cookie while inhibited. Nothing here reports a failure.
void screenSaver(bool awake)
{
    static uint cookie = 0;
    // Tells whether cookie came from a reply and still has to be given back.
    static bool inhibited = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
    if (awake) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"));
        m << QCoreApplication::applicationName() << QStringLiteral("live");
        // The call does not block; the reply, or an error after at most three seconds, arrives in
        // the handler below.
        auto *w = new QDBusPendingCallWatcher(bus.asyncCall(m, 3000), qApp);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<uint> r = *w;
            w->deleteLater();
            if (r.isError())
                return;
            // A release() that ran before the reply found inhibited still false and sent nothing,
            // so the cookie is given back here; otherwise the display would stay on.
            if (holders().isEmpty()) {
                // Released while the request was on its way.
                QDBusMessage un = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
                un << r.value();
                QDBusConnection::sessionBus().asyncCall(un);
                return;
            }
            cookie = r.value();
            inhibited = true;
        });
    } else if (inhibited) {
        inhibited = false;
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
        m << cookie;
        bus.asyncCall(m);
    }
}

} // namespace

void KeepAwake::setPlatform(std::function<void(bool)> f) { request() = std::move(f); }

void KeepAwake::_platform(bool awake)
{
    if (request())
        request()(awake);
    else
        screenSaver(awake);
}

void KeepAwake::hold(const QObject *holder)
{
    // Holds are not counted per holder: holding twice still needs only one release().
    if (holders().contains(holder))
        return;
    // The pointer serves only as a key. A holder must release itself before it is destroyed, since
    // nothing here watches for its end.
    holders().insert(holder);
    if (holders().size() == 1)
        _platform(true);
}

void KeepAwake::release(const QObject *holder)
{
    // An unknown holder must stop here, or releasing it with an empty set would send the platform
    // a needless request.
    if (!holders().remove(holder))
        return;
    if (holders().isEmpty())
        _platform(false);
}

void KeepAwake::set(const QObject *holder, bool on)
{
    if (on)
        hold(holder);
    else
        release(holder);
}

bool KeepAwake::held() { return !holders().isEmpty(); }
