#pragma once
// Registration: what the form sends and how its inputs filter what is typed.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QString>

namespace NewUserForm {

// Only [a-zA-Z0-9._], at most 30 of them; anything else typed or pasted is dropped.
QString filterHandle(const QString &text);
// The text before the first space of the trimmed name.
QString nickname(const QString &name);
QString birthShown(const QDate &d);  // dd/MM/yyyy
QString birthSent(const QDate &d);   // yyyy-MM-dd
// The date the picker opens on: the chosen one, else 1 January twenty years ago.
QDate birthInitial(const QDate &chosen, const QDate &today);

QJsonObject body(const QString &name, const QString &handle, const QString &email, const QString &phone,
                 const QString &password, const QDate &birth);

} // namespace NewUserForm

class GradientButton;
class QCheckBox;
class QPushButton;
class TextController;

class NewUser : public UiView
{
    Q_OBJECT
public:
    explicit NewUser(QWidget *parent = nullptr);

    TextController *name() const { return m_name; }
    TextController *handle() const { return m_handle; }
    TextController *email() const { return m_email; }
    TextController *phone() const { return m_phone; }
    TextController *password() const { return m_password; }
    QDate birth() const { return m_birth; }
    void setBirth(const QDate &d);
    bool accepted() const { return m_accepted; }
    void setAccepted(bool on);
    bool busy() const { return m_busy; }

    QCoro::Task<void> pickBirth();
    QCoro::Task<void> submit();

protected:
    void _rebuild() override;

private:
    TextController *m_name;
    TextController *m_handle;
    TextController *m_email;
    TextController *m_phone;
    TextController *m_password;
    QDate m_birth;
    bool m_accepted = false;
    bool m_busy = false;
    // A reply of an account already created whose sign-in failed: the next submit signs in again
    // instead of registering a second time.
    std::optional<QJsonObject> m_created;

    QPushButton *m_birthRow = nullptr;
    QCheckBox *m_terms = nullptr;
    GradientButton *m_create = nullptr;
};
