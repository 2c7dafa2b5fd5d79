#pragma once
// An issued boleto: its typeable line, its PDF, an optional Pix that pays it at once and the due date, while
// the service is asked whether it was paid. Also the sheet that asks who pays it.
#include "activity/sitePayment/PaymentParts.h"
#include "activity/sitePayment/WaitPurchase.h"
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <optional>

class GhostButton;
class GradientButton;
class QrView;
class SectionTitle;

class BoletoPayment : public UiView
{
    Q_OBJECT
public:
    explicit BoletoPayment(QJsonObject purchase, QWidget *parent = nullptr);

    // The latest record: the one waited for, else the one the screen opened with.
    const QJsonObject &p() const;
    // "DD/MM/YYYY" of the due date in local time; "" when it does not read as a date-time.
    static QString dueDate(const QJsonValue &expiresAt);
    const WaitPurchase &waiting() const { return m_wait; }
    QrView *qr() const { return m_qr; }

protected:
    void showEvent(QShowEvent *e) override;
    void _rebuild() override;

private:
    void startWaitingLater();
    void onPurchaseDone(const QJsonObject &purchase);
    QJsonObject m_opened;
    WaitPurchase m_wait;
    bool m_started = false;
    PaymentTexts m_texts;
    SafeText *m_amount, *m_line, *m_due, *m_note;
    QWidget *m_live, *m_dead, *m_pix;
    PaymentCode *m_barcode;
    GradientButton *m_copy;
    GhostButton *m_pdf, *m_copyPix;
    QrView *m_qr;
};

// Who pays the boleto: {"name": the trimmed full name, "cpf": its eleven digits}; none when the sheet is closed
// or the calling screen is gone.
QCoro::Task<std::optional<QJsonObject>> askBoletoPayer(QWidget *context);
