#pragma once
// The member's choice of appearance (dark, light or follow the desktop) and the brightness it gives.
#include "util/Brightness.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

struct ZomlyPalette;
class QDBusVariant;

class AppTheme : public QObject
{
    Q_OBJECT
public:
    static AppTheme &instance();

    ThemeMode mode() const { return m_mode; }
    static QString modeName(ThemeMode mode);

    // Reads "zomly.theme" without notifying; anything but "light" or "system" gives dark.
    QCoro::Task<void> init();
    // Notifies first, then stores; store failures are ignored.
    QCoro::Task<void> set(ThemeMode mode);
    QCoro::Task<void> toggle();

    Brightness brightness() const;
    bool isDark() const { return brightness() == Brightness::dark; }
    const ZomlyPalette &palette() const;

    // The desktop changed its colour scheme: only the system mode follows it.
    void platformChanged();

    // The desktop's brightness as last read from the colour-scheme setting; dark when unknown.
    Brightness platformBrightness() const { return m_platform; }
    // Reads the desktop setting and follows its changes (XDG desktop portal); harmless without a bus.
    void watchPlatform();
    // Tests and the portal watcher feed the desktop's brightness here.
    void setPlatformBrightness(Brightness b);

signals:
    void changed();

private slots:
    void _portalChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    AppTheme() = default;
    ThemeMode m_mode = ThemeMode::dark;
    Brightness m_platform = Brightness::dark;
    bool m_watching = false;
};
