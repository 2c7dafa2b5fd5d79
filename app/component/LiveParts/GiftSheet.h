#pragma once
// The viewer's gift sheet: the coin balance with a way to buy coins, the choice of recipient when guests
// take gifts, the member's favourites, the whole catalog in the chosen order, and the send of a tapped gift
// after its confirmation. A successful send closes the sheet and starts a one-tap combo.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class GiftImage;
class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class ToolSpinner;

class GiftSheet : public UiView
{
    Q_OBJECT
public:
    // The preference key of the order, one value for every member of the machine.
    static inline const QString kOrderKey = QStringLiteral("giftSheetOrder");
    static constexpr int kMaxFavorites = 4;
    static constexpr double kGridShare = 0.36; // of the screen's height

    struct Params
    {
        QString toId;
        QString liveId;
        std::function<void()> onRecharge;
        std::optional<QString> giftId;
        QList<QJsonObject> recipients; // the streamer first; empty when there is no choice
    };

    // Opens the sheet over context; completes when it closes.
    static QCoro::Task<void> open(QWidget *context, std::optional<QString> giftId, QString liveId,
                                  std::function<void()> onRecharge, QList<QJsonObject> recipients, QString toId);

    explicit GiftSheet(Params p, QWidget *parent = nullptr);

    // The rules of the sheet.
    static qint64 coinsOf(const QJsonObject &gift);
    // "desc": dearest first; "recent": by place in recent (others after it), then cheapest first; anything
    // else: cheapest first. Equal prices keep the catalog's order.
    static QList<QJsonObject> sorted(const QList<QJsonObject> &gifts, const QString &order, const QStringList &recent);
    // The favourites after a tap on a star: removed when there, else appended; a fifth is refused.
    struct Toggle
    {
        QStringList favorites;
        bool refused = false;
    };
    static Toggle toggled(const QStringList &favorites, const QString &id);
    // The nickname of the recipient with that id, through the text defence; none when no one has it.
    static std::optional<QString> recipientName(const QList<QJsonObject> &recipients, const QString &to);
    static QString hint(const QList<QJsonObject> &recipients, const QString &to);
    // A reply's list of ids as texts: numbers by their digits, other items skipped; not a list gives none.
    static QStringList idsOf(const QJsonValue &list);

    // What it holds now.
    bool loading() const { return !m_gifts.has_value(); }
    bool busy() const { return m_busy; }
    qint64 balance() const { return m_balance; }
    std::optional<QString> selected() const { return m_selected; }
    QString to() const { return m_to; }
    QString order() const { return m_order; }
    QStringList favorites() const { return m_favorites; }
    QStringList recent() const { return m_recent; }
    bool isFavorite(const QString &id) const { return m_favorites.contains(id); }
    // The tiles on screen: the favourites grid and the whole catalog, in their order.
    QList<QWidget *> favoriteTiles() const { return m_favTiles; }
    QList<QWidget *> tiles() const { return m_tiles; }
    QList<QWidget *> orderChips() const { return m_chips; }
    QList<QWidget *> recipientViews() const { return m_recipientViews; }
    QString hintText() const;
    QScrollArea *grid() const { return m_gridArea; }

    // The member's actions.
    void send(const QJsonObject &gift);
    void toggleFavorite(const QString &id);
    void setOrder(const QString &order);
    void setRecipient(const QString &id);

protected:
    void _rebuild() override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _send(QJsonObject gift);
    QCoro::Task<void> _putFavorites(QStringList before, QStringList now);
    void _apply();
    void _applyRecipients();
    void _applyGrids();
    int _screenHeight() const;

    Params m_p;
    std::optional<QList<QJsonObject>> m_gifts;
    qint64 m_balance = 0;
    std::optional<QString> m_selected;
    QString m_to;
    bool m_busy = false;
    QStringList m_favorites, m_recent;
    QString m_order = QStringLiteral("asc");
    QString m_gridKey;

    SafeText *m_title = nullptr, *m_balanceText = nullptr, *m_hint = nullptr, *m_empty = nullptr;
    SafeText *m_favCaption = nullptr, *m_favHint = nullptr, *m_toCaption = nullptr;
    QWidget *m_recharge = nullptr;
    QWidget *m_recipientsBox = nullptr, *m_content = nullptr, *m_favBox = nullptr, *m_gridBox = nullptr;
    QHBoxLayout *m_recipientsRow = nullptr;
    QGridLayout *m_favGrid = nullptr, *m_grid = nullptr;
    QScrollArea *m_gridArea = nullptr;
    ToolSpinner *m_spinner = nullptr;
    QList<QWidget *> m_favTiles, m_tiles, m_chips, m_recipientViews;
};
