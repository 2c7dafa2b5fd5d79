/*
 * Declares a screen whose state is two flags and three text controllers, with its widgets derived
 * from them. sendCode() has to succeed before the fields that confirm() reads become visible, and
 * both are coroutines that can outlive the screen.
 */
#pragma once
// Password recovery in two steps: ask for a code for the account, then set the new password with it.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class AuthLayout;
class Field;
class GradientButton;
class PasswordField;
class QPushButton;
class SafeText;
class TextController;

class Recovery : public UiView
{
    Q_OBJECT
public:
    explicit Recovery(const QString &login = {}, QWidget *parent = nullptr);

    // Only digits, at most 6.
    static QString filterCode(const QString &text);

    bool codeSent() const { return m_codeSent; }
    bool busy() const { return m_busy; }
    TextController *account() const { return m_account; }
    TextController *code() const { return m_code; }
    TextController *password() const { return m_password; }

    // The step's explanation.
    QString explanation() const;
    AuthLayout *layout() const { return m_layout; }

    QCoro::Task<void> sendCode();
    QCoro::Task<void> confirm();

protected:
    void _rebuild() override;

private:
    TextController *m_account;
    TextController *m_code;
    TextController *m_password;
    // Selects the step: false asks for the account, true for the code and the new password.
    bool m_codeSent = false;
    bool m_busy = false;

    QWidget *_narrow();
    QWidget *_fields();
    AuthLayout *m_layout = nullptr;
    // Null until the form that holds them is built, and again after it is deleted; test before
    // use.
    QPointer<SafeText> m_explain;
    QPointer<Field> m_accountField;
    QPointer<GradientButton> m_send;
    QPointer<QWidget> m_second;
    QPointer<GradientButton> m_save;
    QPointer<QPushButton> m_again;
};
