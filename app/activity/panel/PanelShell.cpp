/*
 * Lays out a panel as a menu plus pages, in a form chosen from the window's size. Wide windows get
 * a menu card beside a page card with its own Navigator; narrow ones show the first entry's page
 * under a bar, with the menu in a drawer and other pages pushed on the surrounding Navigator. Menu
 * choices go through PanelShell::go, which asks about unsaved edits and then rebuilds or pushes.
 * PanelNav wraps pages so that code inside them can find the shell through its parents.
 * SettingsPage is a page of tabs that follows the same ask-first rule. Nothing is built before the
 * first show, since the form depends on the window.
 */
#include "activity/panel/PanelShell.h"

#include "Navigator.h"
#include "activity/messages/Messages.h"
#include "activity/panel/Panel.h"
#include "component/PanelEmbed.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Chat.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

namespace {

constexpr Icon kShellMenu = 0xe5d2;     // menu
constexpr Icon kShellBackToApp = 0xe63a; // ondemand_video
constexpr Icon kShellGear = 0xe8b8;     // settings

// A divider one pixel thick whose length is left to the layout; its colour is read at each paint,
// so it follows the palette.
class ShellLine : public QWidget
{
public:
    explicit ShellLine(bool vertical)
    {
        if (vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ZomlyPalette::of(this).border);
    }
};

// The menu's card: the palette's vertical gradient with a thin border; the drawer fills its second background.
class ShellMenuCard : public QWidget
{
public:
    explicit ShellMenuCard(bool drawer) : m_drawer(drawer) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_drawer) {
            p.fillRect(rect(), pal.bg2);
            return;
        }
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, pal.bg2);
        g.setColorAt(1, pal.bg);
        p.setBrush(g);
        p.setPen(QPen(pal.border, 1));
        // The half-pixel inset puts the centre of the one-pixel pen on pixel centres, so the
        // border stays sharp and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    }

private:
    bool m_drawer;
};

// The card behind the wide layout's pages, with the same outline as the menu card but a flat fill.
class ShellPageCard : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(pal.bg);
        p.setPen(QPen(pal.border, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    }
};

// The dark veil between the page and the open drawer. It covers the whole shell, so a press
// outside the drawer lands here and closes it instead of reaching the page.
class ShellScrim : public QWidget
{
public:
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 120));
    }
    void mousePressEvent(QMouseEvent *) override
    {
        if (onTap)
            onTap();
    }
};

// The back request of a page that is gone.
QCoro::Task<bool> allowBack() { co_return true; }

// Takes ownership of the content through setWidget. Both the viewport and the content are kept
// from filling their background, so the card painted behind them shows through.
QScrollArea *shellScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    return scroll;
}

QVBoxLayout *shellColumn(QWidget *w, QMargins margins = {}, int spacing = 0)
{
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(margins);
    col->setSpacing(spacing);
    return col;
}

} // namespace

// ---- PanelMenuButton

PanelMenuButton::PanelMenuButton(Icon icon, QString label, bool compact, bool selected, Counter *badge,
                                 std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_icon(icon), m_label(std::move(label)), m_compact(compact), m_selected(selected),
      m_onTap(std::move(onTap)), m_fill(selected ? 1 : 0)
{
    setObjectName(QStringLiteral("panelButton"));
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the Tab key alone, so a mouse click does not leave a focus ring on the
    // button.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_label);
    // The compact form paints no label, so the tooltip is where it can be read.
    if (m_compact)
        setToolTip(plainToolTip(m_label));
    setSizePolicy(m_compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pill = new UnreadBadge(0, this);
    m_pill->hide();
    m_anim.setDuration(200);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.toDouble();
        update();
    });
    if (badge) {
        connect(badge, &Counter::changed, this, [this](int v) { _badge(v); });
        // Counter::changed covers later changes only; the value at this moment has to be read
        // separately.
        _badge(badge->value());
    }
}

// Asks whether the pill would show within this button, so the answer does not depend on the button
// itself being on screen.
UnreadBadge *PanelMenuButton::pill() const { return m_pill->isVisibleTo(this) ? m_pill : nullptr; }

void PanelMenuButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    startSelectionFill(m_anim, m_fill, selected);
    // Repaints at once for the new icon and text colours, which do not wait for the fill's
    // animation.
    update();
}

QSize PanelMenuButton::sizeHint() const
{
    if (m_compact)
        return {52, 48};
    return {200, 44};
}

void PanelMenuButton::_badge(int value)
{
    m_pill->setCount(value);
    m_pill->setVisible(value > 0);
    // Reused to place the pill again after its count changes. The null event is why resizeEvent
    // must not look at its argument.
    resizeEvent(nullptr);
    update();
}

void PanelMenuButton::resizeEvent(QResizeEvent *)
{
    if (m_compact)
        m_pill->move(width() / 2 + 4, 2);
    else
        m_pill->move(width() - m_pill->width() - 10, (height() - m_pill->height()) / 2);
}

void PanelMenuButton::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    paintSelectionFill(p, pal, box, m_fill, 14);
    if (hasFocus())
        Ui::paintFocusRing(p, this, box, 14);
    const QColor iconColor = m_selected ? pal.orange : pal.muted;
    if (m_compact) {
        Ui::paintIcon(p, box, m_icon, iconColor, 22);
        return;
    }
    const QRectF iconBox(box.left() + 8, box.top(), 28, box.height());
    Ui::paintIcon(p, iconBox, m_icon, iconColor, 21);
    // The label stops before the pill when there is one. On a button 200 wide the text starts at
    // 46; with a pill at x = 170 it ends at 164, without one at 190.
    const double right = m_pill->isVisibleTo(this) ? m_pill->x() - 6 : box.right() - 8;
    const QRectF textBox(iconBox.right() + 8, box.top(), right - iconBox.right() - 8, box.height());
    Ui::paintText(p, textBox, m_label, ZomlyTheme::font(14, 700), m_selected ? pal.text : pal.muted);
}

void PanelMenuButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void PanelMenuButton::keyPressEvent(QKeyEvent *e)
{
    // Return, Enter and Space act like a click. Other keys, and these too when there is no
    // callback, go to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    UiView::keyPressEvent(e);
}

// ---- PanelNav

PanelNav::PanelNav(PanelShell *shell, QWidget *child, QWidget *parent) : QWidget(parent), m_shell(shell), m_child(child)
{
    setObjectName(QStringLiteral("PanelNav"));
    auto *col = shellColumn(this);
    if (child)
        col->addWidget(child);
}

PanelShell *PanelNav::shellOf(const QWidget *context)
{
    // The walk starts at the widget itself and ends at the nearest PanelNav, whatever its shell
    // pointer holds. The wide layout's menu is not inside a PanelNav, so a search from there finds
    // no shell through this class.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<const PanelNav *>(w))
            return nav->m_shell.data();
    }
    return nullptr;
}

std::optional<QCoro::Task<void>> PanelNav::open(QWidget *context, const QString &key)
{
    PanelShell *shell = shellOf(context);
    // No value tells the caller that it is not inside a panel and must open the page its own way.
    // Otherwise the task is already running, since QCoro tasks start at once.
    if (!shell)
        return std::nullopt;
    return shell->go(key);
}

// ---- SettingsPage

SettingsPage::SettingsPage(QList<PanelItem> tabs, std::optional<QString> initial, QWidget *parent)
    : UiView(parent), m_tabs(std::move(tabs))
{
    setObjectName(QStringLiteral("SettingsPage"));
    // The requested tab counts only if it exists; otherwise the first tab is taken. With no tabs
    // at all m_tab stays empty and no content is built.
    for (const PanelItem &t : m_tabs)
        if (initial && t.key == *initial)
            m_tab = t.key;
    if (m_tab.isEmpty() && !m_tabs.isEmpty())
        m_tab = m_tabs.first().key;
    m_body = new QWidget;
    auto *lay = shellColumn(this);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Configurações")), .body = m_body}));
    // Starts in the narrow form; resizeEvent changes to the side list once the width is known to
    // reach kSideFrom.
    _layout(false);
}

// Builds the tab bar anew around the same content widget, so what was typed in the open tab
// survives a resize across the threshold.
void SettingsPage::_layout(bool side)
{
    m_side = side;
    m_laidOut = true;
    // A widget holds one layout at a time, so the old one must go before a new one is installed.
    // This also deletes the nested m_contentBox, but not the widgets it arranged: they remain
    // children of m_body, which is why the bar is removed separately and the content can be added
    // again below.
    delete m_body->layout();
    if (m_bar) {
        // Deletion waits for the event loop, so the old bar is hidden now to keep it from showing
        // beside the new one.
        m_bar->hide();
        m_bar->deleteLater();
    }
    // These pointers belong to the bar that is going away.
    m_buttons.clear();
    QPointer<SettingsPage> self(this);
    auto pick = [self](const QString &key) {
        if (self)
            self->select(key);
    };
    if (side) {
        auto *list = new QWidget;
        list->setFixedWidth(kSideWidth);
        auto *col = shellColumn(list, {10, 10, 10, 10}, 4);
        for (const PanelItem &t : m_tabs) {
            auto *b = new PanelMenuButton(t.icon, t.label, false, t.key == m_tab, nullptr,
                                          [pick, key = t.key] { pick(key); });
            b->setObjectName(QStringLiteral("tab:") + t.key);
            col->addWidget(b);
            m_buttons << b;
        }
        col->addStretch(1);
        auto *bar = new QWidget;
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(shellScroll(list));
        row->addWidget(new ShellLine(true));
        m_bar = bar;
        auto *outer = new QHBoxLayout(m_body);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // One more than the list, for the dividing line next to it.
        bar->setFixedWidth(kSideWidth + 1);
        outer->addWidget(bar);
        m_contentBox = new QVBoxLayout;
        m_contentBox->setContentsMargins(0, 0, 0, 0);
        outer->addLayout(m_contentBox, 1);
    } else {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        for (const PanelItem &t : m_tabs) {
            auto *chip = new Chip(t.label, t.key == m_tab);
            chip->setObjectName(QStringLiteral("tab:") + t.key);
            connect(chip, &QAbstractButton::clicked, chip, [pick, key = t.key] { pick(key); });
            row->addWidget(chip);
            m_buttons << chip;
        }
        row->addStretch(1);
        auto *scroll = shellScroll(strip);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The strip's margins take 16 of the extra 20, 8 above and 8 below the chips.
        scroll->setFixedHeight(Chip::kHeight + 20);
        auto *bar = new QWidget;
        auto *col = shellColumn(bar);
        col->addWidget(scroll);
        col->addWidget(new ShellLine(false));
        m_bar = bar;
        auto *outer = shellColumn(m_body);
        outer->addWidget(bar);
        m_contentBox = new QVBoxLayout;
        m_contentBox->setContentsMargins(0, 0, 0, 0);
        outer->addLayout(m_contentBox, 1);
    }
    // An existing tab only moves to the new box; the tab is built here on the first call, or when
    // no content exists.
    if (m_content)
        m_contentBox->addWidget(m_content);
    else
        _showTab();
}

void SettingsPage::_showTab()
{
    // The old tab is discarded with everything in it, so select must have asked about unsaved
    // edits before calling this.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    for (const PanelItem &t : m_tabs) {
        if (t.key != m_tab)
            continue;
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("settingsTab:") + t.key);
        PanelEmbed::mark(m_content);
        auto *col = shellColumn(m_content);
        // Parented first: a page frame reads the marker when it is built.
        QWidget *view = t.builder ? t.builder() : new QWidget;
        view->setParent(m_content);
        col->addWidget(view);
        m_contentBox->addWidget(m_content, 1);
        m_content->show();
    }
    _syncButtons();
}

void SettingsPage::_syncButtons()
{
    for (QWidget *b : m_buttons) {
        // The bar holds either menu buttons or chips, so the match goes by the object name that
        // both were given in _layout.
        const bool on = b->objectName() == QStringLiteral("tab:") + m_tab;
        if (auto *pb = qobject_cast<PanelMenuButton *>(b))
            pb->setSelected(on);
        else if (auto *chip = qobject_cast<Chip *>(b))
            chip->setSelected(on);
    }
}

// The key is taken by value because the coroutine can outlast the string its caller passed.
QCoro::Task<void> SettingsPage::select(QString key)
{
    if (key == m_tab) {
        _syncButtons(); // a chip unchecks itself on a click: show it selected again
        co_return;
    }
    // The page can be destroyed while the question is open, so it is checked again before any
    // member is touched.
    QPointer<SettingsPage> self(this);
    auto asking = Ui::leaveDirty(this);
    const bool ok = co_await std::move(asking);
    if (!self || !Ui::mounted(self))
        co_return;
    if (!ok) {
        // The clicked chip has already changed its own state; this puts the mark back on the tab
        // that stays open.
        _syncButtons();
        co_return;
    }
    bool known = false;
    for (const PanelItem &t : m_tabs)
        known = known || t.key == key;
    if (!known)
        co_return;
    m_tab = key;
    _showTab();
}

void SettingsPage::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    const bool side = width() >= kSideFrom;
    // Rebuilds the bar only when the width crosses kSideFrom, not on each resize step.
    if (side != m_side)
        _layout(side);
}

void SettingsPage::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // The guard is registered once. The flag is set after a Navigator has been found, so a first
    // show outside of one is tried again on the next.
    if (m_guarded)
        return;
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    m_guarded = true;
    QPointer<SettingsPage> self(this);
    // The navigator keeps this function and may call it after the page is gone; in that case the
    // back request is allowed.
    nav->setPopGuard(nav->routeOf(this), [self] { return self ? self->_guard() : allowBack(); });
}

// A back request while the tab holds unsaved edits is refused and asked about; once the member agrees, the
// same stack is asked again after the next frame (the flag is clear by then).
QCoro::Task<bool> SettingsPage::_guard()
{
    if (!Ui::panelDirty().value())
        co_return true;
    QPointer<Navigator> nav = Navigator::of(this);
    // Page and stack are passed as parameters and not captured: a coroutine copies its parameters
    // into its own frame, whereas captures would live in this lambda object, which is gone once
    // _guard returns.
    auto ask = [](QPointer<SettingsPage> page, QPointer<Navigator> stack) -> QCoro::Task<void> {
        if (!page)
            co_return;
        auto asking = Ui::leaveDirty(page);
        const bool ok = co_await std::move(asking);
        // With the stack as context object the timer is dropped if the stack is destroyed first.
        if (ok && stack)
            QTimer::singleShot(0, stack, [stack] {
                if (stack)
                    stack->maybePop();
            });
    };
    // Not awaited: the question runs on by itself while this back request gets its refusal
    // straight away.
    ask(QPointer<SettingsPage>(this), nav);
    co_return false;
}

void SettingsPage::_rebuild() { update(); }

// ---- PanelShell

PanelShell::PanelShell(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("PanelShell"));
    // An initial key that is not among the entries falls back to "home".
    m_current = find(m_p.initial) ? m_p.initial : QStringLiteral("home");
    // An empty column is all that exists until showEvent, which picks the form and builds it.
    shellColumn(this);
}

const PanelItem *PanelShell::find(const QString &key) const
{
    // The result points into the shell's own list and is valid only as long as that list is
    // unchanged.
    for (const PanelItem &item : m_p.items)
        if (item.key == key)
            return &item;
    return nullptr;
}

PanelShell::Layout PanelShell::layoutFor(QSize window)
{
    // Message::isWide decides first, so kFullFrom separates only the two wide forms: one pixel
    // below it the menu is compact, exactly at it the menu is full.
    if (!Message::isWide(window))
        return Layout::drawer;
    return window.width() < kFullFrom ? Layout::compact : Layout::full;
}

QWidget *PanelShell::_framed(const PanelItem &item, QWidget *view)
{
    if (!item.framed)
        return view;
    return new PageFrame({.title = item.label, .body = view});
}

QWidget *PanelShell::page(const QString &key, const std::optional<QString> &tab)
{
    // "settings" is handled by name before the entries are searched. Other keys without an entry
    // show the first one, and an entry without a builder gives a blank page. Nothing is cached:
    // each call makes a new widget for the caller to place.
    if (key == QLatin1String("settings"))
        return new SettingsPage(m_p.settings, tab);
    const PanelItem *item = find(key);
    if (!item && !m_p.items.isEmpty())
        item = &m_p.items.first();
    if (!item || !item->builder)
        return new QWidget;
    return _framed(*item, item->builder());
}

QString PanelShell::barTitle() const { return m_p.subtitle ? *m_p.subtitle : m_p.title; }

QList<PanelMenuButton *> PanelShell::menuButtons() const
{
    QList<PanelMenuButton *> out;
    // In the narrow form m_menu is the drawer's wrapper, so the same search serves both forms.
    if (m_menu)
        for (PanelMenuButton *b : m_menu->findChildren<PanelMenuButton *>())
            if (b->objectName().startsWith(QLatin1String("menu:")))
                out << b;
    return out;
}

QWidget *PanelShell::_menu(bool compact, bool drawer)
{
    // The drawer marks no entry, because the pages it opens lie above the shell and the body
    // beneath stays on the first entry.
    const QString selection = drawer ? QString() : m_current;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *card = new ShellMenuCard(drawer);
    card->setObjectName(drawer ? QStringLiteral("panelDrawerMenu") : QStringLiteral("panelMenu"));
    auto *col = shellColumn(card, compact ? QMargins(8, 16, 8, 10) : QMargins(14, 18, 14, 10), 8);
    const Qt::Alignment align = compact ? Qt::AlignHCenter : Qt::Alignment();
    col->addWidget(new ZomlyLogo(compact ? 30 : 28, !compact), 0, compact ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!compact) {
        QFont capFont = ZomlyTheme::font(11, 800);
        capFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        auto *caption = new SafeText(m_p.title.toUpper(), TextStyle{capFont, pal.muted});
        caption->setObjectName(QStringLiteral("panelCaption"));
        caption->setMaxLines(1);
        col->addSpacing(6);
        col->addWidget(caption);
        if (m_p.subtitle && !m_p.subtitle->isEmpty()) {
            auto *sub = new SafeText(*m_p.subtitle, ZomlyTheme::body(15, 800, pal.text));
            sub->setObjectName(QStringLiteral("panelSubtitle"));
            sub->setMaxLines(1);
            sub->setElide(true);
            col->addWidget(sub);
        }
    }
    auto *list = new QWidget;
    auto *listCol = shellColumn(list, {}, 2);
    QPointer<PanelShell> self(this);
    for (const PanelItem &item : m_p.items) {
        // The closure keeps a copy of the key and a watched pointer, as the button may be
        // replaced, or the shell gone, by the time it is used.
        auto *b = new PanelMenuButton(item.icon, item.label, compact, item.key == selection, item.badge,
                                      [self, key = item.key] {
                                          if (self)
                                              self->go(key);
                                      });
        b->setObjectName(QStringLiteral("menu:") + item.key);
        listCol->addWidget(b, 0, align);
    }
    listCol->addStretch(1);
    // The entries take the spare height and scroll when there are too many, which keeps the footer
    // in view.
    col->addWidget(shellScroll(list), 1);
    col->addWidget(new ShellLine(false));
    QList<MenuAction> actions;
    actions << MenuAction{kShellBackToApp, I18n::t(QStringLiteral("Voltar ao app")),
                          [self] {
                              if (self)
                                  self->back();
                          },
                          false, nullptr};
    actions << MenuAction{kShellGear, I18n::t(QStringLiteral("Configurações")),
                          [self] {
                              if (self)
                                  self->go(QStringLiteral("settings"));
                          },
                          selection == QLatin1String("settings"), nullptr};
    col->addWidget(new MenuFooter(compact, actions), 0, align);
    return card;
}

void PanelShell::_freshPages()
{
    if (!m_pageBox)
        return;
    if (m_pages) {
        m_pages->hide();
        m_pages->parentWidget()->deleteLater();
    }
    auto *nav = new Navigator;
    nav->setObjectName(QStringLiteral("panelPages"));
    m_pages = nav;
    // Navigator and wrapper are in place before the first page is pushed, so that once on the
    // stack the page can reach the shell through its parents.
    auto *holder = new PanelNav(this, nav);
    m_pageBox->layout()->addWidget(holder);
    nav->push(page(m_current, m_settingsTab));
}

// Replaces the whole widget tree for the present m_layout. A resize passes true to carry the open
// pages over; go leaves them behind and starts with a fresh stack.
void PanelShell::_build(bool keepPages)
{
    // Set before anything else because resizeEvent, called at the end, would otherwise see an
    // unbuilt shell and start building again.
    m_built = true;
    // The wide layout's page stack, taken out before the old layout goes.
    QPointer<QWidget> kept;
    if (keepPages && m_pages && m_pages->parentWidget()) {
        kept = m_pages->parentWidget();
        // Without a parent the pages are no longer part of the old tree and are not deleted with
        // it.
        kept->setParent(nullptr);
    }
    if (m_root) {
        m_root->hide();
        // Deferred because the call may come from a button inside this very tree, whose handler is
        // still running. Hidden, the old tree takes no space in the column in the meantime.
        m_root->deleteLater();
    }
    // Drawer and scrim are children of the shell, not of m_root, so they have to be removed on
    // their own.
    if (m_drawer) {
        m_drawer->deleteLater();
        m_scrim->deleteLater();
        m_drawer = m_scrim = nullptr;
    }
    // These point into the tree that is being deleted; the branches below set those that apply to
    // the new form.
    m_pages = nullptr;
    m_pageBox = nullptr;
    m_body = nullptr;
    m_barTitle = nullptr;
    m_root = new QWidget;
    layout()->addWidget(m_root);
    if (m_layout != Layout::drawer) {
        auto *row = new QHBoxLayout(m_root);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        const bool compact = m_layout == Layout::compact;
        m_menu = _menu(compact, false);
        m_menu->setFixedWidth(compact ? kCompactWidth : kFullWidth);
        row->addWidget(m_menu);
        m_pageBox = new ShellPageCard;
        m_pageBox->setObjectName(QStringLiteral("panelPageArea"));
        shellColumn(m_pageBox, {6, 6, 6, 6});
        row->addWidget(m_pageBox, 1);
        if (kept) {
            // Looks at direct children only, so a Navigator nested in one of the pages cannot be
            // taken for the panel's own.
            m_pages = kept->findChild<Navigator *>(QString(), Qt::FindDirectChildrenOnly);
            m_pageBox->layout()->addWidget(kept);
            // Changing the parent hid the widget. Clearing kept afterwards tells the end of this
            // method that the pages have found their place.
            kept->show();
            kept = nullptr;
        } else {
            _freshPages();
        }
    } else {
        auto *frame = new QWidget;
        auto *col = shellColumn(frame);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(8, 4, 16, 4);
        bar->setSpacing(4);
        QPointer<PanelShell> self(this);
        auto *menuButton = new IconButton(kShellMenu, [self] {
            if (self)
                self->openDrawer();
        });
        menuButton->setObjectName(QStringLiteral("panelMenuButton"));
        menuButton->setToolTip(I18n::t(QStringLiteral("Menu")));
        bar->addWidget(menuButton);
        m_barTitle = new SafeText(barTitle(), ZomlyTheme::display(18, ZomlyPalette::of(this).text));
        m_barTitle->setObjectName(QStringLiteral("panelTitle"));
        m_barTitle->setMaxLines(1);
        m_barTitle->setFixedHeight(48);
        bar->addWidget(m_barTitle, 1);
        col->addLayout(bar);
        // The builder is called directly and not through page(), so no frame is added: the bar
        // above already carries a title.
        m_body = m_p.items.isEmpty() || !m_p.items.first().builder ? new QWidget : m_p.items.first().builder();
        // A name given by the builder is kept.
        m_body->setObjectName(m_body->objectName().isEmpty() ? QStringLiteral("panelBody") : m_body->objectName());
        col->addWidget(m_body, 1);
        auto *holder = shellColumn(m_root);
        holder->addWidget(new PanelNav(this, frame));
        auto *scrim = new ShellScrim;
        // Scrim and drawer lie over the content outside any layout, so their geometry is set by
        // hand in openDrawer and resizeEvent.
        scrim->setParent(this);
        scrim->onTap = [self] {
            if (self)
                self->closeDrawer();
        };
        scrim->hide();
        m_scrim = scrim;
        // Wrapped like a page, so that the widgets of the drawer's menu can find the shell too.
        m_drawer = new PanelNav(this, _menu(false, true), this);
        m_drawer->setObjectName(QStringLiteral("panelDrawer"));
        m_drawer->hide();
        m_menu = m_drawer;
    }
    // Shown now rather than on the layout's next pass: the pages exist as soon as the switch returns.
    m_root->show();
    // Sizes the drawer and scrim for the current window; m_layout normally matches already, so no
    // second build follows.
    resizeEvent(nullptr);
    // Still set only when a wide layout has just become narrow, which has no page area to take the
    // pages.
    if (kept)
        _pushKept(kept);
}

void PanelShell::_pushKept(QWidget *pages)
{
    // The narrow layout's body is the first entry: a page open in the wide layout goes above the shell, as a
    // page opened from the drawer does, rather than being dropped with what was typed in it.
    Navigator *nav = Navigator::ofOrRoot(this);
    // The first entry is already the narrow layout's body, so a second copy is not needed; without
    // a navigator there is nowhere to put the pages.
    if (!nav || m_current == QLatin1String("home")) {
        pages->deleteLater();
        return;
    }
    // Reset because the body now shows the first entry. If the window is widened again, the new
    // page area starts from there.
    m_current = QStringLiteral("home");
    m_settingsTab.reset();
    // The same mark that go puts on the pages it pushes.
    pages->setProperty("zomly.backButton", true);
    nav->push(pages);
}

bool PanelShell::drawerOpen() const { return m_drawer && m_drawer->isVisible(); }

void PanelShell::openDrawer()
{
    if (!m_drawer)
        return;
    m_scrim->setGeometry(rect());
    m_drawer->setGeometry(0, 0, kDrawerWidth, height());
    m_scrim->show();
    // The order matters: the scrim is raised over the content first, then the drawer over the
    // scrim.
    m_scrim->raise();
    m_drawer->show();
    m_drawer->raise();
}

void PanelShell::closeDrawer()
{
    // Does nothing in the wide forms, so callers need not check the layout.
    if (!m_drawer)
        return;
    m_drawer->hide();
    m_scrim->hide();
}

void PanelShell::resizeEvent(QResizeEvent *e)
{
    // A null event marks a call from _build, which has nothing to hand to the base class.
    if (e)
        UiView::resizeEvent(e);
    // Resizes before the first show are ignored; showEvent picks the form and builds then.
    if (!m_started)
        return;
    const Layout wanted = layoutFor(window()->size());
    if (wanted != m_layout || !m_built) {
        m_layout = wanted;
        _build(true);
        // _build has already called back here to place the drawer, so nothing is left to do.
        return;
    }
    if (m_drawer) {
        m_scrim->setGeometry(rect());
        m_drawer->setGeometry(0, 0, kDrawerWidth, height());
    }
}

void PanelShell::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    if (m_started)
        return;
    // Set before _build, whose closing call to resizeEvent would otherwise return early.
    m_started = true;
    m_layout = layoutFor(window()->size());
    _build();
    if (Navigator *nav = Navigator::of(this)) {
        QPointer<PanelShell> self(this);
        nav->setPopGuard(nav->routeOf(this), [self] { return self ? self->_guard() : allowBack(); });
    }
    // The narrow form always starts with the first entry as its body, so another initial page is
    // opened above it once control is back in the event loop. The wide forms have already shown it
    // through _freshPages.
    if (m_current != QLatin1String("home")) {
        QPointer<PanelShell> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !Ui::mounted(self) || self->m_layout != Layout::drawer)
                return;
            const QString key = self->m_current;
            // Matches m_current to the body before go pushes the wanted page.
            self->m_current = QStringLiteral("home");
            self->go(key);
        });
    }
}

QCoro::Task<bool> PanelShell::_guard()
{
    // The back key closes the drawer first.
    if (drawerOpen()) {
        closeDrawer();
        co_return false;
    }
    // Unlike the settings page's guard, this one waits for the answer, so a yes lets the same back
    // request through.
    auto asking = Ui::leaveDirty(this);
    const bool ok = co_await std::move(asking);
    co_return ok;
}

void PanelShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}

QCoro::Task<void> PanelShell::go(QString key)
{
    std::optional<QString> tab;
    if (key.startsWith(QLatin1String("settings:"))) {
        // The prefix is 9 characters long: "settings:abc" becomes the key "settings" with the tab
        // "abc".
        tab = key.mid(9);
        key = QStringLiteral("settings");
    }
    // Unknown keys are dropped before the member is asked anything.
    if (key != QLatin1String("settings") && !find(key))
        co_return;
    QPointer<PanelShell> self(this);
    auto asking = Ui::leaveDirty(this);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    // The layout is read after the wait, so a resize made while the question was open is
    // respected.
    if (m_layout != Layout::drawer) {
        m_current = key;
        m_settingsTab = tab;
        // Rebuilds the menu as well, which moves the selection mark to the new m_current. This
        // happens even if the entry is already open, and then gives a fresh page.
        _build();
        co_return;
    }
    closeDrawer();
    // The first entry is the body itself, so closing the drawer is enough to show it.
    if (key == QLatin1String("home"))
        co_return;
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        co_return;
    // The pushed page lies outside the shell's own widgets, so the wrapper is its only way back to
    // the shell.
    auto *route = new PanelNav(this, page(key, tab));
    route->setProperty("zomly.backButton", true);
    auto pushed = nav->pushForResult(route);
    // In the narrow form the task goes on until the push delivers its result; in the wide forms it
    // ended once the page was built.
    co_await std::move(pushed);
}

QCoro::Task<void> PanelShell::back()
{
    QPointer<PanelShell> self(this);
    auto asking = Ui::leaveDirty(this);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    Navigator *nav = Navigator::of(this);
    if (!nav)
        nav = navigatorKey.currentState();
    // Goes down to the bottom route: from a depth of 3 it pops twice. The loop uses only the local
    // nav, as a pop may take the shell itself off the stack.
    while (nav && nav->depth() > 1)
        nav->pop();
}
