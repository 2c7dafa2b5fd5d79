#pragma once
// The coin purchase page (first form: the balance and the way back; the packages come with the wallet).
#include "component/Ui/Ui.h"

class BuyCoins : public UiView
{
    Q_OBJECT
public:
    explicit BuyCoins(QWidget *parent = nullptr);

protected:
    void _rebuild() override;

private:
    QCoro::Task<void> _load();
    class SafeText *m_balance;
};
