/*
 * Declares the form view that gathers name, handle, phone, birth date and consent and sends them
 * with the provider's account data. Input is held here rather than in the form's widgets, so
 * submit and body work from the same members whichever layout is on screen.
 */
#pragma once
// Completes a sign-up begun with an identity provider: the profile data the service still needs.
#include "component/Ui/Ui.h"
#include "util/Push.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <optional>

class AuthLayout;
class BirthRow;
class GradientButton;
class TermsRow;
class TextController;

class SocialProfile : public UiView
{
    Q_OBJECT
public:
    SocialProfile(SocialAccount account, QString email, std::optional<QString> name, QWidget *parent = nullptr);

    TextController *name() const { return m_name; }
    TextController *handle() const { return m_handle; }
    TextController *phone() const { return m_phone; }
    void setBirth(const QDate &d);
    void setAccepted(bool on);
    bool busy() const { return m_busy; }
    // What POST "/user/social" is sent.
    QJsonObject body() const;

    QCoro::Task<void> submit();

protected:
    void _rebuild() override;

private:
    QWidget *_fields();
    QWidget *_narrow();
    SocialAccount m_account;
    QString m_email;
    TextController *m_name;
    TextController *m_handle;
    TextController *m_phone;
    QDate m_birth;
    bool m_accepted = false;
    bool m_busy = false;

    AuthLayout *m_layout = nullptr;
    // Guarded, since _fields makes these widgets anew on each call and a deleted one then reads as
    // null.
    QPointer<BirthRow> m_birthRow;
    QPointer<TermsRow> m_terms;
    QPointer<GradientButton> m_submit;
};
