#pragma once
// Who follows a member and whom the member follows: two tabs of people rows, 20 a page, follow in place.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <optional>

class EmptyState;
class PeopleRowsView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SafeText;

// One tab: "followers" or "following" of a member.
class FollowTab : public UiView
{
    Q_OBJECT
public:
    FollowTab(QString userId, QString list, QWidget *parent = nullptr);

    const QString &list() const { return m_list; }
    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    const std::optional<QString> &error() const { return m_error; }
    int page() const { return m_page; }
    bool more() const { return m_more; }
    bool loadingMore() const { return m_loadingMore; }
    bool isMe() const;
    QScrollArea *scroll() const { return m_scroll; }
    // The empty list's text by list and owner.
    QString emptyText() const;

    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();
    void follow(const QString &id);
    QCoro::Task<void> openUser(QJsonObject row);

signals:
    void changed();

protected:
    void _rebuild() override { _settle(); }

private:
    void _settle();
    void _rowsReset();
    void _apply(const QString &id, bool following, std::optional<QJsonValue> followers);
    QCoro::Task<QJsonValue> _get(QJsonObject query);

    QString m_userId, m_list;
    std::optional<QList<QJsonObject>> m_rows;
    std::optional<QString> m_error;
    int m_page = 1;
    bool m_more = false;
    bool m_loadingMore = false;
    int m_seq = 0;
    QScrollArea *m_scroll;
    QWidget *m_spinner;
    EmptyState *m_errorState = nullptr;
    EmptyState *m_emptyState = nullptr;
    QVBoxLayout *m_col;
    PeopleRowsView *m_rowsView;
    QWidget *m_moreSpinner;
};

class FollowListPage : public UiView
{
    Q_OBJECT
public:
    FollowListPage(QString userId, QString username, int initialTab, QWidget *parent = nullptr);
    int currentTab() const { return m_current; }
    void showTab(int tab);
    // The tab's content, once it was shown (tabs are made when first shown and kept).
    FollowTab *tab(int index) const { return m_tabs[index]; }
    QWidget *tabButton(int index) const { return m_buttons[index]; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    QString m_userId, m_username;
    int m_current = -1;
    SafeText *m_title;
    QWidget *m_buttons[2];
    FollowTab *m_tabs[2] = {nullptr, nullptr};
    QStackedWidget *m_stack;
};
