#pragma once
// The member's own profile: the shell's last tab.
#include "activity/HomePages.h"

class Avatar;
class EmailVerifyBanner;

class Profile : public PlainPage
{
    Q_OBJECT
public:
    explicit Profile(QWidget *parent = nullptr);

protected:
    void _rebuild() override;

private:
    Avatar *m_avatar;
    SafeText *m_name;
    SafeText *m_username;
    QWidget *m_videos;
};
