/*
 * Keeps one settings store behind the Prefs calls and resolves the standard directories for Paths.
 * Reads check the store's status first and then the type of the value found, so a failure and a
 * wrong type both come back as an empty optional. Writes and removals go through flushed(), which
 * turns the store's status into their bool.
 */
#include "util/Prefs.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Built on first use and shared by every Prefs call, so a status set by one call is visible to the
// next.
QSettings &store()
{
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zomly"),
                              QStringLiteral("zomly"));
    return settings;
}

// setValue() and remove() may leave the change in memory; sync() forces it out so the status
// covers this write.
bool flushed(QSettings &s)
{
    s.sync();
    return s.status() == QSettings::NoError;
}

// mkpath() accepts a directory that already exists, so repeated calls do no harm.
QString ensured(QStandardPaths::StandardLocation where)
{
    const QString dir = QStandardPaths::writableLocation(where);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

namespace Prefs {

std::optional<QString> string(const QString &key)
{
    QSettings &s = store();
    if (s.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant v = s.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> stringList(const QString &key)
{
    QSettings &s = store();
    if (s.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant v = s.value(key);
    // A one-element list reads back from the INI form as a plain string.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    if (v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    return std::nullopt;
}

bool setString(const QString &key, const QString &value)
{
    QSettings &s = store();
    s.setValue(key, value);
    return flushed(s);
}

bool setStringList(const QString &key, const QStringList &value)
{
    QSettings &s = store();
    s.setValue(key, value);
    return flushed(s);
}

bool remove(const QString &key)
{
    QSettings &s = store();
    s.remove(key);
    return flushed(s);
}

} // namespace Prefs

namespace Paths {

QString support() { return ensured(QStandardPaths::AppLocalDataLocation); }
QString cache() { return ensured(QStandardPaths::CacheLocation); }
QString temp() { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }

} // namespace Paths
