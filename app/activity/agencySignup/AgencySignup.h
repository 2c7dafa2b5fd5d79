#pragma once
// Agency sign-up: the intent carried across sign-in, the introduction page and the sign-up page, which
// follows one registration from the company's data to its approval.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class Field;
class GradientButton;
class IconButton;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class TextController;
class ToolSpinner;
class GhostButton;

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
    static QWidget *step(Icon icon, const QString &title, const QString &text);
};

class AgencySignup : public UiView
{
    Q_OBJECT
public:
    enum class View { company, spinner, retry, checklist, waiting, approved };

    // Without an id: the member's own unfinished agency, else a new registration.
    explicit AgencySignup(std::optional<QString> agencyId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QString> &agencyId() const { return m_id; }
    const std::optional<QJsonObject> &agency() const { return m_agency; }
    const std::optional<QJsonObject> &companyData() const { return m_companyData; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &uploading() const { return m_uploading; }
    View view() const;

    TextController *cnpj() const { return m_cnpj; }
    TextController *tradeName() const { return m_trade; }
    TextController *email() const { return m_email; }
    TextController *phone() const { return m_phone; }

    QCoro::Task<void> load();
    // The one way a reply becomes the shown record: a map, while the page is shown.
    void apply(const QJsonValue &reply);
    QCoro::Task<void> lookup();
    QCoro::Task<void> start();
    QCoro::Task<void> editContact();

    // Documents and submission.
    QCoro::Task<void> attach(QString kind);
    QCoro::Task<void> selfie();
    QCoro::Task<void> upload(QString kind, QByteArray bytes, QString contentType, bool live = false);
    QCoro::Task<void> submit();
    QCoro::Task<void> verifyEmail();
    // The approved view's button: the member's entry of this agency opens its panel.
    QCoro::Task<void> openPanel();

    // The done flags of the checklist's header for a record.
    static QList<bool> checklistDone(const QJsonObject &agency);
    static bool attached(const QJsonObject &agency, const QString &kind);
    // The hint under the submit button.
    static QString submitHint(const QJsonObject &agency);
    // The e-mail banner shows only when the owner's "emailVerified" is exactly false.
    static bool showsEmailBanner(const QJsonObject &agency);

protected:
    void _rebuild() override;

private:
    QCoro::Task<void> _refresh();
    // Busy while the call runs; its reply becomes the record and the member's record is refreshed.
    QCoro::Task<void> _send(QCoro::Task<QJsonValue> call);
    void _render();
    void _renderCompany();
    QWidget *_checklist();
    QWidget *_waiting();
    QWidget *_approved();
    QWidget *_docRow(const QString &kind, Icon icon, const QString &title, const QString &text);

    std::optional<QString> m_id;
    std::optional<QJsonObject> m_agency;
    std::optional<QJsonObject> m_companyData;
    bool m_busy = false;
    std::optional<QString> m_uploading;
    TextController *m_cnpj, *m_trade, *m_email, *m_phone;

    QScrollArea *m_scroll = nullptr;
    ToolSpinner *m_spinner = nullptr;
    GhostButton *m_retry = nullptr;
    QWidget *m_companyStep = nullptr;
    QWidget *m_recordView = nullptr;
    QVBoxLayout *m_column = nullptr;
    IconButton *m_searchIcon = nullptr;
    GradientButton *m_search = nullptr;
    QWidget *m_companyBox = nullptr;
    QVBoxLayout *m_companyBoxLayout = nullptr;
    QWidget *m_contact = nullptr;
    GradientButton *m_continue = nullptr;
    SafeText *m_intro = nullptr;
    SafeText *m_contactTitle = nullptr;
    std::optional<QJsonObject> m_shownCompany;
};
