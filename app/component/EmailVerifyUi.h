#pragma once
// The e-mail confirmation's views: the dialog the service opens and the banner of the own profile.
#include "component/Ui/Ui.h"
#include "util/EmailVerify.h"

class QPushButton;
class SafeText;

// Shown on the member's own profile while the address is unconfirmed.
class EmailVerifyBanner : public UiView
{
    Q_OBJECT
public:
    explicit EmailVerifyBanner(QWidget *parent = nullptr);
    bool shown() const;

protected:
    void _rebuild() override;
    void paintEvent(QPaintEvent *e) override;

private:
    QWidget *m_card = nullptr;
    QWidget *m_icon = nullptr;
    SafeText *m_title = nullptr;
    SafeText *m_text = nullptr;
    QPushButton *m_resend = nullptr;
};
