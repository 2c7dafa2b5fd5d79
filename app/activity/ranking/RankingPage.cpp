/*
 * Draws the ranking of streamers or gifters for the day or the week, with the user's own position
 * in a bar at the bottom. A tap on a tab or period goes through choose() to load(), which clears
 * the page, asks the service and keeps either a reply or an error. _fill() turns that result into
 * rows, an empty state or an error with a retry button, while _rebuild() derives texts, selection
 * and visibility from the same members. A tapped row opens the live it names, or else the user's
 * profile.
 */
#include "activity/ranking/RankingPage.h"

#include "Navigator.h"
#include "activity/discoverLives/LivesTab.h"
#include "activity/live/LivePage.h"
#include "activity/userProfile/UserProfile.h"
#include "component/Level/LevelBadge.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

namespace {

constexpr Icon kRankTrophy = 0xea23;   // emoji_events
constexpr Icon kRankCloudOff = 0xe2c1; // cloud_off

} // namespace

// ---- RankTab

RankTab::RankTab(QString label, std::function<void()> onTap, QWidget *parent)
    : Tappable(parent), m_label(std::move(label)), m_onTap(std::move(onTap))
{
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Translated at each call, since m_label holds the untranslated text; a repaint is enough to pick
// up another language.
QString RankTab::label() const { return I18n::t(m_label); }

// RankingPage::_rebuild() calls this on both tabs each time it runs, so an unchanged value returns
// before asking for a repaint.
void RankTab::setSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    update();
}

// Selection is not touched here: the callback leads through choose() and load() to _rebuild(),
// which sets both tabs from the chosen type.
void RankTab::_tap()
{
    if (m_onTap)
        m_onTap();
}

void RankTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp and
    // inside the widget. At a height of 40 the box is 39 high and the radius 19.5, which makes the
    // ends full half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(box));
    } else {
        p.setPen(QPen(pal.border, 1));
        p.setBrush(pal.surface);
    }
    p.drawRoundedRect(box, r, r);
    Ui::paintText(p, box, label(), ZomlyTheme::font(14, 700), m_selected ? QColor(Qt::white) : pal.muted,
                  Qt::AlignCenter);
    if (hasFocus())
        Ui::paintFocusRing(p, this, box, r);
}

// ---- RankRow

const QColor RankRow::gold = QColor(0xFF, 0xC2, 0x4A);
const QColor RankRow::silver = QColor(0xC9, 0xD1, 0xDE);
const QColor RankRow::bronze = QColor(0xE0, 0x91, 0x5A);

RankRow::RankRow(QJsonObject row, bool showLevel, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_row(std::move(row)), m_showLevel(showLevel)
{
    // The content is laid out once from the record and never changes; _rebuild() just restyles it.
    // A new reply therefore means new rows, not updated ones.
    setObjectName(QStringLiteral("rankRow"));
    const QJsonObject user = Json::map(m_row, u"user");
    auto *inner = new QWidget;
    auto *line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    auto *rank = new QWidget;
    // A fixed width keeps avatars and names aligned down the list, whether the slot holds a
    // trophy, a number or nothing.
    rank->setFixedWidth(30);
    auto *rankBox = new QHBoxLayout(rank);
    rankBox->setContentsMargins(0, 0, 0, 0);
    // m_rank is created for rows without a trophy alone, so other code must test it before use.
    if (const std::optional<QColor> c = trophy()) {
        rankBox->addWidget(new IconView(kRankTrophy, 24, *c), 0, Qt::AlignCenter);
    } else {
        m_rank = new SafeText(rankText());
        m_rank->setAlignment(Qt::AlignCenter);
        rankBox->addWidget(m_rank);
    }
    line->addWidget(rank);

    const QString nickname = Json::str(user, u"nickname");
    // The same ringed() test adds the LiveBadge beside the handle further down; the two must
    // agree.
    if (ringed())
        line->addWidget(new Avatar({.nickname = nickname, .pictureUrl = Json::str(user, u"pictureUrl"), .size = 44}));
    else
        line->addWidget(new LevelAvatar(user, 44));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    m_name = new SafeText(nickname);
    m_name->setMaxLines(1);
    m_name->setElide(true);
    // The name takes no stretch and the spacer after the badge takes the rest, so the level badge
    // sits right behind a short name instead of at the far edge.
    first->addWidget(m_name, 0);
    if (levelShown())
        first->addWidget(new LevelBadge(Json::integer(user, u"level"), 16));
    first->addStretch(1);
    texts->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    if (ringed())
        second->addWidget(new LiveBadge);
    m_handle = new SafeText(QStringLiteral("@") + Json::str(user, u"username"));
    m_handle->setMaxLines(1);
    m_handle->setElide(true);
    second->addWidget(m_handle, 1);
    texts->addLayout(second);
    line->addLayout(texts, 1);

    line->addWidget(new IconView(Icons::coins, 18, ZomlyColors::yellow()));
    m_coins = new SafeText(coinsText());
    line->addWidget(m_coins);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Panel({.child = inner, .inset = QMargins(12, 10, 14, 10), .onTap = std::move(onTap)}));
    // Must come last: it dereferences the name, handle and coin labels created above.
    _rebuild();
}

QString RankRow::liveId() const { return recordIdText(m_row.value(u"liveId")); }

std::optional<QColor> RankRow::trophy() const
{
    // An empty optional equals no number, so a row without a position falls through to no trophy,
    // as position 4 does.
    const std::optional<qint64> pos = Json::integer(m_row.value(u"position"));
    if (pos == 1)
        return gold;
    if (pos == 2)
        return silver;
    if (pos == 3)
        return bronze;
    return std::nullopt;
}

QString RankRow::rankText() const
{
    const std::optional<qint64> pos = Json::integer(m_row.value(u"position"));
    // No rank of ours for a row without a position the service counts from 1.
    return pos && *pos >= 1 ? QString::number(*pos) : QString();
}

// The page passes true for gifters and false for streamers; even then a level of 0 draws no badge.
bool RankRow::levelShown() const { return m_showLevel && Json::integer(Json::map(m_row, u"user"), u"level") > 0; }

QString RankRow::coinsText() const { return Format::compact(Json::number(m_row, u"coins")); }

void RankRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setStyle(ZomlyTheme::body(15, 700, pal.text));
    m_handle->setStyle(ZomlyTheme::body(12.5, 500, pal.muted));
    if (m_rank)
        m_rank->setStyle(ZomlyTheme::body(15, 900, pal.muted));
    m_coins->setStyle(ZomlyTheme::body(15, 900, pal.text));
}

// ---- RankingPage

RankingPage::RankingPage(bool embedded, QWidget *parent) : UiView(parent), m_embedded(embedded)
{
    setObjectName(QStringLiteral("RankingPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    if (m_embedded) {
        head->setContentsMargins(16, 12, 16, 4);
        head->addWidget(new IconView(kRankTrophy, 22, ZomlyColors::yellow()));
    } else {
        head->setContentsMargins(8, 0, 16, 0);
        auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
        back->setObjectName(QStringLiteral("back"));
        head->addWidget(back);
    }
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    // Outside the embedded form the header has no vertical margins, so the title's height sets the
    // bar's height.
    if (!m_embedded)
        m_title->setFixedHeight(56);
    head->addWidget(m_title, 1);
    col->addLayout(head);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(16, 8, 16, 4);
    tabs->setSpacing(8);
    // Each tab passes just the type and each chip below just the period; nullopt leaves the other
    // choice as it was.
    m_streamers = new RankTab(QStringLiteral("Streamers"), [this] { choose(QStringLiteral("streamers"), std::nullopt); });
    m_streamers->setObjectName(QStringLiteral("rankStreamers"));
    m_gifters = new RankTab(QStringLiteral("Presenteadores"), [this] { choose(QStringLiteral("gifters"), std::nullopt); });
    m_gifters->setObjectName(QStringLiteral("rankGifters"));
    tabs->addWidget(m_streamers, 1);
    tabs->addWidget(m_gifters, 1);
    col->addLayout(tabs);

    auto *periods = new QHBoxLayout;
    periods->setContentsMargins(16, 6, 16, 6);
    periods->setSpacing(8);
    m_day = new Chip(I18n::t(QStringLiteral("Hoje")), true);
    m_day->setObjectName(QStringLiteral("rankDay"));
    m_week = new Chip(I18n::t(QStringLiteral("Semana")), false);
    m_week->setObjectName(QStringLiteral("rankWeek"));
    connect(m_day, &QAbstractButton::clicked, this, [this] { choose(std::nullopt, QStringLiteral("day")); });
    connect(m_week, &QAbstractButton::clicked, this, [this] { choose(std::nullopt, QStringLiteral("week")); });
    periods->addWidget(m_day);
    periods->addWidget(m_week);
    periods->addStretch(1);
    m_column = new SafeText;
    m_column->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_column->setMaxLines(1);
    periods->addWidget(m_column);
    col->addLayout(periods);

    // Spinner, error box and list share the same stretch of the column; _rebuild() shows exactly
    // one of them at a time.
    m_spinner = new ToolSpinner(32);
    col->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_errorBox = new QWidget;
    m_errorBox->setLayout(new QVBoxLayout);
    m_errorBox->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_errorBox, 1);

    m_scroll = discoverScrollArea(QStringLiteral("rankList"));
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(16, 6, 16, 16);
    m_list->setSpacing(8);
    // This stretch stays the last item of the list: it packs the rows at the top, and _fill()
    // relies on it when clearing and inserting.
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    col->addWidget(m_scroll, 1);
    QPointer<RankingPage> self(this);
    // The task ends when load() does. The page may be gone when a pull arrives, hence the guarded
    // pointer, and nothing after the wait touches it.
    PullRefresh::attach(m_scroll, [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto t = self->load();
        co_await std::move(t);
    });

    m_ownBar = new QWidget;
    m_ownBar->setObjectName(QStringLiteral("rankOwn"));
    auto *own = new QHBoxLayout(m_ownBar);
    own->setContentsMargins(16, 12, 16, 12);
    m_own = new SafeText;
    m_own->setMaxLines(1);
    own->addWidget(m_own);
    col->addWidget(m_ownBar);

    // Both calls need every widget above to exist, because load() runs straight away up to its
    // first wait and already fills and restyles the page.
    _rebuild();
    detach(load());
}

// With "streamers" and "week" chosen, a tap on the gifters tab asks for "gifters" and "week".
// Choosing what is already selected loads it again.
void RankingPage::choose(std::optional<QString> newType, std::optional<QString> newPeriod)
{
    if (newType)
        m_type = *newType;
    if (newPeriod)
        m_period = *newPeriod;
    detach(load());
}

QCoro::Task<void> RankingPage::load()
{
    // Numbered: the reply of an earlier choice never lands under a later one.
    const int seq = ++m_seq;
    // Dropping both results first removes the old rows and brings up the spinner, so the former
    // ranking is not seen under the newly selected tab.
    m_reply.reset();
    m_error.reset();
    _fill();
    _rebuild();
    QPointer<RankingPage> self(this);
    const QJsonObject query = Json::kv("type", m_type, "period", m_period);
    try {
        auto get = Api::get(QStringLiteral("/ranking"), query);
        const QJsonValue reply = co_await std::move(get);
        // The pointer is tested first because the page may have been destroyed during the wait,
        // and m_seq is a member. If load 1 is pending when a tap starts load 2, reply 1 finds 1 !=
        // 2 and leaves without changing anything or emitting loaded().
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        // A reply that is not an object becomes an empty one, which still counts as a reply and
        // shows the empty ranking rather than an error.
        m_reply = reply.toObject();
    } catch (const ApiException &e) {
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        m_error = e.message;
    } catch (...) {
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        m_error = I18n::t(QStringLiteral("Sem conexão com o Zomly. Confira sua internet e tente de novo."));
    }
    _fill();
    _rebuild();
    emit loaded();
}

void RankingPage::_fill()
{
    // Runs until the trailing stretch is left. takeAt() hands over the item, so it is deleted
    // here; its widget is separate, and is null for the spacing of the empty state. deleteLater()
    // spares a widget that may still be handling an event.
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The retry button lives inside this widget and its tap reaches this point through load(), so
    // deleting it at once would destroy the button during its own handler.
    if (m_errorState) {
        m_errorState->hide();
        m_errorState->deleteLater();
        m_errorState = nullptr;
    }
    if (!m_reply && m_error) {
        QPointer<RankingPage> self(this);
        auto *retry = new GhostButton({.label = I18n::t(QStringLiteral("Tentar de novo")), .onTap = [self] {
                                           if (self)
                                               detach(self->load());
                                       }});
        retry->setObjectName(QStringLiteral("rankRetry"));
        m_errorState = new EmptyState({.icon = kRankCloudOff, .title = *m_error, .action = retry});
        m_errorState->setObjectName(QStringLiteral("rankError"));
        m_errorBox->layout()->addWidget(m_errorState);
    }
    // While loading or after an error the list holds nothing but its stretch.
    if (!m_reply)
        return;
    const QList<QJsonObject> rows = Json::maps(Json::list(*m_reply, u"rows"));
    // Insert position, counted from the top so that everything lands before the stretch. In the
    // empty case the spacing goes to 0, the message to 1, and the stretch ends at 2.
    int at = 0;
    if (rows.isEmpty()) {
        m_list->insertSpacing(at++, 60);
        auto *empty = new EmptyState(
            {.icon = kRankTrophy,
             .title = I18n::t(QStringLiteral("Ninguém no ranking ainda")),
             .text = I18n::t(m_period == QLatin1String("week")
                                 ? QStringLiteral("O ranking da semana começa com o primeiro presente.")
                                 : QStringLiteral("O ranking de hoje começa com o primeiro presente."))});
        empty->setObjectName(QStringLiteral("rankEmpty"));
        m_list->insertWidget(at++, empty);
        return;
    }
    const bool gifters = m_type == QLatin1String("gifters");
    QPointer<RankingPage> self(this);
    for (const QJsonObject &row : rows) {
        // The callback keeps its own copy of the record, since the list of rows ends with this
        // function.
        m_list->insertWidget(at++, new RankRow(row, gifters, [self, row] {
            if (self)
                self->_open(row);
        }));
    }
}

void RankingPage::_open(const QJsonObject &row)
{
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        return;
    // A live takes precedence over the profile; with neither a live id nor a username the tap does
    // nothing.
    const QString liveId = recordIdText(row.value(u"liveId"));
    if (!liveId.isEmpty()) {
        nav->push(new LivePage(liveId, std::nullopt, false));
        return;
    }
    const QString username = Json::str(Json::map(row, u"user"), u"username");
    if (!username.isEmpty())
        nav->push(new UserProfile(username));
}

// Spacers have no widget and the empty state is another type, so the cast skips both and the rows
// come out in display order.
QList<RankRow *> RankingPage::rows() const
{
    QList<RankRow *> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *r = qobject_cast<RankRow *>(m_list->itemAt(i)->widget()))
            out.append(r);
    return out;
}

// The reply must carry "me" as an object; when it is absent or null, or while a load is running,
// the bar stays hidden.
bool RankingPage::ownBarShown() const { return m_reply && m_reply->value(u"me").isObject(); }

QString RankingPage::ownBarText() const
{
    if (!ownBarShown())
        return {};
    const QJsonObject me = m_reply->value(u"me").toObject();
    return I18n::t(QStringLiteral("Sua posição: #{0} · {1} moedas"),
                   {QString::number(Json::integer(me, u"position")), Format::coins(Json::number(me, u"coins"))});
}

void RankingPage::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Ranking")));
    m_title->setStyle(ZomlyTheme::display(m_embedded ? 20 : 18, pal.text));
    const bool gifters = m_type == QLatin1String("gifters");
    m_streamers->setSelected(!gifters);
    m_gifters->setSelected(gifters);
    m_day->setSelected(m_period != QLatin1String("week"));
    m_week->setSelected(m_period == QLatin1String("week"));
    m_column->setText(I18n::t(gifters ? QStringLiteral("Moedas enviadas") : QStringLiteral("Moedas recebidas")));
    m_column->setStyle(ZomlyTheme::body(12, 500, pal.muted));
    // These three conditions exclude each other and cover every state: no result yet, an error, or
    // a reply.
    m_spinner->setVisible(!m_reply && !m_error);
    m_errorBox->setVisible(!m_reply && m_error);
    m_scroll->setVisible(m_reply.has_value());
    m_ownBar->setVisible(ownBarShown());
    m_own->setText(ownBarText());
    m_own->setStyle(ZomlyTheme::body(14, 700, pal.text));
    update();
}

void RankingPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (!m_embedded)
        p.fillRect(rect(), pal.bg);
    // The fill runs from the bar's top to the bottom edge over the full width, with a 1-pixel line
    // on top. For a page 800 high and a bar starting at 750, that is 50 pixels of surface colour.
    if (m_ownBar->isVisible()) {
        const QRect bar = m_ownBar->geometry();
        p.fillRect(QRect(0, bar.top(), width(), height() - bar.top()), pal.surface);
        p.fillRect(QRect(0, bar.top(), width(), 1), pal.border);
    }
}
