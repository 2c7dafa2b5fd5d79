/*
 * Shows who follows a member and whom the member follows, as two tabs of rows that can be followed
 * or opened. FollowListPage makes a FollowTab when its label is first chosen and keeps it, and the
 * tab loads itself. In a tab, load() and loadMore() fetch through _get() and store into m_rows,
 * PeopleRowsView shows that list, and _settle() brings spinners, error and empty text in line with
 * the state. m_seq makes replies overtaken by a newer load() count for nothing. Follow results
 * arrive through _apply(), and coming back from a profile can load the list again.
 */
#include "activity/followList/FollowListPage.h"

#include "Navigator.h"
#include "activity/discover/PeopleRowsView.h"
#include "activity/discover/PersonRow.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr Icon kFollowPeople = 0xe7fb;

// Asked after each wait for a reply, before the tab's state is changed; the pointer is tested
// first because the tab may have been destroyed.
bool tabShown(const QPointer<FollowTab> &w) { return w && Ui::mounted(w); }

// Returns the surrounding box, not w. Callers show and hide the box, so its 16 px margins vanish
// together with the spinner.
QWidget *followCentred(QWidget *w)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 16, 0, 16);
    row->addStretch();
    row->addWidget(w);
    row->addStretch();
    return box;
}

// One label of the tab bar with the indicator under the selected one.
class FollowTabLabel : public Tappable
{
public:
    FollowTabLabel(QString text, std::function<void()> onTap) : m_text(std::move(text)), m_onTap(std::move(onTap))
    {
        // m_text stays untranslated and paintEvent translates it at each paint, so callers pass
        // the source text.
        setFixedHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(I18n::t(m_text));
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    bool enabledForTap() const override { return true; }

protected:
    // Called without a test, so onTap must not be empty.
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyThemeData &theme = ZomlyTheme::of(ZomlyPalette::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, height() - 1, width(), 1), theme.tabDivider);
        Ui::paintText(p, QRectF(rect()), I18n::t(m_text), ZomlyTheme::font(14, 800),
                      m_selected ? theme.tabSelected : theme.tabUnselected, Qt::AlignCenter);
        // Painted after the divider and over it: at a height of 46 the divider fills the row at y
        // 45 and the indicator y 43 to 45.
        if (m_selected)
            p.fillRect(QRectF(0, height() - 3, width(), 3), theme.tabIndicator);
        if (hasFocus())
            Ui::paintFocusRing(p, this, QRectF(rect()).adjusted(2, 2, -2, -2), 10);
    }

private:
    QString m_text;
    std::function<void()> m_onTap;
    bool m_selected = false;
};
} // namespace

FollowTab::FollowTab(QString userId, QString list, QWidget *parent)
    : UiView(parent), m_userId(std::move(userId)), m_list(std::move(list))
{
    setObjectName(QStringLiteral("followTab-") + m_list);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    auto *content = new QWidget;
    m_col = new QVBoxLayout(content);
    m_col->setContentsMargins(16, 8, 16, 24);
    m_col->setSpacing(2);
    // The spinner's box has to stay first in the column, because _settle() inserts the error and
    // empty states at index 1, between it and the rows.
    m_spinner = followCentred(new ToolSpinner(28));
    m_col->addWidget(m_spinner);
    m_rowsView = new PeopleRowsView(m_scroll, {.open = [this](const QJsonObject &u) { detach(openUser(u)); },
                                               .follow = [this](const QString &id) { follow(id); }});
    m_col->addWidget(m_rowsView);
    m_moreSpinner = followCentred(new ToolSpinner(24));
    m_col->addWidget(m_moreSpinner);
    m_col->addStretch(1);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(new Contained(content, 720));
    // QScrollArea::setWidget() turns autoFillBackground on for its widget, so switching it off has
    // to come after that call. The widget here is the Contained wrapper, not content.
    m_scroll->widget()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    outer->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (PeopleRows::nearEnd(m_scroll->verticalScrollBar()))
            detach(loadMore());
    });
    PullRefresh::attach(m_scroll, [this] { return load(); });
    // Needs both spinners and the column to exist. With neither rows nor an error yet, it shows
    // the first spinner.
    _settle();
    detach(load());
}

bool FollowTab::isMe() const
{
    const QJsonObject me = Session::instance().user.value_or(QJsonObject());
    // The test for an empty m_userId keeps a page without an id from matching a session without a
    // user.
    return !m_userId.isEmpty() && PeopleRows::idOf(me) == m_userId;
}

QString FollowTab::emptyText() const
{
    // Any list name other than "followers" gets the texts for following.
    const bool followers = m_list == QLatin1String("followers");
    if (isMe())
        return I18n::t(followers ? QStringLiteral("Você ainda não tem seguidores")
                                 : QStringLiteral("Você ainda não segue ninguém"));
    return I18n::t(followers ? QStringLiteral("Ninguém segue esta conta ainda")
                             : QStringLiteral("Esta conta ainda não segue ninguém"));
}

// Derives everything shown around the rows from m_rows, m_error and m_loadingMore, so it is called
// after each change to them. An error shows only while there are no rows; when a refresh fails,
// the old list stays and m_error is still set.
void FollowTab::_settle()
{
    m_spinner->setVisible(!m_rows && !m_error);
    // The error and empty states are made anew each time, which also picks up the current text.
    // The pointers are cleared after the delete so that the next call doesn't delete them twice.
    delete m_errorState;
    m_errorState = nullptr;
    if (!m_rows && m_error) {
        m_errorState = new EmptyState({.icon = Icons::errorOutline, .title = *m_error});
        m_col->insertWidget(1, m_errorState);
    }
    delete m_emptyState;
    m_emptyState = nullptr;
    if (m_rows && m_rows->isEmpty()) {
        m_emptyState = new EmptyState({.icon = kFollowPeople, .title = emptyText()});
        m_col->insertWidget(1, m_emptyState);
    }
    m_moreSpinner->setVisible(m_loadingMore);
    emit changed();
}

// Passes the address of the list inside m_rows, not a copy. That is why loadMore() and _apply(),
// which change the list in place, need only refresh().
void FollowTab::_rowsReset() { m_rowsView->setRows(m_rows ? &*m_rows : nullptr); }

// m_list is also the last part of the path, so it has to be the exact word the service expects. No
// member is used after the wait, so a reply may arrive after the tab is gone.
QCoro::Task<QJsonValue> FollowTab::_get(QJsonObject query)
{
    auto call = Api::get(QStringLiteral("/user/") + Api::seg(m_userId) + u'/' + m_list, query);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Takes a new number at the start and compares it after the wait; with two refreshes under way,
// only the later one may change the tab, whether it succeeds or fails.
QCoro::Task<void> FollowTab::load()
{
    QPointer<FollowTab> self(this);
    const int mine = ++m_seq;
    try {
        auto call = _get(QJsonObject());
        const QJsonValue reply = co_await std::move(call);
        if (!tabShown(self) || self->m_seq != mine)
            co_return;
        // The parsed list replaces the old one whole, so paging starts over at 1, and a full page
        // means that another may follow.
        self->m_rows = PeopleRows::parse(reply);
        self->m_error.reset();
        self->m_page = 1;
        self->m_more = self->m_rows->size() >= PeopleRows::kPage;
        self->_rowsReset();
        self->_settle();
        co_return;
    } catch (const ApiException &e) {
        if (!tabShown(self) || self->m_seq != mine)
            co_return;
        self->m_error = e.message;
    } catch (...) {
        if (!tabShown(self) || self->m_seq != mine)
            co_return;
        // Failures other than an ApiException, such as one thrown while the reply is read, get
        // this general text instead of a message of their own.
        self->m_error = I18n::t(QStringLiteral("Não foi possível carregar a lista."));
    }
    self->_settle();
}

QCoro::Task<void> FollowTab::loadMore()
{
    if (!m_more || m_loadingMore || !m_rows)
        co_return;
    QPointer<FollowTab> self(this);
    m_loadingMore = true;
    _settle();
    // Read, not raised: a load() started during the wait changes m_seq, and this page no longer
    // fits the new list.
    const int mine = m_seq;
    const QJsonObject query = Json::kv("page", QString::number(m_page + 1));
    try {
        auto call = _get(query);
        const QJsonValue reply = co_await std::move(call);
        // A refresh that began meanwhile wins: this page is dropped.
        if (tabShown(self) && self->m_seq == mine && self->m_rows) {
            // Parsed before m_page moves, so if this throws, the next try asks for the same page.
            // m_more goes by the size of the page as received, not by how many rows appendNew
            // took.
            const QList<QJsonObject> page = PeopleRows::parse(reply);
            ++self->m_page;
            PeopleRows::appendNew(*self->m_rows, page);
            self->m_more = page.size() >= PeopleRows::kPage;
            self->m_rowsView->refresh();
        }
    } catch (...) {
        // Silent: the next scroll past the threshold tries again.
    }
    if (!self)
        co_return;
    // Reset even when the page was dropped or failed, or no further page could be asked for;
    // _settle() then hides the lower spinner.
    self->m_loadingMore = false;
    if (Ui::mounted(self))
        self->_settle();
}

// Works by id on the rows as they are now, since a refresh may have replaced the list between the
// tap and the answer.
void FollowTab::_apply(const QString &id, bool following, std::optional<QJsonValue> followers)
{
    if (m_rows)
        {
        PeopleRows::applyFollow(*m_rows, id, following, followers);
        m_rowsView->refresh();
    }
}

void FollowTab::follow(const QString &id)
{
    if (!m_rows)
        return;
    // The answer may come after the tab is destroyed, so the callback holds a QPointer instead of
    // this.
    QPointer<FollowTab> self(this);
    PeopleRows::followId(this, *m_rows, id, [self](const QString &id, bool on, std::optional<QJsonValue> n) {
        if (self)
            self->_apply(id, on, std::move(n));
    });
}

QCoro::Task<void> FollowTab::openUser(QJsonObject row)
{
    QPointer<FollowTab> self(this);
    auto open = PeopleRows::openProfile(this, Json::str(row, u"username"));
    const bool back = co_await std::move(open);
    // Only a true result from openProfile leads to a reload, which picks up a follow changed on
    // the profile.
    if (!back || !self)
        co_return;
    auto again = self->load();
    co_await std::move(again);
}

FollowListPage::FollowListPage(QString userId, QString username, int initialTab, QWidget *parent)
    : UiView(parent), m_userId(std::move(userId)), m_username(std::move(username))
{
    setObjectName(QStringLiteral("FollowListPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 16, 0);
    auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
    back->setObjectName(QStringLiteral("back"));
    bar->addWidget(back);
    // An empty username leaves the title empty instead of showing a lone "@".
    m_title = new SafeText(m_username.isEmpty() ? QString() : QStringLiteral("@") + m_username);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    m_title->setFixedHeight(56);
    bar->addWidget(m_title, 1);
    col->addLayout(bar);
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    const QString names[2] = {QStringLiteral("Seguidores"), QStringLiteral("Seguindo")};
    for (int i = 0; i < 2; ++i) {
        m_buttons[i] = new FollowTabLabel(names[i], [this, i] { showTab(i); });
        m_buttons[i]->setObjectName(i == 0 ? QStringLiteral("tabFollowers") : QStringLiteral("tabFollowing"));
        tabs->addWidget(m_buttons[i], 1);
    }
    col->addWidget(new Contained([&] {
        auto *w = new QWidget;
        w->setLayout(tabs);
        return w;
    }(), 720));
    m_stack = new QStackedWidget;
    col->addWidget(m_stack, 1);
    // Empty placeholders give the stack its indexes 0 and 1 before either list exists; showTab()
    // swaps them for real tabs.
    for (int i = 0; i < 2; ++i)
        m_stack->addWidget(new QWidget);
    // Any value but 1 opens the followers. m_current is still -1, so this first call isn't taken
    // for a repeat, and it needs the labels and the stack made above.
    showTab(initialTab == 1 ? 1 : 0);
    _rebuild();
}

QString FollowListPage::title() const { return m_title->text(); }

// Ignores an index out of range and the tab already shown. Going back to a tab made earlier
// doesn't load it again, so its rows and scroll position remain.
void FollowListPage::showTab(int tab)
{
    if (tab < 0 || tab > 1 || tab == m_current)
        return;
    m_current = tab;
    if (!m_tabs[tab]) {
        m_tabs[tab] = new FollowTab(m_userId, tab == 0 ? QStringLiteral("followers") : QStringLiteral("following"));
        // The placeholder is fetched before the insertion, which moves it one place up: for tab 0
        // the stack goes from two placeholders to the tab and both, then to the tab and the
        // second. removeWidget() doesn't delete, so that is done here.
        QWidget *old = m_stack->widget(tab);
        m_stack->insertWidget(tab, m_tabs[tab]);
        m_stack->removeWidget(old);
        delete old;
    }
    m_stack->setCurrentIndex(tab);
    // The cast holds because the constructor puts nothing but FollowTabLabel objects into
    // m_buttons.
    for (int i = 0; i < 2; ++i)
        static_cast<FollowTabLabel *>(m_buttons[i])->setSelected(i == tab);
}

void FollowListPage::_rebuild() { m_title->setStyle(ZomlyTheme::display(17, ZomlyPalette::of(this).text)); }

// The tabs' scroll areas leave their background unfilled, so the colour painted here shows behind
// the rows.
void FollowListPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
