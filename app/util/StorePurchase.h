#pragma once
// The phone stores' in-app purchases of coin packages. This desktop has no store: products are none at once,
// init subscribes to nothing and no result is ever produced. The handling of store updates is kept for a
// client that has one (and for tests, through a fake client).
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct StoreProduct
{
    QString id;
    QString price; // the store's own price text, currency included
};

struct StoreUpdate
{
    enum class Status { pending, purchased, restored, error, canceled, other };
    Status status = Status::other;
    QString transactionId;
    bool pendingCompletion = false;
};

// The platform's in-app purchase client.
class StoreClient
{
public:
    virtual ~StoreClient() = default;
    virtual bool supported() const = 0;
    virtual QCoro::Task<QMap<QString, StoreProduct>> query(QStringList ids) = 0;
    virtual QCoro::Task<void> buyConsumable(StoreProduct product, QString accountName) = 0;
    virtual QCoro::Task<void> complete(StoreUpdate update) = 0;
    // Delivers every list of purchase updates to `listener`.
    virtual void subscribe(std::function<void(QList<StoreUpdate>)> listener) = 0;
};

class StorePurchase : public QObject
{
    Q_OBJECT
public:
    static StorePurchase &instance();

    void init();
    QCoro::Task<QMap<QString, StoreProduct>> products(QStringList ids);
    QCoro::Task<void> buy(StoreProduct product, QString accountName);

    // Handles one list of updates, one after the other.
    QCoro::Task<void> _onPurchases(QList<StoreUpdate> updates);

    // Tests put a fake store in place (none: the desktop's, which has no store).
    void setClient(std::unique_ptr<StoreClient> client);
    StoreClient &client() { return *m_client; }

signals:
    // (ok, message): a store purchase ended; an empty message is shown as nothing.
    void result(bool ok, const QString &message);

private:
    StorePurchase();
    std::unique_ptr<StoreClient> m_client;
    bool m_subscribed = false;
};
