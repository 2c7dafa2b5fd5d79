#pragma once
// Sign-in with an e-mail or phone and a password; the way to registration, recovery and the agency sign-up.
#include "component/SocialButtons.h"
#include "component/Ui/Ui.h"
#include "util/Push.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class AuthLayout;
class GhostButton;
class GradientButton;
class QPushButton;
class SocialButton;
class TextController;

class Login : public UiView
{
    Q_OBJECT
public:
    // token and email come with a confirmation link that waits for this sign-in.
    explicit Login(std::optional<QString> token = std::nullopt, std::optional<QString> email = std::nullopt,
                   bool expired = false, QWidget *parent = nullptr);

    TextController *login() const { return m_login; }
    TextController *password() const { return m_password; }
    bool busy() const { return m_busy; }
    AuthLayout *layout() const { return m_layout; }
    // The text of the notice above the form (the confirmation link's, else the agency sign-up's); empty when none.
    QString notice() const;
    bool agencyNotice() const;

    QCoro::Task<void> submit();
    void done();
    using Provider = std::function<QCoro::Task<std::optional<SocialAccount>>()>;
    QCoro::Task<void> social(Provider provider);
    QCoro::Task<void> agency();

protected:
    void _rebuild() override;

private:
    QWidget *_fields();
    QWidget *_narrow();
    QWidget *_socialButtons();

    std::optional<QString> m_token;
    std::optional<QString> m_email;
    bool m_expired;
    TextController *m_login;
    TextController *m_password;
    bool m_busy = false;

    AuthLayout *m_layout = nullptr;
    QPointer<QWidget> m_notice;
    QPointer<GradientButton> m_enter;
    QPointer<QPushButton> m_agency;
    QPointer<SocialButton> m_google;
    QPointer<SocialButton> m_apple;
};
