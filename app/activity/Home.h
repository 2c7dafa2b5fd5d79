#pragma once
// The home shell's rules and the rail's list of lives on air.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

namespace HomeRules {

// The narrow layout's bottom bar is left out while the feed tab shows a live or its clean mode.
bool barShown(int tab, bool liveInside, bool cleanShown);
// The wide layout's rail is left out while the feed tab is in theatre mode or shows a live.
bool railShown(int tab, bool theater, bool liveInside);
bool railCompact(int windowWidth);

// The rail's agency entries, one per agency of the member, in order.
QStringList agencyLabels(const QList<QJsonObject> &agencies);

} // namespace HomeRules

// The rail's "Ao vivo agora" rows: loaded when the rail is created and every 45 s while it exists.
class RailFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr int intervalMs = 45000;

    explicit RailFeed(QObject *parent = nullptr);

    const QList<QJsonObject> &rows() const { return m_rows; }
    QTimer &timer() { return m_timer; }
    void load();

signals:
    void changed();

private:
    static void _load(QPointer<RailFeed> self, quint64 seq);

    QList<QJsonObject> m_rows;
    QTimer m_timer;
    quint64 m_sent = 0;
    quint64 m_applied = 0;
};

// The screen of a signed-in member. So far it starts the session's services and keeps the selected tab;
// its tabs, bar and rail follow.
class Home : public UiView
{
    Q_OBJECT
public:
    explicit Home(QWidget *parent = nullptr);

    int tab() const { return m_tab; }
    void select(int index);
    // Bumped when the feed's tab is tapped while already selected; the feed reloads from the top.
    static int homeAgain() { return s_homeAgain; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    int m_tab = 0;
    bool m_started = false;
    static inline int s_homeAgain = 0;
};
