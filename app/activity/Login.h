#pragma once
// Sign-in with an e-mail or phone and a password; the way to registration and recovery.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <optional>

class Field;
class GradientButton;
class PasswordField;
class SafeText;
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
    // The confirmation notice's text; empty when none is shown.
    QString notice() const;

    QCoro::Task<void> submit();
    void done();

protected:
    void _rebuild() override;

private:
    std::optional<QString> m_token;
    std::optional<QString> m_email;
    bool m_expired;
    TextController *m_login;
    TextController *m_password;
    bool m_busy = false;

    SafeText *m_notice = nullptr;
    GradientButton *m_enter = nullptr;
};
