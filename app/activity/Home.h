#pragma once
// The home shell: its layout rules, the rail's list of lives on air, the screen, its bottom bar and rail.
#include "component/Ui/Ui.h"
#include "util/Chat.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <functional>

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

class HomeBar;
class HomeRail;
class MenuFooter;

// One tab of the shell.
struct HomeTab
{
    QString label; // translated
    Icon icon = Icons::none;    // selected
    Icon iconOff = Icons::none; // otherwise
    Counter *badge = nullptr;
};

// The screen of a signed-in member: the four main pages as tabs, a bottom bar on narrow windows and a
// side rail with the lives on air on wide ones, and the create button that leads to a video or a live.
class Home : public UiView
{
    Q_OBJECT
public:
    explicit Home(QWidget *parent = nullptr);

    // Built afresh: the labels follow the language.
    static QList<HomeTab> tabs();

    int tab() const { return m_tab; }
    void select(int index);
    QCoro::Task<void> create();
    QCoro::Task<void> goLive();

    QWidget *page(int index) const { return m_pages.value(index); }
    bool wide() const { return m_wide; }
    // The bar or rail currently in the layout (none while left out).
    HomeBar *bar() const;
    HomeRail *rail() const { return m_rail; }

    // The create sheet's choice ("video", "live" or none); tests answer it.
    static inline std::function<QCoro::Task<QVariant>(QWidget *context)> askCreate;
    static QCoro::Task<QVariant> createSheet(QWidget *context);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _changed();
    void _place();

    int m_tab = 0;
    bool m_started = false;
    bool m_wide = false;
    QList<QWidget *> m_pages;
    QWidget *m_content;
    HomeBar *m_bar;
    QPointer<HomeRail> m_rail;
};

// The narrow layout's bottom bar: tab 0, tab 1, the create button, tab 2, tab 3.
class HomeBar : public UiView
{
    Q_OBJECT
public:
    static constexpr int barHeight = 62;
    HomeBar(Home *home);
    void setTab(int tab);
    // The slots in order (four tabs and the create button in the middle).
    QList<QWidget *> items() const { return m_slots; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    Home *m_home;
    QList<QWidget *> m_slots;
};

// The wide layout's side rail.
class HomeRail : public UiView
{
    Q_OBJECT
public:
    HomeRail(bool compact, int index, std::function<void(int)> onSelect, std::function<void()> onCreate);

    bool compact() const { return m_compact; }
    int railWidth() const { return m_compact ? 76 : 236; }
    void setState(bool compact, int index);
    RailFeed *feed() const { return m_feed; }
    // The header "Ao vivo agora" is shown.
    bool headerShown() const;
    QList<QWidget *> liveRows() const;
    QList<QWidget *> buttons() const;
    MenuFooter *footer() const { return m_footer; }
    void refreshFooter();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    void _build();
    void _rows();

    bool m_compact;
    int m_index;
    std::function<void(int)> m_onSelect;
    std::function<void()> m_onCreate;
    RailFeed *m_feed;
    QWidget *m_body = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_footerBox = nullptr;
    MenuFooter *m_footer = nullptr;
    QList<QWidget *> m_buttons;
};
