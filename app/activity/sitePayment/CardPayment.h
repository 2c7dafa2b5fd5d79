#pragma once
// Paying one coin order by card, at once: a saved card, or a new one that the service's hidden card page turns
// into a token (its number and code go to that page only). A pending reply waits for the card's bank.
#include "activity/sitePayment/PaymentParts.h"
#include "activity/sitePayment/WaitPurchase.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <array>
#include <optional>

class QCheckBox;
class QVBoxLayout;
class EmptyState;
class Field;
class GradientButton;
class TextController;
class ToolSpinner;

// What turns a new card into a token: the hidden page, or a fake in tests.
class CardTokeniser
{
public:
    virtual ~CardTokeniser() = default;
    virtual QCoro::Task<QJsonObject> cardToken(QJsonObject data) = 0;
};

class CardPayment : public UiView
{
    Q_OBJECT
public:
    // The thirteen fields, in the order of `_all`.
    enum F { number, expiry, cvv, holder, cpf, birth, cep, street, houseNumber, complement, district, city, state, kFields };

    CardPayment(QJsonObject order, qint64 coins, qint64 sitePriceCentavos, QWidget *parent = nullptr);
    ~CardPayment() override;

    // Null: the hidden card page.
    static void setTokeniser(CardTokeniser *tokeniser);

    const QJsonObject &order() const { return m_order; }
    qint64 coins() const { return m_coins; }
    qint64 sitePriceCentavos() const { return m_price; }
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }
    bool lookingUp() const { return m_cepRunning; }
    const std::optional<QJsonObject> &setup() const { return m_setup; }
    const QList<QJsonObject> &savedCards() const { return m_cards; }
    const std::optional<QString> &selected() const { return m_selected; }
    bool waitingShown() const { return m_waitShown; }
    TextController *field(F f) const { return m_all[f]; }

    QCoro::Task<void> load();
    QCoro::Task<void> lookupCep();
    QCoro::Task<void> pay();
    QCoro::Task<void> removeCard(QJsonObject card);
    void select(std::optional<QString> id);
    void onPurchaseDone(const QJsonObject &purchase);

    static QString _last4(const QJsonObject &card);
    static QString _tokenError(const QString &code);
    // The first rule the typed card breaks, in the screen's order; none when it passes.
    static std::optional<QString> problem(const QStringList &texts, QDate today = QDate::currentDate());
    std::optional<QString> problem() const;
    // The new card's entry of the purchase request, from the token and the fields.
    QJsonObject newCardEntry(const QJsonObject &token) const;
    QJsonObject tokenData() const;

protected:
    void _rebuild() override;

private:
    void _built();
    void _tilesChanged();
    QWidget *_form();
    QWidget *_tile(const QJsonObject &card);
    void _clearSecrets();
    QStringList _texts() const;

    QJsonObject m_order;
    qint64 m_coins, m_price;
    bool m_loaded = false, m_busy = false, m_cepRunning = false, m_save = true, m_waitShown = false;
    std::optional<QJsonObject> m_setup;
    QList<QJsonObject> m_cards;
    std::optional<QString> m_selected;
    QString m_lastCep;
    std::array<TextController *, kFields> m_all{};
    WaitPurchase m_wait;

    PaymentTexts m_texts, m_tileTexts;
    QWidget *m_loading = nullptr, *m_body = nullptr, *m_waiting = nullptr, *m_choosing = nullptr;
    QWidget *m_savedBox = nullptr, *m_other = nullptr, *m_form = nullptr;
    QVBoxLayout *m_tiles = nullptr;
    EmptyState *m_noSetup = nullptr;
    GradientButton *m_payButton = nullptr;
    ToolSpinner *m_cepSpin = nullptr;
    QCheckBox *m_saveBox = nullptr;
    QList<QWidget *> m_tileViews;
};
