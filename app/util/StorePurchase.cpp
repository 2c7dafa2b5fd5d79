/*
 * Runs coin purchases through a replaceable store client and turns the store's updates into
 * credited coins. init() subscribes once, each delivered list goes to _onPurchases, and that posts
 * a purchase to the server before telling the store it is complete, then emits result(). Without
 * store support init(), products() and buy() return at once, so callers need no check of their
 * own.
 */
#include "util/StorePurchase.h"

#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QPointer>

namespace {

// The desktop: no store to ask, nothing to buy.
class NoStore : public StoreClient
{
public:
    bool supported() const override { return false; }
    QCoro::Task<QMap<QString, StoreProduct>> query(QStringList) override { co_return QMap<QString, StoreProduct>{}; }
    QCoro::Task<void> buyConsumable(StoreProduct, QString) override { co_return; }
    QCoro::Task<void> complete(StoreUpdate) override { co_return; }
    void subscribe(std::function<void(QList<StoreUpdate>)>) override {}
};

} // namespace

StorePurchase::StorePurchase() : m_client(std::make_unique<NoStore>()) {}

StorePurchase &StorePurchase::instance()
{
    // Never deleted, so the `this` captured by the subscription in init() stays valid until the
    // process ends.
    static StorePurchase *one = new StorePurchase;
    return *one;
}

void StorePurchase::setClient(std::unique_ptr<StoreClient> client)
{
    m_client = client ? std::move(client) : std::make_unique<NoStore>();
    // The new client has no listener yet; without this reset a later init() would return early and
    // leave it unsubscribed.
    m_subscribed = false;
}

void StorePurchase::init()
{
    if (m_subscribed || !m_client->supported())
        return;
    m_subscribed = true;
    m_client->subscribe([this](QList<StoreUpdate> updates) {
        // The list and the object are passed as parameters because a coroutine copies those into
        // its frame; captures would die with the closure while the coroutine is still suspended.
        [](StorePurchase *self, QList<StoreUpdate> list) -> QCoro::Task<void> {
            try {
                auto handled = self->_onPurchases(std::move(list));
                co_await std::move(handled);
            } catch (...) {
            }
        }(this, std::move(updates));
    });
}

QCoro::Task<QMap<QString, StoreProduct>> StorePurchase::products(QStringList ids)
{
    if (!m_client->supported() || ids.isEmpty())
        co_return QMap<QString, StoreProduct>{};
    auto asked = m_client->query(std::move(ids));
    QMap<QString, StoreProduct> found = co_await std::move(asked);
    co_return found;
}

QCoro::Task<void> StorePurchase::buy(StoreProduct product, QString accountName)
{
    if (!m_client->supported())
        co_return;
    auto started = m_client->buyConsumable(std::move(product), std::move(accountName));
    co_await std::move(started);
}

QCoro::Task<void> StorePurchase::_onPurchases(QList<StoreUpdate> updates)
{
    using S = StoreUpdate::Status;
    for (const StoreUpdate &u : updates) {
        switch (u.status) {
        case S::pending:
            emit result(false, I18n::t(QStringLiteral("Pagamento pendente. As moedas entram quando a loja aprovar.")));
            break;
        case S::purchased:
        case S::restored: {
            // Signed out, there is no wallet to credit: the update is neither posted nor
            // completed.
            if (!Api::securityToken)
                break;
            try {
                const QJsonObject body = Json::kv("transactionId", u.transactionId);
                auto credited = Api::post(QStringLiteral("/wallet/purchase/apple"), body);
                co_await std::move(credited);
                // Reached only when the post succeeded. A failed credit throws past this, so the
                // store is not told that the purchase is complete.
                if (u.pendingCompletion) {
                    auto completed = m_client->complete(u);
                    co_await std::move(completed);
                }
                emit result(true, I18n::t(QStringLiteral("Moedas na sua carteira! Agora é só enviar presentes.")));
            } catch (const ApiException &e) {
                // The server's own message is shown, and the loop goes on with the next update.
                emit result(false, e.message);
            } catch (...) {
                co_return;
            }
            break;
        }
        case S::error:
        case S::canceled: {
            // No coins are due here, so the transaction is closed without asking the server.
            if (u.pendingCompletion) {
                auto completed = m_client->complete(u);
                co_await std::move(completed);
            }
            // A cancelled purchase still emits a result, with an empty text, so that listeners
            // learn it has ended.
            if (u.status == S::error)
                emit result(false, I18n::t(QStringLiteral("A compra não foi concluída.")));
            else
                emit result(false, QString());
            break;
        }
        case S::other:
            break;
        }
    }
}
