/*
 * Declares two pages built alike: each keeps its typed text in controllers it parents, runs its
 * request in a coroutine while busy() is true, and redraws in _rebuild().
 */
#pragma once
// The account section's two small pages: changing the password, and deleting the account.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>

class GradientButton;
class PasswordField;
class SafeText;
class TextController;

class ChangePassword : public UiView
{
    Q_OBJECT
public:
    explicit ChangePassword(QWidget *parent = nullptr);
    // Empties both password texts before the controllers are deleted.
    ~ChangePassword() override;

    TextController *current() const { return m_current; }
    TextController *next() const { return m_next; }
    PasswordField *nextField() const { return m_nextField; }
    bool busy() const { return m_busy; }
    QCoro::Task<void> save();

protected:
    void _rebuild() override;

private:
    TextController *m_current;
    TextController *m_next;
    // Created in the constructor body and owned by the widget tree, like the pointers below.
    PasswordField *m_nextField = nullptr;
    SafeText *m_rule = nullptr;
    GradientButton *m_save = nullptr;
    bool m_busy = false;
};

class DeleteAccount : public UiView
{
    Q_OBJECT
public:
    explicit DeleteAccount(QWidget *parent = nullptr);
    ~DeleteAccount() override;

    TextController *password() const { return m_password; }
    bool busy() const { return m_busy; }
    // Returns without a request when the dialog is declined or a deletion is already running.
    QCoro::Task<void> remove();

protected:
    void _rebuild() override;

private:
    TextController *m_password;
    SafeText *m_text = nullptr;
    GradientButton *m_remove = nullptr;
    bool m_busy = false;
};
