#include "util/AppTheme.h"

#include "util/Prefs.h"
#include "util/ZomlyTheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kKey = QStringLiteral("zomly.theme");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<Brightness> fromScheme(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 2)
        return Brightness::light;
    return Brightness::dark;
}

} // namespace

AppTheme &AppTheme::instance()
{
    static AppTheme *self = [] {
        auto *theme = new AppTheme;
        // The palettes stand below this service: they ask it for the brightness through this hook.
        ZomlyPalette::setBrightnessSource([] { return AppTheme::instance().brightness(); });
        return theme;
    }();
    return *self;
}

QString AppTheme::modeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("system");
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: break;
    }
    return QStringLiteral("dark");
}

QCoro::Task<void> AppTheme::init()
{
    const std::optional<QString> stored = Prefs::string(kKey);
    if (stored == QStringLiteral("light"))
        m_mode = ThemeMode::light;
    else if (stored == QStringLiteral("system"))
        m_mode = ThemeMode::system;
    else
        m_mode = ThemeMode::dark;
    co_return;
}

QCoro::Task<void> AppTheme::set(ThemeMode mode)
{
    if (mode == m_mode)
        co_return;
    m_mode = mode;
    emit changed();
    Prefs::setString(kKey, modeName(mode));
    co_return;
}

QCoro::Task<void> AppTheme::toggle()
{
    co_await set(isDark() ? ThemeMode::light : ThemeMode::dark);
}

Brightness AppTheme::brightness() const
{
    switch (m_mode) {
    case ThemeMode::dark: return Brightness::dark;
    case ThemeMode::light: return Brightness::light;
    case ThemeMode::system: break;
    }
    return m_platform;
}

const ZomlyPalette &AppTheme::palette() const
{
    return isDark() ? ZomlyPalette::dark() : ZomlyPalette::light();
}

void AppTheme::platformChanged()
{
    if (m_mode == ThemeMode::system)
        emit changed();
}

void AppTheme::setPlatformBrightness(Brightness b)
{
    if (b == m_platform)
        return;
    m_platform = b;
    platformChanged();
}

void AppTheme::watchPlatform()
{
    if (m_watching)
        return;
    m_watching = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(_portalChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    call << kAppearance << kScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QVariant> reply = *w;
        w->deleteLater();
        if (reply.isError())
            return;
        if (const auto b = fromScheme(reply.value()))
            setPlatformBrightness(*b);
    });
}

void AppTheme::_portalChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (ns != kAppearance || key != kScheme)
        return;
    if (const auto b = fromScheme(QVariant::fromValue(value)))
        setPlatformBrightness(*b);
}
