#include "activity/userProfile/UserProfile.h"

UserProfile::UserProfile(const QString &username, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Perfil"), .icon = Icons::person, .detail = QStringLiteral("@") + username},
                parent),
      m_username(username)
{
    setObjectName(QStringLiteral("UserProfile"));
}
