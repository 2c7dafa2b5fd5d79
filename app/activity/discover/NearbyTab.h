#pragma once
// "Perto" of the discovery screen: the lives and the members near the member. Before it lists anything it
// needs the device location, and it explains each obstacle with the one action that removes it.
#include "component/Ui/Ui.h"
#include "util/Location.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QJsonObject>
#include <QList>
#include <optional>

class EmptyState;
class LiveGrid;
class PersonRow;
class QScrollArea;
class QVBoxLayout;
class SectionTitle;
class ToolSpinner;

class NearbyTab : public UiView
{
    Q_OBJECT
public:
    enum class Shown { busy, explain, lists };

    explicit NearbyTab(QWidget *parent = nullptr);

    QCoro::Task<void> start(bool ask = false);
    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();
    QJsonObject _query(int page) const;

    Shown shown() const;
    const std::optional<LocationState> &state() const { return m_state; }
    bool busy() const { return m_busy; }
    bool noFix() const { return m_noFix; }
    const std::optional<Position> &position() const { return m_position; }
    const QList<QJsonObject> &lives() const { return m_lives; }
    const QList<QJsonObject> &people() const { return m_people; }
    bool visibleToOthers() const { return m_visible; }
    int page() const { return m_page; }
    bool more() const { return m_more; }
    bool loadingMore() const { return m_loadingMore; }
    // The explanation shown: its title and its button's label (empty while none shows).
    QString explanationTitle() const;
    QString explanationButton() const;
    // Runs the explanation's button.
    void explanationAction();
    QScrollArea *scrollArea() const { return m_scroll; }
    LiveGrid *grid() const { return m_grid; }
    QList<PersonRow *> rows() const;
    bool noticeShown() const;
    bool emptyShown() const;

signals:
    void changed();

protected:
    void _rebuild() override;

private:
    struct Explanation
    {
        Icon icon;
        QString title, text, button;
        Icon buttonIcon;
    };
    std::optional<Explanation> _explanation() const;
    void _ask();
    void _fillPeople(qsizetype from);
    void _follow(const QString &id);
    QCoro::Task<void> _openLive(QJsonObject live);
    void _scrolled(int value);

    std::optional<LocationState> m_state;
    bool m_busy = true;
    bool m_noFix = false;
    std::optional<Position> m_position;
    QList<QJsonObject> m_lives;
    QList<QJsonObject> m_people;
    bool m_visible = true;
    int m_page = 1;
    bool m_more = false;
    bool m_loadingMore = false;
    int m_seq = 0;
    QString m_explained; // the explanation's title now built

    ToolSpinner *m_spinner;
    QScrollArea *m_explainScroll;
    QWidget *m_explainBox;
    QScrollArea *m_scroll;
    QWidget *m_notice;
    EmptyState *m_empty;
    SectionTitle *m_livesTitle;
    LiveGrid *m_grid;
    SectionTitle *m_peopleTitle;
    QVBoxLayout *m_rowsBox;
    QList<PersonRow *> m_rows;
    QHash<QString, QPointer<PersonRow>> m_views;
    ToolSpinner *m_moreSpinner;
};
