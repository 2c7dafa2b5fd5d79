#pragma once
// Agency sign-up: the intent carried across sign-in, the introduction page and the sign-up page.
#include "component/Ui/Ui.h"

#include <QString>
#include <optional>

class AgencyIntent
{
public:
    // An agency sign-up begun on the login screen, to be resumed after sign-in.
    static inline bool pending = false;
    // When pending: clears it and, after the next frame, pushes the sign-up page if context is still shown.
    static void resume(QWidget *context);
};

// The introduction of an agency sign-up: either button marks the sign-up as pending; one closes the page with
// true (the member signs in first), the other replaces it with the registration screen.
class AgencyWelcome : public UiView
{
    Q_OBJECT
public:
    explicit AgencyWelcome(QWidget *parent = nullptr);
    void haveAccount();
    void createAccount();
};

class AgencySignup : public UiView
{
    Q_OBJECT
public:
    explicit AgencySignup(std::optional<QString> agencyId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QString> &agencyId() const { return m_agencyId; }

private:
    std::optional<QString> m_agencyId;
};
