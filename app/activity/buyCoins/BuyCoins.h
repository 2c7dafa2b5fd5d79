#pragma once
// The coin shop: the service's packages, a free amount of coins when the service offers one, the choice of how
// to pay, and the hand-over to the payment screen. Closes true once a purchase is confirmed.
#include "component/Ui/Ui.h"
#include "util/StorePurchase.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>

class GradientButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SafeText;
class TextController;
class ToolSpinner;
class Field;

class BuyCoins : public UiView
{
    Q_OBJECT
public:
    static constexpr int kResumeMs = 5000;
    static constexpr int kMaxDigits = 9;

    explicit BuyCoins(QWidget *parent = nullptr);
    ~BuyCoins() override;

    QCoro::Task<void> load();
    const std::optional<QJsonObject> &packages() const { return m_packages; }
    std::optional<StoreProduct> productOf(const QJsonObject &package) const;
    double discount() const;
    // The free-amount terms; none when absent or without both bounds.
    std::optional<QJsonObject> custom() const;
    qint64 customCoins() const;
    qint64 customPrice(qint64 coins) const;
    QStringList customMethods(qint64 priceCentavos) const;
    // n coins at coinPrice centavos each, less discountPercent, in whole centavos (halves away from zero), at least 1.
    static qint64 priceOf(qint64 coins, qint64 coinPriceCentavos, double discountPercent);
    // Where a free amount may be bought: minCoins <= n <= maxCoins and not busy.
    bool customAllowed() const;

    QCoro::Task<void> choose(QJsonObject package);
    QCoro::Task<void> chooseCustom();
    // "store", "PIX", "CARD" or "BOLETO"; none when the sheet was closed.
    QCoro::Task<std::optional<QString>> paySheet(qint64 coins, QStringList methods, qint64 priceCentavos,
                                                 std::optional<StoreProduct> product = std::nullopt);
    QCoro::Task<void> buySite(QJsonObject order, QString method, qint64 coins, qint64 priceCentavos);
    QCoro::Task<void> buyStore(StoreProduct product);

    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    TextController *customField() const { return m_customText; }
    QWidget *busyLayer() const { return m_layer; }
    // The sheet's options in order (their values), for the sheet the shop would open.
    static QStringList sheetOrder(const QStringList &methods, bool storeProduct);

protected:
    void _rebuild() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void _built();
    void _rebuildTiles();
    void _rebuildCustom();
    void _resumed();
    void _storeResult(bool ok, const QString &message);

    std::optional<QJsonObject> m_packages;
    QMap<QString, StoreProduct> m_products;
    bool m_busy = false;
    bool m_flow = false; // a sheet or a payment screen is on its way
    TextController *m_customText;
    QTimer *m_resume;

    QWidget *m_spinner = nullptr, *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_layer = nullptr;
    QList<SafeText *> m_muted;
    QWidget *m_discountPanel = nullptr, *m_customPanel = nullptr, *m_packagesTitle = nullptr, *m_empty = nullptr;
    QWidget *m_tiles = nullptr;
    QVBoxLayout *m_tilesLayout = nullptr;
    SafeText *m_discountText = nullptr, *m_total = nullptr, *m_intro = nullptr, *m_range = nullptr,
             *m_customTitle = nullptr;
    GradientButton *m_customButton = nullptr;
};
