#pragma once
// One account's statement: its balance and its entries, 30 a page, for a member's coins or earnings, an
// agency or the platform.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class GhostButton;
class QVBoxLayout;
class SafeText;
class ToolSpinner;
class EmptyState;

class Statement : public UiView
{
    Q_OBJECT
public:
    static constexpr int kPage = 30;

    // kind: "COIN", "EARNING" or none; coins: amounts and balance are coins, else centavos.
    Statement(QString title, QString path, std::optional<QString> kind = std::nullopt, bool coins = false,
              QWidget *parent = nullptr);

    // The first page again (reset) or the next one; a call while a page loads is dropped.
    QCoro::Task<void> load(bool reset = false);
    QString value(qint64 amount) const;
    static QString value(qint64 amount, bool coins);

    const QList<QJsonObject> &rows() const { return m_rows; }
    std::optional<qint64> balance() const { return m_balance; }
    qint64 total() const { return m_total; }
    int page() const { return m_page; }
    bool loading() const { return m_loading; }
    bool canLoadMore() const { return !m_loading && !m_rows.isEmpty() && m_rows.size() < m_total; }

protected:
    void _rebuild() override;

private:
    void _rebuildRows();
    QString m_path;
    std::optional<QString> m_kind;
    bool m_coins;
    QList<QJsonObject> m_rows;
    std::optional<qint64> m_balance; // none until a page came: never a false zero
    qint64 m_total = 0;
    int m_page = 1;
    bool m_loading = false;
    int m_shownRows = -1;

    SafeText *m_balanceLabel, *m_balanceValue;
    QVBoxLayout *m_list;
    ToolSpinner *m_spinner;
    GhostButton *m_more;
    EmptyState *m_empty;
};
