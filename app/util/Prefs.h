#pragma once
// The client's own preferences (language, theme, audio devices, look) in the platform's key-value store,
// and the well-known directories. The security token is not kept here: see Session.
#include <QString>
#include <QStringList>
#include <optional>

namespace Prefs {

// None when the key is absent, holds another kind, or the store cannot be read.
std::optional<QString> string(const QString &key);
std::optional<QStringList> stringList(const QString &key);
// False when the store could not be written.
bool setString(const QString &key, const QString &value);
bool setStringList(const QString &key, const QStringList &value);
bool remove(const QString &key);

} // namespace Prefs

namespace Paths {

QString support(); // application support (data) directory, created on demand
QString cache();   // cache directory, created on demand
QString temp();    // temporary directory

} // namespace Paths
