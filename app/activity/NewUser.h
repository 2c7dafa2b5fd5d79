#pragma once
// Registration: what the form sends and how its inputs filter what is typed.
#include "component/Ui/Buttons.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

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

class AuthLayout;
class BirthRow;
class Field;
class GradientButton;
class TermsRow;
class TextController;

// The birth date row, drawn like an input: a cake icon and the date, or its label until one is chosen.
class BirthRow : public Tappable
{
    Q_OBJECT
public:
    explicit BirthRow(std::function<void()> onTap, QWidget *parent = nullptr);
    void setDate(const QDate &d);
    QString shown() const;
    QSize sizeHint() const override { return {240, 56}; }
    bool enabledForTap() const override { return bool(m_onTap); }

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *e) override;

private:
    std::function<void()> m_onTap;
    QDate m_date;
};

// The terms row: a check box and "Li e aceito os termos de uso", the link opening the service's terms page.
class TermsRow : public UiView
{
    Q_OBJECT
public:
    explicit TermsRow(std::function<void(bool)> onToggle, QWidget *parent = nullptr);
    void setChecked(bool on);
    bool checked() const { return m_checked; }
    void toggle();
    // The terms page: "/public/termos/" on the host of the API endpoint; none unless http(s).
    static QUrl termsUrl();

private:
    std::function<void(bool)> m_onToggle;
    bool m_checked = false;
    QWidget *m_box;
};

namespace NewUserForm {
// The date dialog: opens on the chosen date (else 1 January twenty years ago), from 1900 to today.
QCoro::Task<std::optional<QDate>> pickBirth(QWidget *context, QDate chosen);

// The rows both sign-up forms ask for, and the narrow page around a form.
Field *nameField(TextController *controller);
Field *handleField(TextController *controller);
Field *phoneField(TextController *controller);
GradientButton *createButton(std::function<void()> onTap);
QWidget *narrowPage(const QString &title, const QString &intro, QWidget *fields, QWidget *context);
// Re-applies the date, the tick and the busy state to the rows that show them (any may be gone).
void showState(BirthRow *birth, TermsRow *terms, GradientButton *submit, const QDate &date, bool accepted, bool busy);
// False, with the notice that says why, until a birth date is chosen and the terms are accepted.
bool canSubmit(QWidget *context, const QDate &birth, bool accepted);
} // namespace NewUserForm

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

    QWidget *_fields();
    QWidget *_narrow();
    AuthLayout *m_layout = nullptr;
    QPointer<BirthRow> m_birthRow;
    QPointer<TermsRow> m_terms;
    QPointer<GradientButton> m_create;
};
