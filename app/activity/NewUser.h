#pragma once
// Registration: what the form sends and how its inputs filter what is typed.
#include <QDate>
#include <QJsonObject>
#include <QString>

namespace NewUserForm {

// Only [a-zA-Z0-9._], at most 30 of them; anything else typed or pasted is dropped.
QString filterHandle(const QString &text);
// The text before the first space of the trimmed name.
QString nickname(const QString &name);
QString birthShown(const QDate &d);  // dd/MM/yyyy
QString birthSent(const QDate &d);   // yyyy-MM-dd
// The date the picker opens on: the chosen one, else 1 January twenty years ago.
QDate birthInitial(const QDate &chosen, const QDate &today);

QJsonObject body(const QString &name, const QString &handle, const QString &email, const QString &phone,
                 const QString &password, const QDate &birth);

} // namespace NewUserForm
