/*
 * Walks from the location state through a position to a paged list of nearby lives and people.
 * start() gets the state, fetches and saves a position and then calls load() for the first page;
 * loadMore() appends people as the list is scrolled. The outcome is kept in m_busy, m_state and
 * m_noFix, from which shown() picks the spinner, an explanation or the lists, and _rebuild()
 * applies that choice to the widgets. The coroutines check after a wait that the tab still exists
 * and is mounted, and m_seq lets the loads drop replies that a newer load() has overtaken.
 */
#include "activity/discover/NearbyTab.h"

#include "activity/discover/PersonRow.h"
#include "activity/discoverLives/LivesTab.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr Icon kNearSearching = 0xe1b7; // location_searching
constexpr Icon kNearOff = 0xe0c7;       // location_off
constexpr Icon kNearDisabled = 0xe1b6;  // location_disabled
constexpr Icon kNearArrow = 0xe569;     // near_me
constexpr Icon kNearRefresh = 0xe5d5;
constexpr Icon kNearSettings = 0xe8b8;
constexpr Icon kNearMyLocation = 0xe55c;

} // namespace

// Builds the spinner, the explanation and the lists once as siblings; _rebuild() shows one of them
// at a time. m_busy starts true, so the spinner shows first while start() runs detached.
NearbyTab::NearbyTab(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("nearbyTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ToolSpinner(32);
    outer->addWidget(m_spinner, 1, Qt::AlignCenter);

    m_explainScroll = discoverScrollArea(QStringLiteral("nearbyExplain"));
    m_explainBox = new QWidget;
    auto *eb = new QVBoxLayout(m_explainBox);
    eb->setContentsMargins(12, 0, 12, 0);
    m_explainScroll->setWidget(m_explainBox);
    outer->addWidget(m_explainScroll, 1);

    m_scroll = discoverScrollArea(QStringLiteral("nearbyList"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 6, 12, 16);
    col->setSpacing(0);
    auto *noticeRow = new QWidget;
    auto *nr = new QHBoxLayout(noticeRow);
    nr->setContentsMargins(0, 0, 0, 0);
    nr->setSpacing(10);
    nr->addWidget(new IconView(Icons::visibilityOff, 20, ZomlyColors::muted()));
    auto *noticeText = new SafeText(I18n::t(QStringLiteral("Você não aparece para quem está perto. Dá para mudar no Perfil.")));
    noticeText->setWordWrap(true);
    noticeText->setStyle(ZomlyTheme::body(13.5, 500, ZomlyColors::muted()));
    nr->addWidget(noticeText, 1);
    m_notice = new Panel({.child = noticeRow, .inset = QMargins(14, 12, 14, 12)});
    m_notice->setObjectName(QStringLiteral("nearbyHidden"));
    col->addWidget(m_notice);
    m_empty = new EmptyState(
        {.icon = kNearArrow,
         .title = I18n::t(QStringLiteral("Ninguém por perto ainda")),
         .text = I18n::t(QStringLiteral("Quando alguém perto de você entrar no Zomly ou fizer uma live, aparece aqui."))});
    m_empty->setObjectName(QStringLiteral("nearbyEmpty"));
    col->addWidget(m_empty, 1);
    m_livesTitle = new SectionTitle(I18n::t(QStringLiteral("Ao vivo perto de você")));
    col->addWidget(m_livesTitle);
    QPointer<NearbyTab> self(this);
    m_grid = new LiveGrid([self](const QJsonObject &live) {
        if (self)
            detach(self->_openLive(live));
    });
    col->addWidget(m_grid);
    m_peopleTitle = new SectionTitle(I18n::t(QStringLiteral("Pessoas perto de você")));
    col->addWidget(m_peopleTitle);
    m_rowsBox = new QVBoxLayout;
    m_rowsBox->setSpacing(2);
    col->addLayout(m_rowsBox);
    m_moreSpinner = new ToolSpinner(24);
    col->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);
    col->addStretch(0);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &NearbyTab::_scrolled);
    // The spinner takes the list's place at once, refresh indicator and all.
    PullRefresh::attach(m_scroll, [self]() -> QCoro::Task<void> {
        if (self)
            detach(self->start());
        co_return;
    });
    _rebuild();
    detach(start());
}

// Busy wins, so a retry hides the explanation of the attempt before. A state not yet known
// compares unequal to granted and counts as an obstacle; m_noFix counts as one although the state
// is granted then.
NearbyTab::Shown NearbyTab::shown() const
{
    if (m_busy)
        return Shown::busy;
    if (m_noFix || m_state != LocationState::granted)
        return Shown::explain;
    return Shown::lists;
}

std::optional<NearbyTab::Explanation> NearbyTab::_explanation() const
{
    if (shown() != Shown::explain)
        return std::nullopt;
    // Checked before the state, because a failed fix leaves m_state at granted, for which the
    // switch has no text of its own.
    if (m_noFix)
        return Explanation{kNearSearching, QStringLiteral("Não conseguimos achar sua localização"),
                           QStringLiteral("Confira se a localização do aparelho está ligada e tente de novo."),
                           QStringLiteral("Tentar de novo"), kNearRefresh};
    switch (m_state.value_or(LocationState::ask)) {
    case LocationState::off:
        return Explanation{kNearOff, QStringLiteral("Ligue a localização do aparelho"),
                           QStringLiteral("Para ver lives e pessoas perto de você, a localização do aparelho precisa "
                                          "estar ligada."),
                           QStringLiteral("Abrir configurações"), kNearSettings};
    case LocationState::blocked:
        return Explanation{kNearDisabled, QStringLiteral("A localização está bloqueada para o Zomly"),
                           QStringLiteral("Libere a localização do Zomly nas configurações do aparelho."),
                           QStringLiteral("Abrir configurações"), kNearSettings};
    case LocationState::ask:
    case LocationState::granted:
        break;
    }
    return Explanation{kNearArrow, QStringLiteral("Veja quem está perto de você"),
                       QStringLiteral("Permita a localização para ver lives e pessoas perto de você. Os outros só "
                                      "veem a distância aproximada, nunca onde você está."),
                       QStringLiteral("Permitir localização"), kNearMyLocation};
}

QString NearbyTab::explanationTitle() const
{
    const auto e = _explanation();
    return e ? I18n::t(e->title) : QString();
}

QString NearbyTab::explanationButton() const
{
    const auto e = _explanation();
    return e ? I18n::t(e->button) : QString();
}

// Picks the step that fits the obstacle: a missing fix repeats the attempt, off and blocked go
// through the settings, and otherwise start(true) calls NearbyLocation::ask() instead of state().
void NearbyTab::explanationAction()
{
    if (shown() != Shown::explain)
        return;
    if (m_noFix) {
        detach(start());
        return;
    }
    const LocationState s = m_state.value_or(LocationState::ask);
    if (s == LocationState::off || s == LocationState::blocked) {
        QPointer<NearbyTab> self(this);
        // The pointer and the flag are parameters, not captures: a coroutine copies its parameters
        // into its frame, while the captures of this temporary lambda would be gone after the
        // first suspension. Blocked passes true and opens the app settings; off passes false and
        // opens the location settings.
        detach([](QPointer<NearbyTab> self, bool app) -> QCoro::Task<void> {
            auto t = app ? NearbyLocation::openAppSettings() : NearbyLocation::openLocationSettings();
            co_await std::move(t);
            if (self && Ui::mounted(self)) {
                auto again = self->start();
                co_await std::move(again);
            }
        }(self, s == LocationState::blocked));
        return;
    }
    detach(start(true));
}

// Builds the explanation again only when its title changes, since _rebuild() calls this on every
// redraw. An empty title stands for no explanation, so leaving that view also clears the box.
void NearbyTab::_ask()
{
    const auto e = _explanation();
    const QString title = e ? e->title : QString();
    if (title == m_explained)
        return;
    m_explained = title;
    QLayout *box = m_explainBox->layout();
    // takeAt() hands over the layout item, which is deleted here, but the widget goes through
    // deleteLater(): a tap on the action button can reach this code through start() while that
    // button's own handler is still running.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!e)
        return;
    QPointer<NearbyTab> self(this);
    auto *button = new GradientButton({.label = I18n::t(e->button),
                                       .onTap = [self] {
                                           if (self)
                                               self->explanationAction();
                                       },
                                       .icon = e->buttonIcon,
                                       .expand = false});
    button->setObjectName(QStringLiteral("nearbyAction"));
    auto *state = new EmptyState({.icon = e->icon, .title = I18n::t(e->title), .text = I18n::t(e->text), .action = button});
    state->setObjectName(QStringLiteral("nearbyExplanation"));
    box->addWidget(state);
}

// The people rows are not made here but in _fillPeople(), so a change of m_people needs both
// calls.
void NearbyTab::_rebuild()
{
    const Shown s = shown();
    m_spinner->setVisible(s == Shown::busy);
    m_explainScroll->setVisible(s == Shown::explain);
    m_scroll->setVisible(s == Shown::lists);
    _ask();
    m_notice->setVisible(!m_visible);
    m_empty->setVisible(m_lives.isEmpty() && m_people.isEmpty());
    m_livesTitle->setVisible(!m_lives.isEmpty());
    m_grid->setVisible(!m_lives.isEmpty());
    m_grid->setLives(m_lives);
    m_peopleTitle->setVisible(!m_people.isEmpty());
    m_moreSpinner->setVisible(m_loadingMore);
    emit changed();
}

// Leaves m_busy set on the way into load(), which clears it when its reply or failure arrives, so
// the spinner spans the whole chain. The early ends clear it here and lead to an explanation: a
// state other than granted, or granted with m_noFix.
QCoro::Task<void> NearbyTab::start(bool ask)
{
    QPointer<NearbyTab> self(this);
    m_busy = true;
    m_noFix = false;
    _rebuild();
    auto find = ask ? NearbyLocation::ask() : NearbyLocation::state();
    const LocationState s = co_await std::move(find);
    if (!self || !Ui::mounted(self))
        co_return;
    if (s != LocationState::granted) {
        m_state = s;
        m_busy = false;
        _rebuild();
        co_return;
    }
    m_state = s;
    auto where = NearbyLocation::current();
    const std::optional<Position> position = co_await std::move(where);
    if (!self || !Ui::mounted(self))
        co_return;
    if (!position) {
        m_noFix = true;
        m_busy = false;
        _rebuild();
        co_return;
    }
    m_position = position;
    auto save = NearbyLocation::save(*position);
    co_await std::move(save);
    if (!self || !Ui::mounted(self))
        co_return;
    auto first = load();
    co_await std::move(first);
}

QJsonObject NearbyTab::_query(int page) const { return NearbyLocation::query(page, m_position); }

// Loads page 1 and replaces both lists. Raising m_seq outdates the requests under way: if load 4
// is waiting when load 5 starts, reply 4 finds m_seq at 5 and is dropped, as is a loadMore() begun
// under 4. m_busy is not set here, so the reload from _openLive() keeps the lists on screen.
QCoro::Task<void> NearbyTab::load()
{
    const int seq = ++m_seq;
    QPointer<NearbyTab> self(this);
    const QJsonObject query = _query(1);
    try {
        auto get = Api::get(QStringLiteral("/user/nearby"), query);
        const QJsonValue reply = co_await std::move(get);
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        const QJsonObject r = reply.toObject();
        QList<QJsonObject> lives = LivesTab::_maps(r.value(u"lives"));
        QList<QJsonObject> people = LivesTab::_maps(r.value(u"people"));
        m_lives = lives;
        m_people = people;
        // Only an explicit false brings up the notice; a missing key or another type counts as
        // visible.
        m_visible = r.value(u"visible") != QJsonValue(false);
        m_page = 1;
        // A full page suggests that another follows. If the total is an exact multiple of kPage,
        // one more request returns no people and loadMore() then clears m_more.
        m_more = m_people.size() >= PeopleRows::kPage;
        m_busy = false;
        _fillPeople(0);
        _rebuild();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        m_busy = false;
        _rebuild();
        Message::error(this, failure);
    }
}

QCoro::Task<void> NearbyTab::loadMore()
{
    if (!m_more || m_loadingMore || m_busy)
        co_return;
    m_loadingMore = true;
    _rebuild();
    // Remembered but not raised: paging must not outdate a load(), while a load() during the wait
    // makes this reply stale.
    const int seq = m_seq;
    const int next = m_page + 1;
    QPointer<NearbyTab> self(this);
    const QJsonObject query = _query(next);
    try {
        auto get = Api::get(QStringLiteral("/user/nearby"), query);
        const QJsonValue reply = co_await std::move(get);
        if (self && Ui::mounted(self) && seq == m_seq) {
            const QList<QJsonObject> people = LivesTab::_maps(reply.toObject().value(u"people"));
            m_page = next;
            const qsizetype from = m_people.size();
            PeopleRows::appendNew(m_people, people);
            // Counts the reply, not the rows added by appendNew(), so a full page keeps the paging
            // going even if fewer are appended.
            m_more = people.size() >= PeopleRows::kPage;
            _fillPeople(from);
        }
    } catch (...) {
        // The next scroll near the end asks for the same page again.
    }
    // Runs after success, failure and stale replies alike; a flag left set would block further
    // paging.
    if (self) {
        m_loadingMore = false;
        if (Ui::mounted(self))
            _rebuild();
    }
}

// Adds rows from index `from` on; 0 discards the old ones first. When a page takes m_people from
// 30 to 45, `from` is 30 and rows are made for 30 to 44.
void NearbyTab::_fillPeople(qsizetype from)
{
    if (from == 0) {
        for (PersonRow *r : std::as_const(m_rows)) {
            r->hide();
            r->deleteLater();
        }
        m_rows.clear();
        m_views.clear();
    }
    QPointer<NearbyTab> self(this);
    for (qsizetype i = from; i < m_people.size(); ++i) {
        const QJsonObject user = m_people[i];
        const QString id = PeopleRows::idOf(user);
        auto *row = new PersonRow(
            user,
            [self, user] {
                const QString username = Json::str(user, u"username");
                if (self && !username.isEmpty())
                    detach(PeopleRows::openProfile(self, username));
            },
            [self, id] {
                if (self)
                    self->_follow(id);
            },
            distanceText(user.value(u"distanceKm")));
        m_rowsBox->addWidget(row);
        m_rows.append(row);
        if (!id.isEmpty())
            m_views.insert(id, row);
    }
}

// The answer is matched by id, not by index or row pointer, because a reload can replace records
// and rows while the request is out. The record changes first and the row is then set from it; if
// the row is gone, the lookup gives null and no row is touched.
void NearbyTab::_follow(const QString &id)
{
    QPointer<NearbyTab> self(this);
    PeopleRows::followId(this, m_people, id,
                         [self](const QString &id, bool following, std::optional<QJsonValue> followers) {
                             if (!self)
                                 return;
                             PeopleRows::applyFollow(self->m_people, id, following, followers);
                             if (PersonRow *view = self->m_views.value(id))
                                 for (const QJsonObject &row : std::as_const(self->m_people))
                                     if (PeopleRows::idOf(row) == id)
                                         view->setUser(row);
                         });
}

// The live is taken by value so that the coroutine frame owns it across the wait. The reload goes
// through load(), not start(), so the position is not fetched anew.
QCoro::Task<void> NearbyTab::_openLive(QJsonObject live)
{
    QPointer<NearbyTab> self(this);
    auto t = LivesTab::_openLive(this, live);
    co_await std::move(t);
    if (self && Ui::mounted(self)) {
        auto again = load();
        co_await std::move(again);
    }
}

// Scroll steps near the end call this repeatedly; the guards in loadMore() turn away the surplus
// calls.
void NearbyTab::_scrolled(int value)
{
    if (value > m_scroll->verticalScrollBar()->maximum() - PeopleRows::kNearEnd)
        detach(loadMore());
}

QList<PersonRow *> NearbyTab::rows() const { return m_rows; }

// m_visible can be false while the spinner or an explanation covers the lists, so the notice
// counts as shown only together with them.
bool NearbyTab::noticeShown() const { return shown() == Shown::lists && !m_visible; }

bool NearbyTab::emptyShown() const { return shown() == Shown::lists && m_lives.isEmpty() && m_people.isEmpty(); }
