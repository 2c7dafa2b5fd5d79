#pragma once
// A member's public profile.
#include "activity/HomePages.h"

class UserProfile : public PlainPage
{
    Q_OBJECT
public:
    explicit UserProfile(const QString &username, QWidget *parent = nullptr);
    const QString &username() const { return m_username; }

private:
    QString m_username;
};
