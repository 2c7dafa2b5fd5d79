/*
 * Builds the Pix payment page with three alternative bodies (paying, expired, closed) and shows
 * one of them according to the current purchase record. WaitPurchase polls the record and calls
 * _rebuild after a reply it accepts; a one-second tick calls it too, so the countdown and the
 * expiry move on between replies. When the record stops being pending, _done closes the page if it
 * was paid.
 */
#include "activity/sitePayment/PixPayment.h"

#include "Navigator.h"
#include "activity/sitePayment/PaymentClock.h"
#include "activity/sitePayment/PaymentQr.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr Icon kPixTimerOff = 0xe426; // timer_off
constexpr Icon kPixInfo = 0xe88e;     // info
constexpr int kPixQrSide = 240;

QWidget *pixCentred(QWidget *w)
{
    auto *box = new QWidget;
    auto *lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addStretch(1);
    lay->addWidget(w);
    lay->addStretch(1);
    return box;
}
} // namespace

PixPayment::PixPayment(QJsonObject purchase, QWidget *parent)
    : UiView(parent), m_opened(std::move(purchase)),
      m_wait(this, PurchaseRecord::pixKeys, [this] { _rebuild(); }, [this](const QJsonObject &p) { _done(p); })
{
    setObjectName(QStringLiteral("PixPayment"));
    QVBoxLayout *col = PaymentUi::page(this, I18n::t(QStringLiteral("Pagar com Pix")));
    using Tone = PaymentTexts::Tone;
    m_amount = m_texts.add({}, 26, Tone::display);
    m_amount->setObjectName(QStringLiteral("amount"));
    col->addWidget(m_amount);
    m_line = m_texts.add({}, 14, Tone::muted);
    m_line->setObjectName(QStringLiteral("coins"));
    col->addWidget(m_line);

    // Paying: QR, instructions, code, copy, waiting, countdown.
    m_live = new QWidget;
    auto *live = new QVBoxLayout(m_live);
    live->setContentsMargins(0, 8, 0, 0);
    live->setSpacing(14);
    m_qr = new QrView(kPixQrSide);
    m_qr->setObjectName(QStringLiteral("pixQr"));
    m_qrBox = pixCentred(m_qr);
    live->addWidget(m_qrBox);
    live->addWidget(m_texts.add(I18n::t(QStringLiteral(
                                    "Abra o app do seu banco, escolha pagar com Pix e leia o QR Code, ou copie o código abaixo.")),
                                14, Tone::muted));
    m_code = new PaymentCode(12.5, 3);
    m_code->setObjectName(QStringLiteral("pixCode"));
    live->addWidget(new Panel({.child = m_code, .inset = {14, 12, 14, 12}}));
    m_copy = new GradientButton({.label = I18n::t(QStringLiteral("Copiar código Pix")), .icon = Icons::copy});
    m_copy->setObjectName(QStringLiteral("copyPix"));
    live->addWidget(m_copy);
    live->addWidget(PaymentUi::waitingRow(m_texts));
    m_countdown = m_texts.add({}, 12.5, Tone::muted);
    m_countdown->setObjectName(QStringLiteral("countdown"));
    live->addWidget(m_countdown);
    col->addWidget(m_live);

    // Expired: start again from the shop.
    m_dead = new QWidget;
    auto *dead = new QVBoxLayout(m_dead);
    dead->setContentsMargins(0, 24, 0, 0);
    auto *back = new GhostButton({.label = I18n::t(QStringLiteral("Voltar")),
                                  .onTap = [this] { Navigator::close(this, false); }});
    back->setObjectName(QStringLiteral("back"));
    dead->addWidget(new EmptyState({.icon = kPixTimerOff,
                                    .title = I18n::t(QStringLiteral("Este Pix venceu. Volte e faça a compra de novo.")),
                                    .action = back}));
    col->addWidget(m_dead);

    // Refunded or another final status: the code is dead, so it no longer shows.
    m_over = new QWidget;
    auto *over = new QVBoxLayout(m_over);
    over->setContentsMargins(0, 24, 0, 0);
    m_final = m_texts.add({}, 15, Tone::text, 700);
    m_final->setObjectName(QStringLiteral("finalStatus"));
    auto *icon = new EmptyState({.icon = kPixInfo});
    over->addWidget(icon);
    over->addWidget(m_final);
    col->addWidget(m_over);

    // Calls the changed callback at once, and so _rebuild; the widgets that _rebuild touches have
    // to exist before this line.
    m_wait.startWaiting(m_opened);
    m_tick = PaymentClock::ticks().every(1000, [this] {
        if (Ui::mounted(this))
            _rebuild();
    });
    _rebuild();
}

// Gives a reference to the live record, not a copy: a later reply overwrites what it refers to.
// m_opened serves until startWaiting has stored a record.
const QJsonObject &PixPayment::current() const
{
    return m_wait.purchase() ? *m_wait.purchase() : m_opened;
}

QString PixPayment::code() const
{
    return Json::str(current(), u"pixCopiaECola");
}

QString PixPayment::status() const
{
    return PurchaseRecord::status(current());
}

std::optional<QDateTime> PixPayment::expiresAt() const
{
    return Format::parseDate(current().value(u"expiresAt"));
}

// FAILED counts as expired whatever the date. Otherwise the date must have passed while the status
// is still PENDING, so a purchase paid in time does not turn expired later, and one without a
// readable date does not expire here.
bool PixPayment::expired() const
{
    const QString s = status();
    if (s == QLatin1String("FAILED"))
        return true;
    const std::optional<QDateTime> at = expiresAt();
    return at && *at < PaymentClock::now() && s == QLatin1String("PENDING");
}

bool PixPayment::closedOtherwise() const
{
    const QString s = status();
    return s != QLatin1String("PENDING") && s != QLatin1String("PAID") && s != QLatin1String("FAILED");
}

QString PixPayment::remaining() const
{
    const std::optional<QDateTime> at = expiresAt();
    if (!at)
        return {};
    // Worked in microseconds and cut down to whole seconds: 125,900 ms left gives 125 s and the
    // text 2:05. Minutes are not folded into hours, so 3,600 s reads 60:00.
    const qint64 us = PaymentClock::now().msecsTo(*at) * 1000;
    // Tested before the division, which would round half a second past the deadline to 0 and show
    // 0:00 instead of the expired text.
    if (us < 0)
        return I18n::t(QStringLiteral("Pix vencido"));
    const qint64 seconds = us / 1000000;
    const QString m = QString::number(seconds / 60);
    const QString ss = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return I18n::t(QStringLiteral("Vence em {0}"), {m + u':' + ss});
}

void PixPayment::_rebuild()
{
    m_texts.restyle(this);
    const QJsonObject &p = current();
    m_amount->setText(Format::money(Json::integer(p, u"priceCentavos")));
    m_line->setText(PurchaseRecord::amountLine(p));
    const bool dead = expired();
    const bool over = !dead && closedOtherwise();
    m_dead->setVisible(dead);
    m_over->setVisible(over);
    // One of the three bodies is visible at a time. A PAID record keeps the paying one until _done
    // closes the page.
    m_live->setVisible(!dead && !over);
    if (over)
        m_final->setText(I18n::t(QStringLiteral("Esta compra não está mais aberta para pagamento: {0}"), {status()}));
    const QString c = code();
    // The empty test comes first, so setText is not called without a code. It returns false when
    // the code fits no QR version, which hides the picture while the text and the copy button
    // stay.
    m_qrBox->setVisible(!c.isEmpty() && m_qr->setText(c));
    m_code->setCode(c);
    GradientButton::Params b = m_copy->params();
    // Reads code() at the moment of the tap, so it copies the current record's code and not the
    // one from this rebuild. Without a code the button gets an empty handler.
    b.onTap = c.isEmpty() ? std::function<void()>() : [this] {
        PaymentUi::copy(this, code(), I18n::t(QStringLiteral("Código Pix copiado")));
    };
    m_copy->setParams(b);
    m_countdown->setText(remaining());
}

// Runs for any final status, after _rebuild has already shown the new record. Anything but PAID
// leaves the page open with the body chosen there.
void PixPayment::_done(const QJsonObject &purchase)
{
    if (PurchaseRecord::status(purchase) != QLatin1String("PAID"))
        return;
    Message::show(this, I18n::t(QStringLiteral("Pagamento confirmado! As moedas já estão na sua carteira.")));
    Navigator::close(this, true);
}
