#pragma once
// The member's money: coins with the way to buy more, earnings with withdrawal and conversion, the statements
// and the purchases; and the purchase list, from which a pending Pix or boleto opens again.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class QVBoxLayout;
class ToolSpinner;

class Wallet : public UiView
{
    Q_OBJECT
public:
    explicit Wallet(QWidget *parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> buy();
    QCoro::Task<void> convert();
    const std::optional<QJsonObject> &record() const { return m_record; }

    struct Conversion
    {
        qint64 coins = 0; // whole coins the earnings buy
        qint64 bonus = 0;
        qint64 costCentavos = 0; // what those coins cost of the earnings
    };
    // None when nothing converts (no earnings for one coin, or a coin price below 1 centavo).
    static std::optional<Conversion> conversion(qint64 earningCentavos, qint64 coinPriceCentavos, double bonusPercent);
    std::optional<Conversion> conversion() const;

protected:
    void _rebuild() override;

private:
    void _open(QWidget *page, bool reload);
    std::optional<QJsonObject> m_record;
    QVBoxLayout *m_column;
    ToolSpinner *m_spinner;
    QWidget *m_content = nullptr;
    bool m_converting = false; // a second tap while one conversion runs asks nothing
};

class Purchases : public UiView
{
    Q_OBJECT
public:
    explicit Purchases(QWidget *parent = nullptr);

    static QString paidWith(const QJsonObject &purchase);
    static QString statusLabel(const QString &status);
    QCoro::Task<void> open(int row);
    const QList<QJsonObject> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }

protected:
    void _rebuild() override;

private:
    QCoro::Task<void> _load();
    bool m_loading = true;
    QList<QJsonObject> m_rows;
    QVBoxLayout *m_list;
    ToolSpinner *m_spinner;
    QWidget *m_empty;
};
