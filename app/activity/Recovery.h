#pragma once
// Password recovery in two steps: ask for a code for the account, then set the new password with it.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>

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

    QCoro::Task<void> sendCode();
    QCoro::Task<void> confirm();

protected:
    void _rebuild() override;

private:
    TextController *m_account;
    TextController *m_code;
    TextController *m_password;
    bool m_codeSent = false;
    bool m_busy = false;

    SafeText *m_explain = nullptr;
    Field *m_accountField = nullptr;
    GradientButton *m_send = nullptr;
    QWidget *m_second = nullptr;
    Field *m_codeField = nullptr;
    PasswordField *m_passwordField = nullptr;
    SafeText *m_hint = nullptr;
    GradientButton *m_save = nullptr;
    QPushButton *m_again = nullptr;
};
