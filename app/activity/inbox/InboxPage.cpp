/*
 * Shows the support conversations as a keyed list under a search box and filter chips, fetched
 * from the service a page at a time. Pulling, typing, choosing a chip, a live event and coming
 * back from a chat all end in load(), which takes a new number from m_loads; a reply with an older
 * number is dropped, and loadMore() checks the same number before it extends the list.
 * m_conversations and m_keys change together and in the same order. _redraw() then chooses between
 * the spinner, the empty state and the rows, and _drawList() hands keys and ids to the InboxList,
 * whose scroll signal asks for the next page.
 */
#include "activity/inbox/InboxPage.h"

#include "Navigator.h"
#include "activity/inbox/InboxChat.h"
#include "activity/inbox/InboxList.h"
#include "component/PullRefresh.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveTimers.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The search box: a filled pill with the magnifier in front.
class InboxSearchPill : public UiView
{
public:
    explicit InboxSearchPill(QLineEdit *edit)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(8);
        m_icon = new IconView(Icons::search, 20, ZomlyColors::muted());
        row->addWidget(m_icon);
        row->addWidget(edit, 1);
        setFixedHeight(42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::of(this).surface2);
        // The radius is half the height, so at 42 px the ends are half circles of 21 px.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    void _rebuild() override { m_icon->setIcon(Icons::search, ZomlyPalette::of(this).muted); }

private:
    IconView *m_icon;
};

// The empty list inside the pull area: some space, then the message.
QWidget *inboxEmptyColumn(EmptyState *state)
{
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(24, 60, 24, 24);
    c->addWidget(state, 0, Qt::AlignTop);
    // The stretch takes the height left over, which keeps the message 60 px below the top instead
    // of spread over the list.
    c->addStretch(1);
    return column;
}

} // namespace

// The order matters: _redraw() matches chip i with entry i of this list. The empty key means no
// filter, "unread" has a query field of its own, and the other keys go out as the channel.
QList<QPair<QString, QString>> InboxPage::filters()
{
    return {{QString(), I18n::t(QStringLiteral("Todas"))},
            {QStringLiteral("unread"), I18n::t(QStringLiteral("Não lidas"))},
            {QStringLiteral("WHATSAPP"), QStringLiteral("WhatsApp")},
            {QStringLiteral("INSTAGRAM"), QStringLiteral("Instagram")},
            {QStringLiteral("EMAIL"), I18n::t(QStringLiteral("E-mail"))}};
}

// Filter "WHATSAPP" with the search "  ana " gives channel = WHATSAPP and search = ana. No filter
// and a blank search give an empty object, since a field without a value is left out.
QJsonObject InboxPage::query(const QString &filter, const QString &search)
{
    QJsonObject q;
    if (filter == u"unread")
        q.insert(QStringLiteral("unread"), QStringLiteral("1"));
    else if (!filter.isEmpty())
        q.insert(QStringLiteral("channel"), filter);
    const QString words = search.trimmed();
    if (!words.isEmpty())
        q.insert(QStringLiteral("search"), words);
    return q;
}

QJsonObject InboxPage::query() const { return query(m_filter, m_search->text()); }

InboxPage::InboxPage(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("InboxPage"));
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(10);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("inboxSearch"));
    m_search->setFrame(false);
    m_search->setFont(ZomlyTheme::font(14.5));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_search, &QLineEdit::textChanged, this, &InboxPage::_typed);
    auto *pill = new InboxSearchPill(m_search);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(pill);
    col->addLayout(searchRow);

    // The chips scroll sideways when the page is narrow.
    auto *chipRow = new QWidget;
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(16, 0, 16, 0);
    chips->setSpacing(8);
    for (const auto &[key, label] : filters()) {
        // m_filter starts as a null string, which compares equal to the empty key, so the first
        // chip starts selected.
        auto *chip = new Chip(label, key == m_filter);
        chip->setObjectName(QStringLiteral("filter:") + (key.isEmpty() ? QStringLiteral("all") : key));
        chip->setDense(true);
        // The init capture gives the click its own copy of the key: the list the loop walks is
        // gone by then, and a structured binding cannot be captured by plain name before C++20.
        connect(chip, &QAbstractButton::clicked, this, [this, key = key] { setFilter(key); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    auto *chipScroll = new QScrollArea;
    chipScroll->setObjectName(QStringLiteral("inboxFilters"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipRow->setAutoFillBackground(false);
    chipScroll->setWidget(chipRow);
    chipScroll->setFixedHeight(Chip::kHeight);
    col->addWidget(chipScroll);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    // Added first, so it is index 0 of the stack; _redraw() and spinnerShown() rely on that
    // number.
    auto *waiting = new QWidget;
    auto *w = new QVBoxLayout(waiting);
    w->addStretch(1);
    m_spinner = new ToolSpinner(32);
    w->addWidget(m_spinner, 0, Qt::AlignHCenter);
    w->addStretch(1);
    m_stack->addWidget(waiting);
    m_list = new InboxList(InboxList::Anchor::top);
    m_list->setObjectName(QStringLiteral("inboxList"));
    m_list->make = [this](int i) -> QWidget * {
        const InboxConversation c = m_conversations->at(i);
        QPointer<InboxPage> self(this);
        // The click keeps its own copy of the conversation, not the index, so a reload that moves
        // the rows does not change what this one opens. The guarded pointer covers a click handled
        // after the page is gone.
        return new InboxRow(c, [self, c] {
            if (self)
                detach(self->open(c));
        });
    };
    // Rows share one fixed height, so the list can place them without building them.
    m_list->measure = [](int, int) { return InboxRow::kHeight; };
    connect(m_list, &InboxList::scrolled, this, &InboxPage::_scrolled);
    m_stack->addWidget(m_list);
    col->addWidget(body, 1);

    auto *pull = PullRefresh::attach(m_list, [this]() -> QCoro::Task<void> { return load(); });
    QWidget *refresh = pull->button();
    refresh->setObjectName(QStringLiteral("inboxRefresh"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Caixa de entrada")),
                                  .actions = {refresh},
                                  .body = new Contained(column, 820)}));

    connect(&Chat::instance(), &Chat::events, this, &InboxPage::_event);
    // Both calls use the widgets built above without checking them, so they come after all of
    // those. _redraw() shows the spinner here, as there are no conversations until the first load
    // ends.
    _rebuild();
    _redraw();
    detach(load());
}

// QObject would drop the connection too, but only after this class's members are destroyed; here
// it goes while they still exist.
InboxPage::~InboxPage() { disconnect(&Chat::instance(), nullptr, this, nullptr); }

bool InboxPage::_alive() const { return Ui::mounted(this); }

// ---- Loading

QCoro::Task<void> InboxPage::load()
{
    QPointer<InboxPage> self(this);
    // With two loads under way the first holds 1 and the second 2, so the first reply finds
    // m_loads at 2 and is dropped, whichever arrives first.
    const int mine = ++m_loads;
    // Read before the wait, so the request carries the filter and the search as they were when the
    // load began.
    const QJsonObject q = query();
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        auto call = Api::get(QStringLiteral("/inbox"), q);
        reply = co_await std::move(call);
    } catch (...) {
        // Kept rather than reported here, so that the check below covers failures too: an outdated
        // load shows no error.
        failure = std::current_exception();
    }
    // Nothing changes once the page is gone, not even the counter; a newer load's reply is the one shown.
    if (!self || !_alive() || mine != m_loads)
        co_return;
    // A reply of another shape counts as a failure; otherwise it would pass for an empty inbox.
    if (!failure && !reply.isObject())
        failure = std::make_exception_ptr(std::runtime_error("inbox list"));
    if (failure) {
        Message::error(this, failure);
        // A failed reload leaves the rows on screen. With nothing held (first load, or a new
        // filter) an empty list takes its place, because without one _redraw() would leave the
        // spinner turning.
        if (!m_conversations)
            m_conversations = QList<InboxConversation>();
        m_keys.clear();
        for (const InboxConversation &c : std::as_const(*m_conversations))
            m_keys << _key(c);
        _redraw();
        co_return;
    }
    const QJsonObject r = reply.toObject();
    const QList<InboxConversation> items = Json::maps(Json::list(r, u"items"));
    // A count beyond the range of int is held at its limit instead of wrapping; an absent one
    // reads 0.
    Chat::instance().inbox = int(std::clamp<qint64>(Json::integer(r, u"unread", 0), INT_MIN, INT_MAX));
    m_conversations = items;
    m_keys.clear();
    for (const InboxConversation &c : items)
        m_keys << _key(c);
    // A full page is taken as a sign of more: 30 items set this, 29 clear it. When exactly 30
    // exist, the next page comes back empty and clears it in loadMore().
    m_more = items.size() >= kPage;
    _redraw();
    emit loaded();
}

// Runs one at a time: m_loadingMore turns away the further calls that scrolling makes while a page
// is on its way.
QCoro::Task<void> InboxPage::loadMore()
{
    if (m_loadingMore || !m_more || !m_conversations || m_conversations->isEmpty())
        co_return;
    // Paging goes by the last conversation's time; without one there is nothing to page from.
    const QJsonValue lastAt = m_conversations->last().value(u"lastAt");
    const QString before = lastAt.isString() ? lastAt.toString() : inboxId(lastAt);
    if (before.isEmpty())
        co_return;
    QPointer<InboxPage> self(this);
    // Read without counting up, because a page adds to the list and must not cancel a load; a load
    // begun after this point makes the page outdated.
    const int load = m_loads;
    m_loadingMore = true;
    try {
        QJsonObject q = query();
        q.insert(QStringLiteral("before"), before);
        auto call = Api::get(QStringLiteral("/inbox"), q);
        const QJsonValue reply = co_await std::move(call);
        // A reload since then replaced the list this page would extend.
        if (self && _alive() && load == m_loads && m_conversations) {
            const QList<InboxConversation> page = Json::maps(Json::list(reply.toObject(), u"items"));
            // Times move as messages arrive: a conversation already listed is not listed twice.
            QSet<QString> listed;
            for (const InboxConversation &c : std::as_const(*m_conversations))
                listed.insert(inboxId(c.value(u"id")));
            for (const InboxConversation &c : page) {
                const QString id = inboxId(c.value(u"id"));
                // With 5, 4 and 3 listed, a page of 3 and 2 adds just 2. An empty id cannot tell
                // two conversations apart, so those without one are all kept.
                if (!id.isEmpty() && listed.contains(id))
                    continue;
                listed.insert(id);
                m_conversations->append(c);
                m_keys << _key(c);
            }
            // Counts what the service sent, not what was added: 30 received with two already
            // listed still means there may be more.
            m_more = page.size() >= kPage;
            _drawList();
        }
    } catch (...) {
        // Silent: the next scroll near the end tries again.
    }
    // Reached after success, failure and an outdated page alike; a flag left on would stop paging
    // for the rest of the page's life.
    if (self)
        m_loadingMore = false;
}

// Dropping the list brings the spinner up and makes loadMore() return at once until the new reply
// is in. The load that follows raises m_loads, so a reply still coming for the previous filter is
// ignored.
void InboxPage::setFilter(const QString &key)
{
    m_filter = key;
    m_conversations.reset();
    m_keys.clear();
    _redraw();
    detach(load());
}

QCoro::Task<void> InboxPage::open(InboxConversation conversation)
{
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        co_return;
    QPointer<InboxPage> self(this);
    auto pushed = nav->pushForResult(new InboxChat(inboxId(conversation.value(u"id"))));
    co_await std::move(pushed);
    // Reloads once the chat has given its result, so what changed there shows in the list.
    if (self && _alive())
        detach(load());
}

// ---- Timers

void InboxPage::_event(const QJsonObject &event)
{
    if (Json::str(event, u"event") != u"inbox:changed")
        return;
    // A burst reloads once, 500 ms after its last event.
    const int mine = ++m_reloads;
    // Events at 0, 200 and 400 ms start three waits; the first two end to find a newer number, and
    // the third loads at 900 ms. Events that keep coming less than 500 ms apart keep putting the
    // reload off.
    LiveEvents::after(this, kReloadMs, [this, mine] {
        if (mine == m_reloads && _alive())
            detach(load());
    });
}

void InboxPage::_typed()
{
    // Counted apart from m_reloads, so a live event does not cancel a search that is waiting, nor
    // typing a reload.
    const int mine = ++m_searches;
    LiveEvents::after(this, kSearchMs, [this, mine] {
        if (mine == m_searches && _alive())
            detach(load());
    });
    // The empty state's title follows the box at once.
    if (m_conversations && m_conversations->isEmpty())
        _redraw();
}

// With a maximum of 2000, a value of 1750 leaves 250 px, under the margin of 300, and asks for
// more. A list that fits the screen has 0 and 0 and asks as well, so short content fills up
// without a scroll.
void InboxPage::_scrolled(int value, int maximum)
{
    // Only while the list shows the conversations held (a layout pass may come in between).
    if (m_conversations && m_list->count() == m_conversations->size() && maximum - value < kMoreMarginPx)
        detach(loadMore());
}

// ---- Drawing

QString InboxPage::_key(const InboxConversation &c)
{
    // The id followed by a hash of the whole conversation: any changed field gives a new key and
    // so a new row, while an unchanged one keeps its key over a reload.
    return inboxId(c.value(u"id")) + QLatin1Char('|')
         + QString::number(qHash(QJsonDocument(c).toJson(QJsonDocument::Compact)), 36);
}

void InboxPage::_redraw()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(filters().at(i).first == m_filter);
    if (!m_conversations) {
        // Returns without touching the list, which keeps its old rows behind the spinner until the
        // next _drawList().
        m_stack->setCurrentIndex(0);
        emit redrawn();
        return;
    }
    m_stack->setCurrentWidget(m_list);
    if (m_conversations->isEmpty()) {
        const bool narrowed = !m_filter.isEmpty() || !m_search->text().isEmpty();
        const QString title = narrowed ? I18n::t(QStringLiteral("Nada encontrado")) : I18n::t(QStringLiteral("Nenhuma mensagem ainda"));
        const QString text = narrowed ? QString()
                                      : I18n::t(QStringLiteral("O que chegar pelo WhatsApp, pelo Instagram e pelo e-mail da "
                                                               "plataforma aparece aqui. As chaves ficam em Parâmetros gerais."));
        // Title and text are chosen by the same flag, so comparing the title is enough to know
        // whether the placeholder must be built again.
        if (title != m_emptyTitle || !m_list->placeholder()) {
            m_emptyTitle = title;
            m_emptyText = text;
            auto *empty = new EmptyState({.icon = Icons::inbox, .title = title, .text = text});
            empty->setObjectName(QStringLiteral("inboxEmpty"));
            m_list->setPlaceholder(inboxEmptyColumn(empty));
        }
    }
    _drawList();
}

void InboxPage::_drawList()
{
    QStringList ids;
    if (m_conversations) {
        ids.reserve(m_conversations->size());
        for (const InboxConversation &c : std::as_const(*m_conversations))
            ids << inboxId(c.value(u"id"));
    }
    // Keys and ids run in parallel. A conversation with a new message keeps its id, which holds
    // the scroll position, and gets a new key, which replaces its row.
    m_list->setKeys(m_keys, ids);
    emit redrawn();
}

bool InboxPage::spinnerShown() const { return m_stack->currentIndex() == 0; }

QString InboxPage::emptyTitle() const
{
    // The stored title stays after the empty state is gone, as _redraw() compares with it, so the
    // list itself is asked first.
    return m_conversations && m_conversations->isEmpty() ? m_emptyTitle : QString();
}

QString InboxPage::emptyText() const
{
    return m_conversations && m_conversations->isEmpty() ? m_emptyText : QString();
}

QList<InboxRow *> InboxPage::rows() const
{
    QList<InboxRow *> out;
    // The cast holds because the list's make function builds nothing but InboxRow; another kind of
    // row there would break it.
    for (QWidget *w : m_list->builtWidgets())
        out << static_cast<InboxRow *>(w);
    return out;
}

void InboxPage::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_search->setPlaceholderText(I18n::t(QStringLiteral("Buscar por nome, número, e-mail ou texto")));
    QPalette p = m_search->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, pal.text);
    p.setColor(QPalette::PlaceholderText, pal.muted);
    m_search->setPalette(p);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
}

void InboxPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
