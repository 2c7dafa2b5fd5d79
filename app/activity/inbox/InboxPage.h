#pragma once
// The administrators' support inbox: the conversations that reach the platform by WhatsApp, Instagram and
// e-mail, filtered by five chips, searched, paged back in time, and reloaded shortly after the service says
// something changed. Every load sets the inbox's unread counter (the panel's badge).
#include "activity/inbox/InboxDisplay.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <optional>

class Chip;
class InboxList;
class QLineEdit;
class QStackedLayout;

class InboxPage : public UiView
{
    Q_OBJECT
public:
    static constexpr int kPage = 30;
    static constexpr int kReloadMs = 500;
    static constexpr int kSearchMs = 450;
    static constexpr int kMoreMarginPx = 300;

    explicit InboxPage(QWidget *parent = nullptr);
    ~InboxPage() override;

    // The chips in order: key and label.
    static QList<QPair<QString, QString>> filters();
    // The query of a filter and a search text: "unread" = "1", or the channel; then the trimmed search.
    static QJsonObject query(const QString &filter, const QString &search);
    QJsonObject query() const;

    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();
    void setFilter(const QString &key);
    QCoro::Task<void> open(InboxConversation conversation);

    // None while the first page of the filter loads.
    const std::optional<QList<InboxConversation>> &conversations() const { return m_conversations; }
    const QString &filter() const { return m_filter; }
    bool more() const { return m_more; }
    bool loadingMore() const { return m_loadingMore; }
    QLineEdit *searchBox() const { return m_search; }
    QList<Chip *> chips() const { return m_chips; }
    InboxList *list() const { return m_list; }
    bool spinnerShown() const;
    // The empty state's title when it shows, else "".
    QString emptyTitle() const;
    QString emptyText() const;
    QList<InboxRow *> rows() const; // those built, in order

signals:
    void loaded();
    void redrawn();

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _event(const QJsonObject &event);
    void _typed();
    void _redraw();
    void _drawList();
    void _scrolled(int value, int maximum);
    bool _alive() const;
    static QString _key(const InboxConversation &c);

    std::optional<QList<InboxConversation>> m_conversations;
    QStringList m_keys;
    QString m_filter;
    bool m_more = true, m_loadingMore = false;
    int m_loads = 0;
    int m_reloads = 0, m_searches = 0;

    QLineEdit *m_search;
    QList<Chip *> m_chips;
    QStackedLayout *m_stack;
    QWidget *m_spinner;
    InboxList *m_list;
    QString m_emptyTitle, m_emptyText;
};
