#pragma once
// Paying a pending Pix purchase: the amount, the code as a QR code and as text, the time left, and the
// waiting for the service to see the payment. Closes true once paid, false from an expired code.
#include "activity/sitePayment/PaymentParts.h"
#include "activity/sitePayment/WaitPurchase.h"
#include "component/Ui/Ui.h"

#include <QDateTime>
#include <QJsonObject>
#include <memory>
#include <optional>

class EmptyState;
class GhostButton;
class GradientButton;
class QrView;

class PixPayment : public UiView
{
    Q_OBJECT
public:
    explicit PixPayment(QJsonObject purchase, QWidget *parent = nullptr);

    const QJsonObject &current() const;
    QString code() const;
    QString status() const;
    std::optional<QDateTime> expiresAt() const;
    bool expired() const;
    // A final status other than paid or failed: nothing left to pay here.
    bool closedOtherwise() const;
    QString remaining() const;
    QCoro::Task<void> check() { return m_wait._check(); }
    const WaitPurchase &waiting() const { return m_wait; }
    QrView *qr() const { return m_qr; }

protected:
    void _rebuild() override;

private:
    void _done(const QJsonObject &purchase);
    QJsonObject m_opened;
    WaitPurchase m_wait;
    std::unique_ptr<LiveClock::Ticker> m_tick;
    PaymentTexts m_texts;
    SafeText *m_amount, *m_line, *m_countdown, *m_final;
    QWidget *m_live, *m_dead, *m_over;
    QWidget *m_qrBox;
    QrView *m_qr;
    PaymentCode *m_code;
    GradientButton *m_copy;
};
