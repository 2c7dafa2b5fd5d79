#pragma once
// "Pessoas" of the discovery screen: find members by name or @ (350 ms after the last keystroke), page by
// page; with no query the running lives and the follow suggestions. Follow, unblock or open a member in place.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <optional>

class EmptyState;
class Field;
class IconButton;
class PeopleRowsView;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TextController;

class PeopleSearch : public UiView
{
    Q_OBJECT
public:
    explicit PeopleSearch(bool searchMode, QWidget *parent = nullptr);

    static constexpr int kDebounceMs = 350;

    // The state, as the screen shows it.
    const QString &query() const { return m_query; }
    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    const QList<QJsonObject> &lives() const { return m_lives; }
    int page() const { return m_page; }
    bool more() const { return m_more; }
    bool loadingMore() const { return m_loadingMore; }
    int seq() const { return m_seq; }
    Field *field() const { return m_field; }
    QScrollArea *list() const { return m_scroll; }
    bool clearShown() const;
    // The text shown for an empty result; empty while rows are shown or loading.
    QString emptyText() const;

    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> loadLives();
    QCoro::Task<void> refresh();
    // Every change of the field's text.
    void typed(const QString &text);
    // The keyboard's search action: the first page again, even for the same query.
    void search();
    void clear();
    void follow(const QString &id);
    QCoro::Task<void> openUser(QJsonObject user);
    QCoro::Task<void> unblock(QJsonObject user);

signals:
    // After every change of what the list shows.
    void changed();

protected:
    void showEvent(QShowEvent *e) override;
    void _rebuild() override;

private:
    void _settle();
    void _rowsReset();
    void _apply(const QString &id, bool following, std::optional<QJsonValue> followers);
    QCoro::Task<void> _openLive(QJsonObject live);
    void _strip();

    bool m_searchMode;
    bool m_focused = false;
    TextController *m_controller;
    Field *m_field;
    IconButton *m_clear;
    QTimer *m_debounce;
    QString m_query;
    std::optional<QList<QJsonObject>> m_rows;
    QList<QJsonObject> m_lives;
    int m_page = 1;
    bool m_more = false;
    bool m_loadingMore = false;
    int m_seq = 0;

    QScrollArea *m_scroll;
    QWidget *m_livesTitle;
    QScrollArea *m_strip;
    QWidget *m_suggestions;
    QWidget *m_spinner;
    PeopleRowsView *m_rowsView;
    EmptyState *m_noneFound;
    EmptyState *m_allFollowed;
    QWidget *m_moreSpinner;
};
