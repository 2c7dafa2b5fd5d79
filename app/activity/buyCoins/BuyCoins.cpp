#include "activity/buyCoins/BuyCoins.h"

#include "Navigator.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QPointer>
#include <QVBoxLayout>

BuyCoins::BuyCoins(QWidget *parent) : UiView(parent)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(14);
    m_balance = new SafeText({}, ZomlyTheme::display(28), body);
    m_balance->setAlignment(Qt::AlignCenter);
    col->addStretch();
    col->addWidget(new EmptyState({Icons::coins, I18n::t(QStringLiteral("Comprar moedas")),
                                   I18n::t(QStringLiteral("Os pacotes de moedas aparecem aqui em breve.")), nullptr},
                                  body));
    col->addWidget(m_balance);
    col->addWidget(new GhostButton({I18n::t(QStringLiteral("Voltar")), [this] { Navigator::close(this); }}, body));
    col->addStretch();
    auto *frame = new PageFrame({I18n::t(QStringLiteral("Comprar moedas")), {}, body}, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(frame);
    [](QPointer<BuyCoins> self) -> QCoro::Task<void> {
        try {
            if (self)
                co_await self->_load();
        } catch (...) {
        }
    }(this);
}

void BuyCoins::_rebuild() {}

QCoro::Task<void> BuyCoins::_load()
{
    QPointer<BuyCoins> self(this);
    const QJsonValue wallet = co_await Api::get(QStringLiteral("/wallet"));
    if (!self)
        co_return;
    const auto coins = Json::integer(wallet.toObject().value(u"coins"));
    if (coins)
        m_balance->setText(I18n::t(QStringLiteral("Seu saldo: {0} moedas"), {Format::coins(*coins)}));
}
