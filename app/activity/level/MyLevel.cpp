/*
 * Fetches the member's level and shows a header with a progress bar, a short explanation and one
 * card for each step of the reply. load() keeps the outcome in m_reply or m_error, _fill() turns a
 * reply into new widgets, and _rebuild() sets the texts and which of spinner, error and content is
 * visible. LevelHeader and TierRow take their numbers when they are built, so a new reply replaces
 * them instead of updating them. Pulling runs load() again, and a failure after a success leaves
 * the last content in place.
 */
#include "activity/level/MyLevel.h"

#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kLvlCheckCircle = 0xe86c;

// A whole number of a reply key: the integer part of a finite number; none otherwise.
std::optional<qint64> whole(const QJsonObject &o, QStringView key)
{
    return Json::integer(o.value(key));
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// The pill bar, filled from the left with the tier gradient.
class LevelBar : public QWidget
{
public:
    LevelBar(qint64 level, double fraction) : m_level(level), m_fraction(fraction)
    {
        setObjectName(QStringLiteral("levelBar"));
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = rect();
        p.setBrush(ZomlyPalette::of(this).border);
        p.drawRoundedRect(r, 5, 5);
        // A bar 300 px wide with a fraction of 0.25 is filled for 75 px; at 0 just the track is
        // drawn.
        const double w = r.width() * m_fraction;
        if (w <= 0)
            return;
        QLinearGradient g = GifterLevel::gradientOf(m_level);
        // Gradient coordinates are read as shares of the shape being filled, so the colours run
        // over the filled part and not over the whole track.
        g.setCoordinateMode(QGradient::ObjectMode);
        QPainterPath clip;
        clip.addRoundedRect(r, 5, 5);
        // A fill of 2 or 3 px is too narrow for corners of 5 px and would stick out of the track's
        // round end; the clip cuts it to the track's shape.
        p.setClipPath(clip);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(r.left(), r.top(), w, r.height()), 5, 5);
    }

private:
    qint64 m_level;
    double m_fraction;
};

} // namespace

LevelNumbers LevelNumbers::of(const QJsonObject &reply)
{
    LevelNumbers n;
    n.level = whole(reply, u"level").value_or(0);
    n.coins = whole(reply, u"coins").value_or(0);
    n.current = whole(reply, u"current").value_or(0);
    // Kept without a default, unlike the others: no next start means the highest level, and a 0
    // here would be taken for a real threshold.
    n.next = whole(reply, u"next");
    n.entryLevel = whole(reply, u"entryLevel").value_or(0);
    return n;
}

// ---- LevelHeader

double LevelHeader::fraction(qint64 coins, qint64 current, std::optional<qint64> next)
{
    if (!next)
        return 1;
    // With 150 coins, a level that starts at 100 and the next at 300, this is 50 / 200 = 0.25. The
    // values become doubles before the subtraction, so extreme counts cannot overflow and a zero
    // span does not trap as an integer division would.
    const double f = (double(coins) - double(current)) / (double(*next) - double(current));
    // Happens when coins, current and next are all equal, 0 / 0. It must be caught before the
    // clamp, which would let it through; other divisions by zero give an infinity, which the clamp
    // turns into 0 or 1.
    if (std::isnan(f))
        return 1;
    return std::clamp(f, 0.0, 1.0);
}

QString LevelHeader::remainingText(qint64 level, qint64 coins, std::optional<qint64> next)
{
    if (!next)
        return I18n::t(QStringLiteral("Você chegou ao nível máximo!"));
    // A count at or past the next level's start reads 0, never a negative amount.
    const double left = std::max(0.0, double(*next) - double(coins));
    // At level 4 with 150 coins and the next start at 300, the text says 150 coins are left for
    // level 5.
    return I18n::t(QStringLiteral("Faltam {0} moedas para o nível {1}"), {Format::coins(left), level + 1});
}

LevelHeader::LevelHeader(qint64 level, qint64 coins, qint64 current, std::optional<qint64> next, QWidget *parent)
    : UiView(parent), m_level(level), m_coins(coins), m_next(next), m_fraction(fraction(coins, current, next))
{
    setObjectName(QStringLiteral("levelHeader"));
    // A member without a level borrows the colours of level 1 for the panel and the bar; the texts
    // keep using the real level.
    const qint64 tierLevel = level < 1 ? 1 : level;
    const GifterLevel::Pair colors = GifterLevel::colorsOf(tierLevel);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (level < 1) {
        // Set on this branch alone, which is why _rebuild() tests it before recolouring.
        m_none = new IconView(QStringLiteral("diamond"), 34, ZomlyPalette::of(this).muted);
        m_none->setObjectName(QStringLiteral("noLevel"));
        col->addWidget(m_none, 0, Qt::AlignHCenter);
    } else {
        auto *badge = new LevelBadge(level, 34);
        badge->setObjectName(QStringLiteral("levelBadge"));
        col->addWidget(badge, 0, Qt::AlignHCenter);
    }
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_coinsText = new SafeText;
    m_coinsText->setObjectName(QStringLiteral("coins"));
    m_coinsText->setAlignment(Qt::AlignHCenter);
    // The bar gets its fraction once and has no way to change it; a new count comes with a new
    // header from _fill().
    m_bar = new LevelBar(tierLevel, m_fraction);
    m_remaining = new SafeText;
    m_remaining->setObjectName(QStringLiteral("remaining"));
    m_remaining->setAlignment(Qt::AlignHCenter);
    m_remaining->setWordWrap(true);
    col->addWidget(m_title);
    col->addWidget(m_coinsText);
    col->addSpacing(4);
    col->addWidget(m_bar);
    col->addWidget(m_remaining);
    // Goes from the tier's second colour at 28 % to its first at 8 %, both see-through enough to
    // leave the texts readable on the panel.
    const Gradient tint{{{0, withAlpha(colors.second, 0.28)}, {1, withAlpha(colors.first, 0.08)}}};
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new Panel({.child = inner, .inset = QMargins(20, 22, 20, 20), .gradient = tint}));
    // The labels were made empty; their texts and styles come from here, so a later call can set
    // them again.
    _rebuild();
}

void LevelHeader::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(m_level < 1 ? I18n::t(QStringLiteral("Você ainda não tem nível"))
                                 : I18n::t(QStringLiteral("Nível {0}"), {m_level}));
    m_title->setStyle(ZomlyTheme::display(22, pal.text));
    m_coinsText->setText(I18n::t(QStringLiteral("{0} moedas enviadas em presentes"), {Format::coins(double(m_coins))}));
    m_coinsText->setStyle(ZomlyTheme::body(14, 400, pal.muted));
    m_remaining->setText(remainingText(m_level, m_coins, m_next));
    m_remaining->setStyle(ZomlyTheme::body(13, 700, pal.text));
    if (m_none)
        m_none->setIcon(m_none->icon(), pal.muted);
}

// ---- TierRow

TierRow::TierRow(const QJsonObject &step, qint64 level, qint64 entryLevel, QWidget *parent)
    : UiView(parent)
    , m_stepLevel(whole(step, u"level").value_or(1))
    , m_stepCoins(whole(step, u"coins").value_or(0))
    , m_reached(level >= m_stepLevel)
    , m_entryLevel(entryLevel)
{
    // m_reached is worked out from m_stepLevel, and members are initialised in the order the class
    // declares them, so m_stepLevel has to be declared first. A step without a level counts as
    // level 1; a member at level 12 has reached the step of 10 but not that of 15.
    setObjectName(QStringLiteral("tierRow"));
    const int tier = GifterLevel::tierOf(m_stepLevel);
    const QColor perkColor = GifterLevel::colorsOf(m_stepLevel).first;
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto *badgeBox = new QWidget;
    // The fixed width lines the titles up from card to card, however wide each badge is.
    badgeBox->setFixedWidth(52);
    auto *bb = new QVBoxLayout(badgeBox);
    bb->setContentsMargins(0, 2, 0, 0);
    bb->addWidget(new LevelBadge(m_stepLevel, 22), 0, Qt::AlignLeft | Qt::AlignTop);
    bb->addStretch(1);
    h->addWidget(badgeBox, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(m_title, 1);
    if (m_reached) {
        auto *check = new IconView(kLvlCheckCircle, 18, QColor(0x22C55E));
        check->setObjectName(QStringLiteral("reached"));
        titleRow->addWidget(check);
    }
    col->addLayout(titleRow);
    m_from = new SafeText;
    m_from->setObjectName(QStringLiteral("from"));
    col->addWidget(m_from);
    // Must use the same tier and entry level as perkTexts(): _rebuild() pairs these labels with
    // its texts by position.
    for (const Perk &perk : GifterLevel::perksOf(tier, entryLevel)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new IconView(perk.icon, 15, perkColor));
        auto *text = new SafeText(perk.text);
        text->setObjectName(QStringLiteral("perk"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        col->addLayout(line);
        m_perks << text;
    }
    h->addLayout(col, 1);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new Panel({.child = inner, .inset = QMargins(14, 14, 16, 14)}));
    if (!m_reached) {
        // The effect covers the whole card with its children, so a step not reached yet looks
        // dimmed without styling each label.
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.72);
        setGraphicsEffect(dim);
    }
    _rebuild();
}

QStringList TierRow::perkTexts() const
{
    QStringList out;
    for (const Perk &perk : GifterLevel::perksOf(GifterLevel::tierOf(m_stepLevel), m_entryLevel))
        out << perk.text;
    return out;
}

void TierRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Níveis {0}"), {GifterLevel::rangeOf(GifterLevel::tierOf(m_stepLevel))}));
    m_title->setStyle(ZomlyTheme::body(15, 700, pal.text));
    m_from->setText(I18n::t(QStringLiteral("A partir de {0} moedas"), {Format::coins(double(m_stepCoins))}));
    m_from->setStyle(ZomlyTheme::body(12.5, 400, pal.muted));
    const QStringList texts = perkTexts();
    // Bounded by both lists, so a difference in their lengths leaves the extra labels as they were
    // instead of reading past the end.
    for (int i = 0; i < m_perks.size() && i < texts.size(); ++i) {
        m_perks[i]->setText(texts[i]);
        m_perks[i]->setStyle(ZomlyTheme::body(13, 400, pal.text));
    }
}

// ---- MyLevel

MyLevel::MyLevel(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("MyLevel"));
    auto *body = new QWidget;
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ToolSpinner;
    // The layout's places are counted in load(): 0 is this stretch, 1 the spinner, 2 the second
    // stretch and 3 the scroll area. The error goes in at 2, between the two stretches, and so
    // stands centred.
    stack->addStretch(1);
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_stack = stack;
    stack->addStretch(1);

    auto *column = new QWidget;
    m_col = new QVBoxLayout(column);
    m_col->setContentsMargins(20, 20, 20, 28);
    m_col->setSpacing(12);
    // Stays last, as _fill() inserts in front of it; it keeps a short list of cards at the top.
    m_col->addStretch(1);
    m_scroll = new QScrollArea;
    Ui::styleScroll(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(new Contained(column, 560));
    m_scroll->viewport()->setAutoFillBackground(false);
    // A stretch of 100 against 1 and 1 leaves nearly all the height to the content once it is
    // visible. While it is hidden it takes none, and the two stretches centre the spinner or the
    // error.
    stack->addWidget(m_scroll, 100);
    QPointer<MyLevel> self(this);
    PullRefresh::attach(m_scroll, [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> t = self->load();
        co_await std::move(t);
    });

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Meu nível")), .body = body}));
    // Shows the spinner and hides the empty scroll area before the request starts.
    _rebuild();
    detach(load());
}

QCoro::Task<void> MyLevel::load()
{
    QPointer<MyLevel> self(this);
    std::optional<QString> failure;
    QJsonObject reply;
    try {
        const QJsonValue got = co_await Api::get(QStringLiteral("/user/me/level"));
        reply = got.toObject();
        // Written without a notification: other screens show it when they next build.
        if (Session::instance().user) {
            // Comes before the check that the page still exists, because the session outlives the
            // page: the level is stored even if the member left while waiting. A reply without a
            // whole number stores 0.
            const std::optional<qint64> level = Json::integer(reply.value(u"level"));
            Session::instance().user->insert(QStringLiteral("level"), level ? QJsonValue(double(*level)) : QJsonValue(0));
        }
    } catch (const ApiException &e) {
        // The service's own message is shown when there is one; any other error gets the general
        // text.
        failure = e.message;
    } catch (...) {
        failure = I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo."));
    }
    // The page may have been closed during the wait, so no member is touched before this line.
    if (!self || !Ui::mounted(self))
        co_return;
    if (failure) {
        m_error = failure;
        // Only while nothing is shown: a failed reload keeps the reply on screen.
        if (!m_reply) {
            // A second failure replaces the first message. Deleting the widget also takes it out
            // of the layout, so place 2 is again the one before the second stretch.
            delete m_empty;
            m_empty = new EmptyState({.icon = Icon(0xead5), .title = *m_error});
            m_empty->setObjectName(QStringLiteral("empty"));
            m_stack->insertWidget(2, m_empty);
        }
    } else {
        // An earlier m_error may stay set: once there is a reply, _rebuild() hides both the
        // spinner and the error.
        m_reply = reply;
        _fill();
    }
    // Needed for the failed case, where nothing else has hidden the spinner yet.
    _rebuild();
    emit loaded();
}

void MyLevel::_fill()
{
    // Deleting the widgets removes them from the column too and leaves just its stretch. m_explain
    // is among them, so it is made anew below before _rebuild() uses it.
    qDeleteAll(m_items);
    m_items.clear();
    if (!m_reply)
        return;
    const LevelNumbers n = LevelNumbers::of(*m_reply);
    m_items << new LevelHeader(n.level, n.coins, n.current, n.next);
    m_explain = new SafeText;
    m_explain->setObjectName(QStringLiteral("explain"));
    m_explain->setWordWrap(true);
    m_explain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_items << m_explain;
    m_items << new SectionTitle(I18n::t(QStringLiteral("Faixas e benefícios")));
    for (const QJsonObject &step : Json::maps(Json::list(*m_reply, u"steps")))
        m_items << new TierRow(step, n.level, n.entryLevel);
    // Header, explanation, section title and, say, four steps take places 0 to 6 and push the
    // stretch to 7.
    for (int i = 0; i < m_items.size(); ++i)
        m_col->insertWidget(i, m_items[i]);
    _rebuild();
}

void MyLevel::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // One of three shows: the spinner with neither reply nor error, the error without a reply, or
    // the content as soon as there is one. A reload with content on screen therefore does not
    // bring the spinner back.
    m_spinner->setVisible(!m_reply && !m_error);
    if (m_empty)
        m_empty->setVisible(!m_reply);
    m_scroll->setVisible(bool(m_reply));
    if (m_explain) {
        m_explain->setText(I18n::t(QStringLiteral(
            "Cada moeda que você envia em presentes vale 1 ponto. Os pontos nunca zeram e cada 5 níveis liberam algo novo.")));
        m_explain->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    }
}
