#pragma once
// The platform's parameters in three settings tabs: "general" (the split of each gift, levels, members, battles, the
// away time), "payments" (coins and withdrawals, where the own checkout shows, store fees, the payment provider,
// its certificate and actions) and "comms" (mail, messaging, the inbox's webhook). Each tab loads the whole map
// and saves only its own keys.
#include "activity/settings/ParamForm.h"
#include "activity/settings/SettingsParts.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

class Field;
class GhostButton;
class GradientButton;
class IconView;
class InboxWebhookBox;
class MoneyField;
class SafeText;
class SecretField;
class SettingsNote;
class SettingsSwitch;
class TextAction;
class QVBoxLayout;

class Params : public ParamPage
{
    Q_OBJECT
public:
    // "general", "payments" or "comms"; anything else is "general".
    explicit Params(const QString &section = QStringLiteral("general"), QWidget *parent = nullptr);

    static QString sectionOf(const QString &section);
    // Every key of the three tabs with its kind, kind by kind in the order they enter a body.
    static const QList<ParamKey> &allKeys();
    static bool mine(const QString &section, const QString &key);
    static QList<ParamKey> sectionKeys(const QString &section);
    static QString titleOf(const QString &section); // translated

    // "Plataforma fica com {0}" from the two split fields' texts, "Dono da live fica com {0}" from the guest
    // share's: the figure ("10%") and whether it is out of range (shown in red).
    struct Remainder
    {
        QString text;
        bool red = false;
    };
    static Remainder platformShare(const QString &streamer, const QString &agency);
    static Remainder ownerShare(const QString &guest);

    // The provider's certificate as picked in the open-file dialog; tests put their own.
    static std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> pickCertificate;
    // A certificate file larger than this is not one: refused before it is read.
    static constexpr qint64 kMaxCertificateBytes = 1024 * 1024;

    QString section() const { return m_section; }

    QCoro::Task<void> testImap();
    QCoro::Task<void> testEfi();
    QCoro::Task<void> efiWebhook();
    QCoro::Task<void> sendCertificate();

    // What the page shows, for tests and walks.
    SecretField *secretOf(const QString &key) const;
    SettingsSwitch *switchOf(const QString &key) const;
    SettingsNote *platformLine() const { return m_platformLine; }
    SettingsNote *ownerLine() const { return m_ownerLine; }
    GhostButton *imapButton() const { return m_imapTest; }
    GhostButton *webhookButton() const { return m_webhook; }
    bool webhookEnabled() const;
    bool imapEnabled() const;
    QString certificateText() const;
    QString certificateAction() const;
    InboxWebhookBox *webhookBox() const { return m_webhookBox; }

protected:
    void _rebuild() override;
    QString _savedNotice() const override;

private:
    QWidget *_add(QWidget *w);
    QWidget *_heading(const QString &text, bool translate = true);
    SettingsNote *_note(const QString &text);
    enum class Entry { decimal, digits, numeric, plain };
    Field *_field(const QString &key, const QString &label, Entry entry);
    MoneyField *_money(const QString &key, const QString &label);
    SecretField *_secret(const QString &key, const QString &label);
    SettingsSwitch *_switch(const QString &key, const QString &label, const QString &subtitle = {});
    void _general();
    void _payments();
    void _comms();
    void _remainders();

    QString m_section;
    bool m_uploading = false;
    QWidget *m_page = nullptr;
    SettingsBody m_body;
    QHash<QString, SecretField *> m_secrets;
    QHash<QString, SettingsSwitch *> m_switches;
    SettingsNote *m_platformLine = nullptr;
    SettingsNote *m_ownerLine = nullptr;
    GhostButton *m_imapTest = nullptr;
    GhostButton *m_efiTest = nullptr;
    GhostButton *m_webhook = nullptr;
    IconView *m_certIcon = nullptr;
    SafeText *m_certText = nullptr;
    TextAction *m_certAction = nullptr;
    InboxWebhookBox *m_webhookBox = nullptr;
    QWidget *m_webhookHolder = nullptr;
    GradientButton *m_save = nullptr;
};
