#pragma once
// Earnings out by Pix, for a member, an agency or the platform: the balance available, the request and the
// earlier requests with their states.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class Chip;
class Field;
class GradientButton;
class QVBoxLayout;
class SafeText;
class TextController;

class Withdraw : public UiView
{
    Q_OBJECT
public:
    // ownerType: "USER", "AGENCY" or "PLATFORM"; agencyId only for "AGENCY".
    Withdraw(QString ownerType, std::optional<QString> agencyId, QString title, QWidget *parent = nullptr);

    static QString statementPath(const QString &ownerType, const std::optional<QString> &agencyId);
    QString statementPath() const { return statementPath(m_owner, m_agency); }
    bool platform() const { return m_owner == QLatin1String("PLATFORM"); }
    QCoro::Task<void> load();
    QCoro::Task<void> submit();
    // The request body for this amount.
    QJsonObject body(qint64 amountCentavos) const;

    std::optional<qint64> balance() const { return m_balance; }
    std::optional<qint64> minimum() const { return m_minimum; }
    std::optional<qint64> dailyLimit() const { return m_limit; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    bool busy() const { return m_busy; }
    TextController *amount() const { return m_amount; }
    TextController *pixKey() const { return m_key; }
    TextController *holder() const { return m_holder; }
    TextController *holderDocument() const { return m_document; }
    QString keyType() const { return m_keyType; }
    void setKeyType(const QString &type);
    // Label and colour of a request's status.
    static QString statusLabel(const QString &status);

protected:
    void _rebuild() override;

private:
    void _rebuildRows();
    QString m_owner;
    std::optional<QString> m_agency;
    TextController *m_amount, *m_key, *m_holder, *m_document;
    QString m_keyType = QStringLiteral("CNPJ");
    std::optional<qint64> m_balance, m_minimum, m_limit; // none until the service answered
    bool m_busy = false;
    QList<QJsonObject> m_rows;

    SafeText *m_balanceLabel, *m_balanceValue, *m_note, *m_rules, *m_none;
    Field *m_amountField;
    QList<Chip *> m_chips;
    GradientButton *m_submit;
    QVBoxLayout *m_list;
    QList<SafeText *> m_muted;
};
