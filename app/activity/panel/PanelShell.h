#pragma once
// The frame both panels run in: a menu of entries (a column beside the page in a wide window, a drawer in a
// narrow one), the page of the chosen entry, and the settings page with its own tabs.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class Counter;
class Navigator;
class PanelShell;
class QVBoxLayout;
class QScrollArea;
class UnreadBadge;

// One entry of a panel's menu or one tab of its settings page.
struct PanelItem
{
    QString key;
    Icon icon = Icons::none;
    QString label; // translated; the title a framed page is shown under
    std::function<QWidget *()> builder;
    bool framed = false;
    Counter *badge = nullptr;
};

// The button of one menu entry or settings tab: the icon alone (label as tooltip) when compact, else icon,
// label and the unread pill at the row's end.
class PanelMenuButton : public UiView
{
    Q_OBJECT
public:
    PanelMenuButton(Icon icon, QString label, bool compact, bool selected, Counter *badge, std::function<void()> onTap,
                    QWidget *parent = nullptr);
    bool compact() const { return m_compact; }
    bool selected() const { return m_selected; }
    QString label() const { return m_label; }
    // The pill shown over or after the icon; null while the badge is 0 or below.
    UnreadBadge *pill() const;
    // The fill's strength now, 0..1 (it follows the selection in 200 ms).
    double fill() const { return m_fill; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _badge(int value);
    Icon m_icon;
    QString m_label;
    bool m_compact;
    bool m_selected;
    std::function<void()> m_onTap;
    UnreadBadge *m_pill;
    double m_fill;
    QVariantAnimation m_anim;
};

// The marker above a shell's pages that carries the shell's `go`. It wraps the pages the narrow layout pushes
// on the root stack and the wide layout's page area.
class PanelNav : public QWidget
{
    Q_OBJECT
public:
    PanelNav(PanelShell *shell, QWidget *child, QWidget *parent = nullptr);
    // Opens the key in the nearest shell above context; none outside any shell.
    static std::optional<QCoro::Task<void>> open(QWidget *context, const QString &key);
    static PanelShell *shellOf(const QWidget *context);
    QWidget *child() const { return m_child; }

private:
    QPointer<PanelShell> m_shell;
    QWidget *m_child;
};

// The page of the reserved key "settings": one tab at a time, a side list from a body 760 wide, else chips.
class SettingsPage : public UiView
{
    Q_OBJECT
public:
    SettingsPage(QList<PanelItem> tabs, std::optional<QString> initial, QWidget *parent = nullptr);

    QString tab() const { return m_tab; }
    QCoro::Task<void> select(QString key);
    // The tab's page now shown, inside its embedding marker.
    QWidget *content() const { return m_content; }
    bool sideList() const { return m_side; }
    QList<QWidget *> tabButtons() const { return m_buttons; }

    // The width from which the tabs are listed down the side.
    static constexpr int kSideFrom = 760;
    static constexpr int kSideWidth = 224;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void _rebuild() override;

private:
    void _layout(bool side);
    void _showTab();
    void _syncButtons();
    QCoro::Task<bool> _guard();
    QList<PanelItem> m_tabs;
    QString m_tab;
    bool m_side = false;
    bool m_laidOut = false;
    bool m_guarded = false;
    QWidget *m_body;
    QWidget *m_bar = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentBox = nullptr;
    QList<QWidget *> m_buttons;
};

class PanelShell : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString title;
        std::optional<QString> subtitle;
        QString initial = QStringLiteral("home");
        QList<PanelItem> items;
        QList<PanelItem> settings;
    };
    enum class Layout { full, compact, drawer };

    static constexpr int kCompactWidth = 76;
    static constexpr int kFullWidth = 248;
    static constexpr int kFullFrom = 1180;
    static constexpr int kDrawerWidth = 280;

    explicit PanelShell(Params p, QWidget *parent = nullptr);

    QCoro::Task<void> go(QString key);
    QCoro::Task<void> back();
    const PanelItem *find(const QString &key) const;
    QWidget *page(const QString &key, const std::optional<QString> &tab);

    const Params &params() const { return m_p; }
    QString current() const { return m_current; }
    std::optional<QString> settingsTab() const { return m_settingsTab; }
    Layout mode() const { return m_layout; }
    // The layout of a window of that size.
    static Layout layoutFor(QSize window);
    // Wide layout: the nested page stack; narrow: none.
    Navigator *pages() const { return m_pages; }
    bool drawerOpen() const;
    void openDrawer();
    void closeDrawer();
    // The menu now shown (the column or the drawer's), and its buttons in order.
    QWidget *menu() const { return m_menu; }
    QList<PanelMenuButton *> menuButtons() const;
    // The narrow layout's title and body.
    QString barTitle() const;
    QWidget *body() const { return m_body; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    // keepPages: a change of window size carries the open page over, with its state and unsaved edits.
    void _build(bool keepPages = false);
    QWidget *_menu(bool compact, bool drawer);
    QWidget *_framed(const PanelItem &item, QWidget *view);
    void _freshPages();
    void _pushKept(QWidget *pages);
    QCoro::Task<bool> _guard();

    Params m_p;
    QString m_current;
    std::optional<QString> m_settingsTab;
    Layout m_layout = Layout::drawer;
    bool m_built = false;
    bool m_started = false;
    QWidget *m_root = nullptr;
    QWidget *m_menu = nullptr;
    QPointer<Navigator> m_pages;
    QWidget *m_pageBox = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_drawer = nullptr;
    QWidget *m_scrim = nullptr;
    class SafeText *m_barTitle = nullptr;
};
