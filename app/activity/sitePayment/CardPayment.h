#pragma once
// The card payment page: opened by the shop with what is bought; paying by card is not here yet, so the page
// only shows what it was opened with and leads back.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>

class CardPayment : public UiView
{
    Q_OBJECT
public:
    CardPayment(QJsonObject order, qint64 coins, qint64 sitePriceCentavos, QWidget *parent = nullptr);
    const QJsonObject &order() const { return m_order; }
    qint64 coins() const { return m_coins; }
    qint64 sitePriceCentavos() const { return m_price; }

private:
    QJsonObject m_order;
    qint64 m_coins, m_price;
};
