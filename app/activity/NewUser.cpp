#include "activity/NewUser.h"

namespace NewUserForm {

QString filterHandle(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= 30)
            break;
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_')
            out += c;
    }
    return out;
}

QString nickname(const QString &name)
{
    const QString t = name.trimmed();
    const qsizetype space = t.indexOf(u' ');
    return space < 0 ? t : t.left(space);
}

QString birthShown(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString birthSent(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate birthInitial(const QDate &chosen, const QDate &today)
{
    return chosen.isValid() ? chosen : QDate(today.year() - 20, 1, 1);
}

QJsonObject body(const QString &name, const QString &handle, const QString &email, const QString &phone,
                 const QString &password, const QDate &birth)
{
    return {
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("nickname"), nickname(name)},
        {QStringLiteral("username"), handle.trimmed()},
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("phone"), phone.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("birthDate"), birthSent(birth)},
        {QStringLiteral("acceptTerms"), true},
    };
}

} // namespace NewUserForm
