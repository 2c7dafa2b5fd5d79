/*
 * Joins a search field, a strip of running lives and a paged member list on one page. Typed text
 * waits in the controller until the debounce timer or a submit copies it into m_query; load() then
 * fetches the first page and loadMore() adds further ones for that same query. m_rows is none
 * while loading, otherwise a list that may be empty, and _settle() turns this state into what is
 * visible. Each load() raises m_seq, and a list reply belonging to an older number is dropped.
 * Coroutines that touch the page after a wait do so through a QPointer, as it may be gone by then.
 */
#include "activity/discover/PeopleSearch.h"

#include "Navigator.h"
#include "activity/blocked/BlockedRow.h"
#include "activity/discover/PeopleRowsView.h"
#include "activity/discover/PersonRow.h"
#include "activity/live/LivePage.h"
#include "component/LiveRing.h"
#include "component/PullRefresh.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr Icon kPeopleSearchOff = 0xea76;
constexpr Icon kPeopleSearchPeople = 0xe7fb;

// The pointer is tested first: it turns null when the page is destroyed during a wait, and only a
// living page can be asked whether it is mounted.
bool searchShown(const QPointer<PeopleSearch> &w) { return w && Ui::mounted(w); }

// Centres w between two stretches. The caller keeps the returned box rather than the spinner
// inside, so hiding it takes the 12 px margins away too.
QWidget *searchCentred(QWidget *w)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 12, 0, 12);
    row->addStretch();
    row->addWidget(w);
    row->addStretch();
    return box;
}
} // namespace

PeopleSearch::PeopleSearch(bool searchMode, QWidget *parent) : UiView(parent), m_searchMode(searchMode)
{
    setObjectName(QStringLiteral("PeopleSearch"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_controller = new TextController(QString(), this);
    m_clear = new IconButton(Icons::close, [this] { clear(); }, 18);
    m_clear->setObjectName(QStringLiteral("searchClear"));
    m_clear->setToolTip(I18n::t(QStringLiteral("Limpar")));
    m_field = new Field({.controller = m_controller,
                         .hint = I18n::t(QStringLiteral("Buscar por nome ou @")),
                         .icon = Icons::search,
                         .suffix = m_clear,
                         .onSubmitted = [this](const QString &) { search(); },
                         .action = QStringLiteral("search")});
    m_field->setObjectName(QStringLiteral("peopleSearchField"));
    auto *fieldBox = new QWidget;
    auto *fieldRow = new QVBoxLayout(fieldBox);
    fieldRow->setContentsMargins(16, 12, 16, 0);
    fieldRow->addWidget(m_field);
    col->addWidget(new Contained(fieldBox, 720));
    connect(m_controller, &TextController::changed, this, &PeopleSearch::typed);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    // Compares trimmed text with the query in use, so "ana" followed by a space, or a letter typed
    // and deleted within the interval, does not load the same list again.
    connect(m_debounce, &QTimer::timeout, this, [this] {
        const QString q = m_controller->text().trimmed();
        if (q == m_query)
            return;
        m_query = q;
        detach(load());
    });

    // Made this early because the rows view takes the scroll area in its constructor; the content
    // is put into it only once it is complete.
    m_scroll = new QScrollArea;
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 0, 16, 24);
    list->setSpacing(2);
    m_livesTitle = new SectionTitle(I18n::t(QStringLiteral("Ao vivo agora")));
    list->addWidget(m_livesTitle);
    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("livesStrip"));
    m_strip->setFixedHeight(104);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(m_strip);
    list->addWidget(m_strip);
    m_suggestions = new SectionTitle(I18n::t(QStringLiteral("Sugestões para seguir")));
    list->addWidget(m_suggestions);
    m_spinner = searchCentred(new ToolSpinner(28));
    list->addWidget(m_spinner);
    m_rowsView = new PeopleRowsView(m_scroll, {.open = [this](const QJsonObject &u) { detach(openUser(u)); },
                                               .follow = [this](const QString &id) { follow(id); },
                                               .unblock = [this](const QJsonObject &u) { detach(unblock(u)); }});
    list->addWidget(m_rowsView);
    m_noneFound = new EmptyState({.icon = kPeopleSearchOff,
                                  .title = I18n::t(QStringLiteral("Ninguém encontrado")),
                                  .text = I18n::t(QStringLiteral("Confira o nome ou o @ e tente de novo."))});
    m_allFollowed = new EmptyState({.icon = kPeopleSearchPeople, .title = I18n::t(QStringLiteral("Você já segue todo mundo por aqui"))});
    list->addWidget(m_noneFound);
    list->addWidget(m_allFollowed);
    m_moreSpinner = searchCentred(new ToolSpinner(24));
    list->addWidget(m_moreSpinner);
    list->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("peopleList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(new Contained(content, 720));
    m_scroll->widget()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    col->addWidget(m_scroll, 1);
    // Fires on each scroll step, so many calls arrive near the end; loadMore() itself turns away
    // those that come while a page is under way or none is left.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (PeopleRows::nearEnd(m_scroll->verticalScrollBar()))
            detach(loadMore());
    });
    PullRefresh::attach(m_scroll, [this] { return refresh(); });

    _settle();
    // Members and lives load side by side; each settles the page when its own reply arrives, in
    // either order.
    detach(load());
    detach(loadLives());
}

// isHidden() reports the button's own state, so the answer holds even while the page around it is
// not on screen.
bool PeopleSearch::clearShown() const { return !m_clear->isHidden(); }

QString PeopleSearch::emptyText() const
{
    if (!m_rows || !m_rows->isEmpty())
        return {};
    return I18n::t(m_query.isEmpty() ? QStringLiteral("Você já segue todo mundo por aqui")
                                     : QStringLiteral("Ninguém encontrado"));
}

// Search mode puts the cursor in the field on the first show only; m_focused keeps a later show,
// such as a return from another page, from taking the focus again.
void PeopleSearch::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    if (m_searchMode && !m_focused) {
        m_focused = true;
        if (QWidget *editor = m_field->editor())
            editor->setFocus(Qt::OtherFocusReason);
    }
}

void PeopleSearch::_rebuild() { _settle(); }

// Derives every visibility from the state in one place, so it has to run after a change of
// m_query, m_lives, m_rows or m_loadingMore. With query "xyz" and an empty result, the lives and
// the suggestions title are hidden and only the "Ninguém encontrado" state shows.
void PeopleSearch::_settle()
{
    m_clear->setVisible(!m_controller->text().isEmpty());
    const bool noQuery = m_query.isEmpty();
    m_livesTitle->setVisible(noQuery && !m_lives.isEmpty());
    m_strip->setVisible(noQuery && !m_lives.isEmpty());
    m_suggestions->setVisible(noQuery);
    m_spinner->setVisible(!m_rows);
    // No list means loading and shows the spinner; a list without rows means an answer came and
    // there is nothing to show.
    const bool empty = m_rows && m_rows->isEmpty();
    m_noneFound->setVisible(empty && !noQuery);
    m_allFollowed->setVisible(empty && noQuery);
    m_moreSpinner->setVisible(m_loadingMore);
    emit changed();
}

// The view holds a plain pointer to the list inside m_rows. Call this after each reset or new
// assignment of m_rows, or the view keeps pointing at a list that no longer exists.
void PeopleSearch::_rowsReset() { m_rowsView->setRows(m_rows ? &*m_rows : nullptr); }

// Starting a running timer begins its interval anew: keystrokes at 0, 200 and 400 ms lead to one
// check at 750 ms. The clear button does not wait for it.
void PeopleSearch::typed(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    m_debounce->start();
}

// Skips the comparison the timer makes, so submitting an unchanged query reloads it.
void PeopleSearch::search()
{
    m_debounce->stop();
    m_query = m_controller->text().trimmed();
    detach(load());
}

void PeopleSearch::clear()
{
    m_debounce->stop();
    m_controller->setText(QString());
    // Emptying the field can run typed(), which starts the timer again, hence the second stop.
    m_debounce->stop();
    m_query.clear();
    detach(load());
}

// Starts the list over for m_query. Old rows go at once and the spinner takes their place until
// the reply.
QCoro::Task<void> PeopleSearch::load()
{
    QPointer<PeopleSearch> self(this);
    // Outdates every list request still under way: if "an" answers after "ana" was asked, its
    // number no longer matches and its rows are dropped.
    const int mine = ++m_seq;
    m_rows.reset();
    m_page = 1;
    _rowsReset();
    _settle();
    QJsonObject query;
    if (!m_query.isEmpty())
        query.insert(QStringLiteral("q"), m_query);
    std::exception_ptr failure;
    try {
        auto call = Api::get(QStringLiteral("/user/search"), query);
        const QJsonValue reply = co_await std::move(call);
        if (!searchShown(self) || self->m_seq != mine)
            co_return;
        self->m_rows = PeopleRows::parse(reply);
        // A full page suggests there is more: 20 rows allow another request, 19 end the list. A
        // result of exactly 20 costs one extra request that comes back empty.
        self->m_more = self->m_rows->size() >= PeopleRows::kPage;
        self->_rowsReset();
        self->_settle();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The same test as after a success, so an outdated request that fails neither empties the
    // newer list nor shows its error.
    if (!searchShown(self) || self->m_seq != mine)
        co_return;
    // An empty list instead of none ends the loading state; none would leave the spinner turning.
    self->m_rows = QList<QJsonObject>();
    self->m_more = false;
    self->_rowsReset();
    self->_settle();
    Message::error(self, failure);
}

// Adds the next page to the rows shown. Without m_rows a first page is still loading, so there is
// nothing to append to.
QCoro::Task<void> PeopleSearch::loadMore()
{
    if (!m_more || m_loadingMore || !m_rows)
        co_return;
    QPointer<PeopleSearch> self(this);
    m_loadingMore = true;
    _settle();
    // Only read, not raised: a further page belongs to the list it extends, and a load() started
    // meanwhile makes it outdated.
    const int mine = m_seq;
    QJsonObject query;
    if (!m_query.isEmpty())
        query.insert(QStringLiteral("q"), m_query);
    // m_page moves on only after a reply, so a failed page 3 is asked as page 3 again.
    query.insert(QStringLiteral("page"), QString::number(m_page + 1));
    try {
        auto call = Api::get(QStringLiteral("/user/search"), query);
        const QJsonValue reply = co_await std::move(call);
        if (searchShown(self) && self->m_seq == mine && self->m_rows) {
            const QList<QJsonObject> page = PeopleRows::parse(reply);
            ++self->m_page;
            PeopleRows::appendNew(*self->m_rows, page);
            // Counts the rows received, not those added: a page of 20 with 5 repeats adds 15 and
            // still leaves more to ask.
            self->m_more = page.size() >= PeopleRows::kPage;
            // The list object is the same one, so the view's pointer stays valid and a refresh is
            // enough.
            self->m_rowsView->refresh();
        }
    } catch (...) {
        // A further page that fails leaves the list as it is; the next scroll tries again.
    }
    // Tests only that the page exists, not that it is mounted: the flag must drop for a hidden
    // page and for a discarded reply as well, or no further page could ever load.
    if (!self)
        co_return;
    self->m_loadingMore = false;
    if (Ui::mounted(self))
        self->_settle();
}

// Needs no sequence number, since the request does not depend on the query; each reply replaces
// the whole strip.
QCoro::Task<void> PeopleSearch::loadLives()
{
    QPointer<PeopleSearch> self(this);
    const QJsonObject query = Json::kv("tab", QStringLiteral("foryou"), "limit", QStringLiteral("20"));
    try {
        auto call = Api::get(QStringLiteral("/live"), query);
        const QJsonValue reply = co_await std::move(call);
        if (!searchShown(self))
            co_return;
        self->m_lives = PeopleRows::parse(reply);
        self->_strip();
        self->_settle();
    } catch (...) {
        // The strip keeps what it had.
    }
}

// Builds the strip anew from m_lives instead of updating single items.
void PeopleSearch::_strip()
{
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(6);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (const QJsonObject &live : m_lives) {
        const QJsonObject streamer = Json::map(live, u"streamer");
        const QString liveId = PeopleRows::idOf(live);
        auto *item = new QWidget;
        item->setObjectName(QStringLiteral("liveStripItem"));
        item->setFixedWidth(78);
        auto *col = new QVBoxLayout(item);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        // The tap handler copies the live, because it outlives this loop and m_lives may be
        // replaced before the tap.
        auto *avatar = new LiveAvatar({.nickname = Json::str(streamer, u"nickname"),
                                       .pictureUrl = Json::str(streamer, u"pictureUrl"),
                                       .username = Json::str(streamer, u"username"),
                                       .id = PeopleRows::idOf(streamer),
                                       .liveId = liveId,
                                       .size = 60,
                                       .onTap = [this, live] { detach(_openLive(live)); }});
        col->addWidget(avatar, 0, Qt::AlignHCenter);
        auto *name = new SafeText(Json::str(streamer, u"nickname"), ZomlyTheme::body(12, 700, pal.text));
        name->setMaxLines(1);
        name->setAlignment(Qt::AlignHCenter);
        col->addWidget(name);
        row->addWidget(item);
    }
    row->addStretch(1);
    // takeWidget() hands the old strip over to the caller, who must delete it. On the first build
    // it returns null, which delete accepts.
    delete m_strip->takeWidget();
    m_strip->setWidget(inner);
}

// Opens the live and waits for its page to close, then reloads the strip, as lives may have
// started or ended meanwhile. The live is taken by value because it must last across the wait; one
// without an id does nothing.
QCoro::Task<void> PeopleSearch::_openLive(QJsonObject live)
{
    QPointer<PeopleSearch> self(this);
    Navigator *nav = Navigator::ofOrRoot(this);
    const QString id = PeopleRows::idOf(live);
    if (!nav || id.isEmpty())
        co_return;
    auto page = nav->pushForResult(new LivePage(id, live.toVariantMap(), false));
    co_await std::move(page);
    if (!searchShown(self))
        co_return;
    auto again = self->loadLives();
    co_await std::move(again);
}

QCoro::Task<void> PeopleSearch::refresh()
{
    // QCoro tasks start when called, so both requests are running before the first wait. The pull
    // ends once both are done.
    auto first = load();
    auto strip = loadLives();
    co_await std::move(first);
    co_await std::move(strip);
}

// Runs for the immediate flip and again for the reply. The list may have been reloaded in between:
// without rows nothing happens, and an id no longer listed changes nothing.
void PeopleSearch::_apply(const QString &id, bool following, std::optional<QJsonValue> followers)
{
    if (m_rows)
        {
        PeopleRows::applyFollow(*m_rows, id, following, followers);
        m_rowsView->refresh();
    }
}

void PeopleSearch::follow(const QString &id)
{
    if (!m_rows)
        return;
    QPointer<PeopleSearch> self(this);
    // The reply may arrive after the page is destroyed, so the callback holds a QPointer instead
    // of this.
    PeopleRows::followId(this, *m_rows, id, [self](const QString &id, bool on, std::optional<QJsonValue> n) {
        if (self)
            self->_apply(id, on, std::move(n));
    });
}

QCoro::Task<void> PeopleSearch::openUser(QJsonObject user)
{
    QPointer<PeopleSearch> self(this);
    auto open = PeopleRows::openProfile(this, Json::str(user, u"username"));
    const bool back = co_await std::move(open);
    if (!back || !self)
        co_return;
    // The profile may have changed what the row shows, such as the follow state, so the list
    // starts over from its first page.
    auto again = self->load();
    co_await std::move(again);
}

// Reloads only when the unblocking is reported as done; otherwise the rows stay as they are.
QCoro::Task<void> PeopleSearch::unblock(QJsonObject user)
{
    QPointer<PeopleSearch> self(this);
    auto ask = Report::unblockUser(this, Format::safeText(BlockedRow::displayName(user)), PeopleRows::idOf(user));
    const bool done = co_await std::move(ask);
    if (!done || !searchShown(self))
        co_return;
    auto again = self->load();
    co_await std::move(again);
}
