#include "activity/sitePayment/CardPayment.h"

#include "Navigator.h"
#include "activity/sitePayment/PaymentParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QVBoxLayout>

CardPayment::CardPayment(QJsonObject order, qint64 coins, qint64 sitePriceCentavos, QWidget *parent)
    : UiView(parent), m_order(std::move(order)), m_coins(coins), m_price(sitePriceCentavos)
{
    setObjectName(QStringLiteral("CardPayment"));
    QVBoxLayout *col = PaymentUi::page(this, I18n::t(QStringLiteral("Cartão de crédito")));
    auto *back = new GhostButton({.label = I18n::t(QStringLiteral("Voltar")), .onTap = [this] { Navigator::close(this); }});
    col->addWidget(new EmptyState({.icon = Icons::coins,
                                   .title = I18n::t(QStringLiteral("{0} moedas"), {Format::coins(m_coins)}),
                                   .text = Format::money(m_price),
                                   .action = back}));
}
