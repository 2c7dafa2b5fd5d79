/*
 * Builds the main screen: four pages in one content area, with a bottom bar in narrow windows and
 * a side rail in wide ones. Tab taps in either end in Home::select, which stores the index and
 * lets _place work out which of bar, rail and page show and where. _place also runs on resize and
 * when the session, live focus or video flags change, so the layout follows from current state and
 * not from the event that caused it. The rail is made and dropped by _place and polls its list of
 * lives through RailFeed while it exists.
 */
#include "activity/Home.h"

#include "Navigator.h"
#include "Routes.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/discover/Discover.h"
#include "util/Location.h"
#include "activity/videos/HomeFeed.h"
#include "activity/videos/NewVideo.h"
#include "activity/live/LivePage.h"
#include "activity/live/LiveStudio.h"
#include "activity/messages/Messages.h"
#include "activity/panel/Panel.h"
#include "activity/profile/Profile.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveRing.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Push.h"
#include "util/Session.h"

#include "activity/live/GoLive.h"
#include "util/Detach.h"

#include <QCoro/QCoroTask>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace HomeRules {

// Hides the bar just on the feed tab: barShown(0, true, false) is false, while barShown(2, true,
// true) is true because the flags have no effect on other tabs.
bool barShown(int tab, bool liveInside, bool cleanShown)
{
    return !(tab == 0 && (liveInside || cleanShown));
}

// Same shape as barShown, but for the wide layout, where theatre mode takes the place of the clean
// flag. Tabs 1 to 3 keep the rail whatever the flags say.
bool railShown(int tab, bool theater, bool liveInside)
{
    return !(tab == 0 && (theater || liveInside));
}

// The limit itself counts as roomy: 1239 gives the compact rail, 1240 the full one.
bool railCompact(int windowWidth)
{
    return windowWidth < 1240;
}

// Returns one label for each agency, in the same order, because refreshFooter pairs label i with
// agency i. Skipping an entry here would put the wrong name on the buttons after it.
QStringList agencyLabels(const QList<QJsonObject> &agencies)
{
    QStringList out;
    for (const QJsonObject &a : agencies) {
        const QJsonValue status = a.value(QStringLiteral("status"));
        // An agency without a status field counts as approved. With two agencies, one pending and
        // one approved under the trade name "Sol", the labels are "Cadastro da agência" and "Sol";
        // with the approved one alone, the label is "Painel da agência".
        const bool approved = !Json::has(a, u"status") || status == QLatin1String("APPROVED");
        if (!approved)
            out << I18n::t(QStringLiteral("Cadastro da agência"));
        else if (agencies.size() < 2)
            out << I18n::t(QStringLiteral("Painel da agência"));
        else
            out << Json::str(a, u"tradeName");
    }
    return out;
}

} // namespace HomeRules

// Asks for the first rows at once, since the timer's first tick comes a full interval later.
RailFeed::RailFeed(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RailFeed::load);
    m_timer.start();
    load();
}

// Gives each request a rising number, so that _load can tell a late reply from a fresh one.
void RailFeed::load()
{
    _load(this, ++m_sent);
}

void RailFeed::_load(QPointer<RailFeed> self, quint64 seq)
{
    // The feed and the number are passed as parameters and not captured: parameters are copied
    // into the coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](QPointer<RailFeed> feed, quint64 n) -> QCoro::Task<void> {
        QJsonValue reply;
        try {
            QJsonObject query;
            query.insert(QStringLiteral("tab"), QStringLiteral("foryou"));
            query.insert(QStringLiteral("limit"), QStringLiteral("12"));
            reply = co_await Api::get(QStringLiteral("/live"), query);
        } catch (...) {
            co_return; // the next tick tries again
        }
        // The rail went away meanwhile, or a later request already answered.
        if (!feed || n <= feed->m_applied || !reply.isObject())
            co_return;
        // Replies may come out of order. If request 4 answers before request 3, m_applied becomes
        // 4 and reply 3 is dropped by the test above; if 3 comes first, both are applied in turn.
        feed->m_applied = n;
        feed->m_rows = Json::maps(Json::list(reply.toObject(), u"rows"));
        emit feed->changed();
    }(std::move(self), seq);
}


namespace {

constexpr Icon kHome = 0xe88a;
constexpr Icon kExplore = 0xe87a;
constexpr Icon kChatOutline = 0xe0cb;
constexpr Icon kPersonOutline = 0xe7ff;
constexpr Icon kAdd = 0xe145;
constexpr Icon kSettings = 0xe8b8;
constexpr Icon kAdmin = 0xef3d;
constexpr Icon kPeople = 0xe7fb;
constexpr Icon kVideoCall = 0xe070;

const QColor kPink = QColor::fromRgba(0xFFFF2E93);

QColor pinkGlow()
{
    QColor c = kPink;
    c.setAlphaF(0.45f);
    return c;
}

// Places an unread pill for a counter on its owner; shown only above 0.
class BadgeHolder
{
public:
    // A null counter leaves the holder without a pill, so pill() can be null and its callers test
    // for that.
    BadgeHolder(QWidget *owner, Counter *counter) : m_owner(owner)
    {
        if (!counter)
            return;
        m_pill = new UnreadBadge(counter->value(), owner);
        // The lambda holds this holder's address, so the holder has to live inside the widget it
        // serves, as a member. Having owner as the context object ends the connection when that
        // widget is destroyed.
        QObject::connect(counter, &Counter::changed, owner, [this](int v) {
            m_pill->setCount(v);
            m_pill->setVisible(v > 0);
            // Empty until onPlace is called. Placing again after a new count matters to owners
            // that position the pill by its width, as the full rail button does.
            if (m_place)
                m_place();
        });
        m_pill->setVisible(counter->value() > 0);
    }
    UnreadBadge *pill() const { return m_pill; }
    // Runs the callback straight away as well as storing it, so the pill has a position before the
    // first resize or count change.
    void onPlace(std::function<void()> f)
    {
        m_place = std::move(f);
        m_place();
    }

private:
    QWidget *m_owner;
    UnreadBadge *m_pill = nullptr;
    std::function<void()> m_place;
};

// One tab slot of the bottom bar.
class TabItem : public UiView
{
public:
    // The index is a position in Home::tabs(), read unchecked here and in paintEvent, so it must
    // be in range.
    TabItem(int index, std::function<void(int)> onSelect)
        : m_index(index), m_onSelect(std::move(onSelect)), m_badge(this, Home::tabs().at(index).badge)
    {
        setObjectName(QStringLiteral("tab%1").arg(index));
        setCursor(Qt::PointingHandCursor);
        m_badge.onPlace([this] { _placePill(); });
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    bool selected() const { return m_selected; }
    UnreadBadge *pill() const { return m_badge.pill(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The tab is looked up afresh for each paint, so a plain update() is enough to pick up a
        // label in a new language.
        const HomeTab t = Home::tabs().at(m_index);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        const QColor c = m_selected ? pal.text : pal.dim;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintIcon(p, _iconBox(), m_selected ? t.icon : t.iconOff, c, 26);
        Ui::paintText(p, QRectF(0, 38, width(), 16), t.label, ZomlyTheme::font(11, m_selected ? 800 : 600), c,
                      Qt::AlignHCenter | Qt::AlignVCenter);
    }
    void resizeEvent(QResizeEvent *) override { _placePill(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acts on release and tests the position, so a press that is dragged off the slot before
        // release does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onSelect(m_index);
    }

private:
    // Shared by the painting and the pill, so they move together. For a slot 80 wide the icon
    // spans x 27 to 53 and y 8 to 34, which puts the pill at (47, 4), over the icon's top right
    // corner.
    QRectF _iconBox() const { return QRectF(width() / 2.0 - 13, 8, 26, 26); }
    void _placePill()
    {
        if (UnreadBadge *b = m_badge.pill()) {
            const QRectF icon = _iconBox();
            b->move(int(icon.right() - 6), int(icon.top() - 4));
            b->raise();
        }
    }
    int m_index;
    bool m_selected = false;
    std::function<void(int)> m_onSelect;
    BadgeHolder m_badge;
};

// The bottom bar's create button.
class LiveButton : public UiView
{
public:
    explicit LiveButton(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("create"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(width() / 2.0 - 25, height() / 2.0 - 17, 50, 34);
        Ui::paintShadow(p, pill, 11, pinkGlow(), QPointF(0, 4), 12);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(pill));
        p.drawRoundedRect(pill, 11, 11);
        Ui::paintIcon(p, pill, kAdd, Qt::white, 24);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A button of the rail: a tab, "Buscar" (quiet) and the like.
class RailButton : public UiView
{
public:
    struct Params
    {
        Icon icon = Icons::none;
        QString label;
        bool compact = false;
        bool selected = false;
        bool quiet = false;
        Counter *badge = nullptr;
        std::function<void()> onTap;
    };
    // The badge reads m_p.badge and not p.badge, since p has already been moved from by then.
    explicit RailButton(Params p) : m_p(std::move(p)), m_badge(this, m_p.badge)
    {
        setCursor(Qt::PointingHandCursor);
        if (m_p.compact) {
            setFixedSize(52, 44);
            setToolTip(m_p.label);
        } else {
            setFixedHeight(44);
        }
        setAccessibleName(m_p.label);
        m_badge.onPlace([this] { _placePill(); });
    }
    const Params &params() const { return m_p; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1 px border, which is drawn centred on the path, inside
        // the widget instead of clipping it at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_p.quiet ? QPen(pal.border, 1) : Qt::NoPen);
        p.setBrush(m_p.selected ? QBrush(pal.surface2) : Qt::NoBrush);
        p.drawRoundedRect(box, 14, 14);
        const QColor iconColor = m_p.selected ? pal.orange : (m_p.quiet && !m_p.compact ? pal.dim : pal.muted);
        if (m_p.compact) {
            Ui::paintIcon(p, box, m_p.icon, iconColor, 24);
            return;
        }
        Ui::paintIcon(p, QRectF(14, 0, 22, height()), m_p.icon, iconColor, 22);
        // The label ends 6 px before a visible pill, or 12 px from the right edge without one.
        // With a pill at x 170 the limit is 164, and the text, which starts at 50, gets 114 px.
        const double right = m_badge.pill() && m_badge.pill()->isVisible() ? m_badge.pill()->x() - 6 : width() - 12;
        const QRectF text(14 + 22 + 14, 0, right - (14 + 22 + 14), height());
        if (m_p.quiet)
            Ui::paintText(p, text, m_p.label, ZomlyTheme::font(14, 500), pal.dim);
        else
            Ui::paintText(p, text, m_p.label, ZomlyTheme::font(15, 700), m_p.selected ? pal.text : pal.muted);
    }
    void resizeEvent(QResizeEvent *) override { _placePill(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_p.onTap)
            m_p.onTap();
    }

private:
    // The compact button hangs the pill near the icon's upper right; the full one centres it
    // vertically, 12 px from the right edge, so a wider pill starts further left.
    void _placePill()
    {
        UnreadBadge *b = m_badge.pill();
        if (!b)
            return;
        if (m_p.compact)
            b->move(width() / 2 + 4, 4);
        else
            b->move(width() - b->width() - 12, (height() - b->height()) / 2);
        b->raise();
        // Moving the pill changes the room left for the label, which paintEvent works out from the
        // pill's position, so the button itself has to be painted again.
        update();
    }
    // Must stay declared before m_badge: members are initialised in declaration order, and the
    // badge is built from m_p.badge.
    Params m_p;
    BadgeHolder m_badge;
};

// The rail's "Postar".
class PostButton : public UiView
{
public:
    PostButton(bool compact, std::function<void()> onTap) : m_compact(compact), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("post"));
        setCursor(Qt::PointingHandCursor);
        // 46 px of button plus 12 px of room for its shadow: paintEvent leaves 4 px above the box
        // and 8 px below, because the shadow is shifted down.
        setFixedHeight(46 + 12);
        // Called by hand to set the first tooltip. Inside a constructor the call resolves to this
        // class's own version.
        _rebuild();
    }

protected:
    void _rebuild() override { setToolTip(I18n::t(QStringLiteral("Postar"))); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0, 4, 0, -8);
        Ui::paintShadow(p, box, 14, pinkGlow(), QPointF(0, 4), 12);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(box));
        p.drawRoundedRect(box, 14, 14);
        if (m_compact) {
            Ui::paintIcon(p, box, kAdd, Qt::white, 24);
            return;
        }
        const QString label = I18n::t(QStringLiteral("Postar"));
        const QFont f = ZomlyTheme::font(15, 800);
        // Icon, gap and label are centred as one group. For a label 50 px wide the group is 80,
        // the text starts 30 px in, and its box is 52 px: the 2 extra pixels leave some slack
        // against rounding.
        const double w = 22 + 8 + QFontMetricsF(f).horizontalAdvance(label);
        const double x = box.center().x() - w / 2;
        Ui::paintIcon(p, QRectF(x, box.top(), 22, box.height()), kAdd, Qt::white, 22);
        Ui::paintText(p, QRectF(x + 30, box.top(), w - 30 + 2, box.height()), label, f, Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    bool m_compact;
    std::function<void()> m_onTap;
};

// One live of the rail.
class RailLive : public UiView
{
public:
    RailLive(const QJsonObject &live, bool compact) : m_live(live), m_compact(compact)
    {
        setObjectName(QStringLiteral("railLive"));
        setCursor(Qt::PointingHandCursor);
        const QJsonObject streamer = Json::map(live, u"streamer");
        const QString handle = QStringLiteral("@") + Json::str(streamer, u"username");
        auto *avatar = new Avatar({.nickname = Json::str(streamer, u"nickname"),
                                   .pictureUrl = Json::str(streamer, u"pictureUrl"),
                                   .size = compact ? 38.0 : 34.0,
                                   .ring = 2});
        // Children let the mouse through, here and for the labels below, so the release reaches
        // this row and a tap on the picture or the text opens the live too.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        if (compact) {
            row->setContentsMargins(0, 4, 0, 4);
            row->addWidget(avatar, 0, Qt::AlignHCenter);
            setToolTip(handle);
            // The compact row ends here with its three label pointers still null, which is why
            // _rebuild tests each of them. The handle is then reachable as a tooltip.
            return;
        }
        row->setContentsMargins(6, 4, 6, 4);
        row->setSpacing(10);
        row->addWidget(avatar);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        m_handle = new SafeText(handle);
        m_handle->setMaxLines(1);
        m_handle->setElide(true);
        m_handle->setAttribute(Qt::WA_TransparentForMouseEvents);
        names->addWidget(m_handle);
        const QString title = Json::str(live, u"title");
        if (!title.isEmpty()) {
            m_title = new SafeText(title);
            m_title->setMaxLines(1);
            m_title->setElide(true);
            m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
            names->addWidget(m_title);
        }
        row->addLayout(names, 1);
        // A viewer count that is missing or not a number is shown as 0.
        m_viewers = new SafeText(Format::compact(live.value(QStringLiteral("viewers")).isDouble()
                                                     ? live.value(QStringLiteral("viewers"))
                                                     : QJsonValue(0)));
        m_viewers->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_viewers);
        _rebuild();
    }
    const QJsonObject &live() const { return m_live; }
    // Does nothing when no navigator is found. The page receives the row's whole JSON object along
    // with the id.
    void open()
    {
        if (Navigator *nav = Navigator::ofOrRoot(this))
            nav->push(new LivePage(PushRoute::text(m_live, QStringLiteral("id")), m_live.toVariantMap(), false));
    }

protected:
    // Styles carry palette colours, so they are set again here after a theme change; the
    // constructor calls it once for the first styling.
    void _rebuild() override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        if (m_handle)
            m_handle->setStyle(ZomlyTheme::body(13.5, 800, pal.text));
        if (m_title)
            m_title->setStyle(ZomlyTheme::body(12, 500, pal.dim));
        if (m_viewers)
            m_viewers->setStyle(ZomlyTheme::body(11.5, 600, pal.muted));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            open();
    }

private:
    QJsonObject m_live;
    bool m_compact;
    SafeText *m_handle = nullptr;
    SafeText *m_title = nullptr;
    SafeText *m_viewers = nullptr;
};

// The header over the rail's lives: a small red dot and the upper-cased title.
class LiveHeader : public UiView
{
public:
    LiveHeader()
    {
        setObjectName(QStringLiteral("liveHeader"));
        setFixedHeight(30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFFF2D3D));
        p.drawEllipse(QPointF(12, height() / 2.0), 3.5, 3.5);
        QFont f = ZomlyTheme::font(11, 800);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        Ui::paintText(p, QRectF(22, 0, width() - 22, height()), I18n::t(QStringLiteral("Ao vivo agora")).toUpper(), f,
                      pal.dim);
    }
};

class Divider : public UiView
{
public:
    // The height leaves 6 px above and below a 1 px line, so the divider brings its own spacing,
    // besides that of the column.
    Divider() { setFixedHeight(13); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(ZomlyPalette::of(this).border, 1));
        p.drawLine(QPointF(6, 6.5), QPointF(width() - 6, 6.5));
    }
};

// A row of the create sheet.
class CreateRow : public UiView
{
public:
    // choice does double duty: it is part of the object name and also the value the sheet is
    // closed with, so it must match the strings that Home::create compares.
    CreateRow(Icon icon, QColor iconColor, QString title, QString subtitle, QString choice)
        : m_icon(icon), m_color(iconColor), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
          m_choice(std::move(choice))
    {
        setObjectName(QStringLiteral("create:") + m_choice);
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(68);
    }
    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor soft = m_color;
        soft.setAlphaF(0.16f);
        const QRectF iconBox(8, (height() - 44) / 2.0, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawRoundedRect(iconBox, 14, 14);
        Ui::paintIcon(p, iconBox, m_icon, m_color, 24);
        // Text starts at 66, which is the 8 px margin, the 44 px icon box and a 14 px gap. Taking
        // 74 off the width leaves 8 px free on the right.
        Ui::paintText(p, QRectF(66, 12, width() - 74, 22), m_title, ZomlyTheme::font(16, 800), pal.text);
        Ui::paintText(p, QRectF(66, 35, width() - 74, 20), m_subtitle, ZomlyTheme::font(13, 500), pal.muted);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Closes the sheet with this row's choice as its result, which createSheet hands on to
        // create().
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            Navigator::close(this, m_choice);
    }

private:
    Icon m_icon;
    QColor m_color;
    QString m_title, m_subtitle, m_choice;
};

// The feed page sits in an always-dark wrapper.
HomeFeed *feedOf(QWidget *page) { return page ? page->findChild<HomeFeed *>() : nullptr; }

} // namespace

// ---- Home ----

QList<HomeTab> Home::tabs()
{
    // The order is a contract: an index here is also an index into Home's m_pages, and Messages is
    // expected at 2. The last entry must stay the profile, since the rail leaves it out of its
    // buttons and opens it from the footer.
    return {
        {I18n::t(QStringLiteral("Início")), kHome, kHome, nullptr},
        {I18n::t(QStringLiteral("Descobrir")), kExplore, kExplore, nullptr},
        {I18n::t(QStringLiteral("Mensagens")), Icons::chatBubble, kChatOutline, &Chat::instance().badge},
        {I18n::t(QStringLiteral("Perfil")), Icons::person, kPersonOutline, nullptr},
    };
}

namespace {
// Sign-in, sign-up and the profile steps end here without including this screen.
[[maybe_unused]] const bool g_homeRoute = (Routes::define(Route::home, [] { return new Home; }), true);
} // namespace

Home::Home(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("Home"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // Same order as tabs(). _place also relies on it, looking for the feed at 0 and for Messages
    // at 2.
    m_pages << new DarkWorld(new HomeFeed(true)) << new Discover(false) << new Messages(false) << new Profile;
    for (QWidget *page : m_pages)
        page->setParent(m_content);
    m_bar = new HomeBar(this);
}

// Null in the wide layout and while the bar is hidden. isVisibleTo asks about the bar relative to
// this screen, so the answer holds even when the screen itself is not on show.
HomeBar *Home::bar() const
{
    return !m_wide && m_bar->isVisibleTo(const_cast<Home *>(this)) ? m_bar : nullptr;
}

// The start-up work waits for the first showing and runs once; m_started keeps later showings,
// such as coming back to this screen, from connecting the signals twice.
void Home::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    connect(&Session::instance(), &Session::changed, this, &Home::_changed);
    connect(&LiveFocus::instance(), &LiveFocus::insideChanged, this, &Home::_changed);
    connect(&videoCleanShown(), &Flag::changed, this, &Home::_changed);
    // The wide layout follows the feed's theatre mode.
    connect(&videoTheater(), &Flag::changed, this, [this] {
        // The narrow layout does not read the theatre flag, so there is nothing to lay out again.
        if (m_wide)
            _changed();
    });
    detach(Push::start());
    LiveStatus::start();
    Chat::start();
    NearbyLocation::syncIfAllowed();
    AgencyIntent::resume(this);
    refreshPendingAgencies();
    _place();
}

// These signals come from objects that outlive the screen's time on display, so a change is
// ignored while the screen is not mounted.
void Home::_changed()
{
    if (Ui::mounted(this))
        _rebuild();
}

void Home::select(int index)
{
    // An index outside the pages is ignored, leaving the current tab as it was.
    if (index < 0 || index >= m_pages.size())
        return;
    // Choosing the feed while it is already open raises a counter, so whoever watches it sees a
    // change on each repeated tap. Coming from another tab leaves the counter alone, which is why
    // this test runs before m_tab is set.
    if (index == 0 && m_tab == 0)
        homeAgain() = homeAgain().value() + 1;
    m_tab = index;
    _rebuild();
}

// The rail is tested after _place because that call may have just made it or dropped it. The
// footer is refreshed each time, since its entries depend on the session.
void Home::_rebuild()
{
    _place();
    if (m_rail)
        m_rail->refreshFooter();
    update();
}

void Home::resizeEvent(QResizeEvent *) { _place(); }

// Works out the whole layout from m_tab, the window size and the shared flags, and can be run at
// any time. Changing one of those inputs and calling this is the way to show or hide the bar or
// the rail.
void Home::_place()
{
    const int w = width(), h = height();
    m_wide = isWideLayout(this);
    // Pages are told whether they are in front on each pass, also when nothing changed for them.
    // value() gives null for a missing index, and feedOf accepts null.
    if (HomeFeed *feed = feedOf(m_pages.value(0)))
        feed->setActive(m_tab == 0);
    if (auto *messages = qobject_cast<Messages *>(m_pages.value(2)))
        messages->setActive(m_tab == 2);

    // Starts as the whole screen and shrinks just when a bar or rail is shown, so hiding either
    // gives its space back to the page.
    QRect content = rect();
    bool railWanted = false;
    if (!m_wide) {
        const bool barOn = HomeRules::barShown(m_tab, LiveFocus::inside(), videoCleanShown().value());
        m_bar->setTab(m_tab);
        m_bar->setVisible(barOn);
        if (barOn) {
            m_bar->setGeometry(0, h - HomeBar::barHeight, w, HomeBar::barHeight);
            content = QRect(0, 0, w, h - HomeBar::barHeight);
        }
    } else {
        m_bar->hide();
        railWanted = HomeRules::railShown(m_tab, videoTheater().value(), LiveFocus::inside());
        if (railWanted) {
            const bool compact = HomeRules::railCompact(w);
            // An existing rail is updated in place, which keeps its feed and the rows already
            // loaded; a new one has to wait for its first reply.
            if (!m_rail) {
                m_rail = new HomeRail(
                    compact, m_tab, [this](int i) { select(i); },
                    [this] { create(); });
                m_rail->setParent(this);
                m_rail->show();
            } else {
                m_rail->setState(compact, m_tab);
            }
            // 14 px margins surround the rail and the content. In a 1300 px window with a rail 240
            // px wide, the content starts at 268 and is 1018 px wide, ending 14 px before the
            // right edge.
            const int rw = m_rail->railWidth();
            m_rail->setGeometry(14, 14, rw, h - 28);
            content = QRect(14 + rw + 14, 14, w - (14 + rw + 14) - 14, h - 28);
        }
    }
    if (!railWanted && m_rail) {
        // Removed later: a tap inside the rail may be what hid it.
        m_rail->feed()->timer().stop();
        m_rail->hide();
        m_rail->deleteLater();
        // Cleared at once, so that _rebuild skips the dying rail and the next pass that wants one
        // builds it anew.
        m_rail = nullptr;
    }
    m_content->setGeometry(content);
    // Hidden pages are sized too, so a page already has its final geometry when its tab is chosen.
    for (int i = 0; i < m_pages.size(); ++i) {
        QWidget *page = m_pages.at(i);
        QRect r(QPoint(0, 0), content.size());
        // Pages other than the feed are kept to a 760 px column in the middle. In a content area
        // 1018 px wide the column starts at (1018 - 760) / 2 = 129. The feed takes the full width.
        if (m_wide && i > 0 && r.width() > 760)
            r = QRect((r.width() - 760) / 2, 0, 760, r.height());
        page->setGeometry(r);
        if (m_wide && i > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(0, 0), r.size()), 22, 22);
            // The mask cuts the page and its children to rounded corners, which painting in the
            // parent could not do as the page covers it. It is in the page's own coordinates, so
            // it starts at (0, 0) and must be made again for each new size.
            page->setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else {
            // Needed when the window goes from wide to narrow; the old mask would otherwise keep
            // cutting the page to its former size.
            page->clearMask();
        }
        page->setVisible(i == m_tab);
    }
}

void Home::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // This background is what shows in the margins around the rail and beside the centred column.
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}

QCoro::Task<QVariant> Home::createSheet(QWidget *context)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    col->addWidget(new CreateRow(kVideoCall, ZomlyColors::orange(), I18n::t(QStringLiteral("Vídeo")),
                                 I18n::t(QStringLiteral("Grave ou escolha um vídeo curto")), QStringLiteral("video")));
    // Both kinds of user get the same "live" choice; the subtitle alone differs. The split between
    // studio and sign-up is made later, in goLive.
    col->addWidget(new CreateRow(Icons::sensors, kPink, I18n::t(QStringLiteral("Live")),
                                 Session::isStreamer() ? I18n::t(QStringLiteral("Entre ao vivo agora"))
                                                       : I18n::t(QStringLiteral("Comece a transmitir (precisa do CPF)")),
                                 QStringLiteral("live")));
    // The result is the chosen row's string. create() treats an invalid variant as no choice made.
    const QVariant choice = co_await Sheet::open(context, content);
    co_return choice;
}

QCoro::Task<void> Home::create()
{
    // The screen may be destroyed while a sheet or page is awaited, so after each wait the code
    // goes through this pointer and not through this.
    QPointer<Home> self(this);
    // Paired with uncover() after the sheet. The empty catch between them matters: an exception
    // leaves choice invalid but still reaches uncover(), so the two calls stay balanced.
    LiveFocus::cover();
    QVariant choice;
    try {
        // When askCreate is set it replaces the sheet, and it must answer with the same "video" or
        // "live" strings.
        if (askCreate)
            choice = co_await askCreate(this);
        else
            choice = co_await createSheet(this);
    } catch (...) {
    }
    LiveFocus::uncover();
    // The order counts: the pointer is tested for null before it is passed on to mounted.
    if (!self || !Ui::mounted(self) || !choice.isValid())
        co_return;
    const QString c = choice.toString();
    try {
        // A string other than these two ends the coroutine quietly, as does a failure in either
        // branch.
        if (c == QLatin1String("video"))
            co_await postVideo(self);
        else if (c == QLatin1String("live"))
            co_await self->goLive();
    } catch (...) {
    }
}

QCoro::Task<void> Home::goLive()
{
    QPointer<Home> self(this);
    if (Session::isStreamer()) {
        co_await openStudio(this);
    } else {
        if (Navigator *nav = Navigator::ofOrRoot(this))
            co_await nav->pushForResult(new GoLive);
    }
    // The wait may have lasted as long as a whole broadcast or sign-up, during which flags and
    // session can change, so the layout is brought up to date, if the screen still exists.
    if (self && Ui::mounted(self))
        self->_rebuild();
}

// ---- the bottom bar ----

HomeBar::HomeBar(Home *home) : UiView(home), m_home(home)
{
    setObjectName(QStringLiteral("HomeBar"));
    // Holding home as a plain pointer works because the bar is its child and so does not outlive
    // it.
    const auto onSelect = [home](int i) { home->select(i); };
    // Five slots for four tabs: the create button sits in the middle, so slot and tab numbers
    // differ from the third slot on. setTab holds the matching map.
    m_slots << new TabItem(0, onSelect) << new TabItem(1, onSelect)
            << new LiveButton([home] { home->create(); }) << new TabItem(2, onSelect) << new TabItem(3, onSelect);
    for (QWidget *s : m_slots)
        s->setParent(this);
}

void HomeBar::setTab(int tab)
{
    // The feed is always dark, and so is the bar over it.
    if (tab == 0)
        setProperty("zomly.brightness", QStringLiteral("dark"));
    else
        setProperty("zomly.brightness", QVariant());
    // Maps slot to tab, so slot 3 is tab 2. The -1 marks the create button and must be skipped,
    // because it is not a TabItem and the cast below does not check. Changing the slots in the
    // constructor means changing this list.
    const int indexOf[] = {0, 1, -1, 2, 3};
    for (int i = 0; i < m_slots.size(); ++i)
        if (indexOf[i] >= 0)
            static_cast<TabItem *>(m_slots.at(i))->setSelected(indexOf[i] == tab);
    update();
    // The slots take their colours from the palette when they paint, so they are painted again
    // after the brightness property changes.
    for (QWidget *s : m_slots)
        s->update();
}

void HomeBar::resizeEvent(QResizeEvent *)
{
    const double slot = width() / 5.0;
    // Each width is the difference of two truncated edges, so slots meet without gaps or overlaps.
    // A bar 392 px wide has slots of 78.4: the edges fall at 0, 78, 156, 235, 313 and 392, and the
    // widths are 78, 78, 79, 78 and 79.
    for (int i = 0; i < m_slots.size(); ++i)
        m_slots.at(i)->setGeometry(int(i * slot), 0, int((i + 1) * slot) - int(i * slot), barHeight);
}

void HomeBar::_rebuild() { update(); }

void HomeBar::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), pal.bg);
    p.setPen(QPen(pal.border, 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

// ---- the rail ----

HomeRail::HomeRail(bool compact, int index, std::function<void(int)> onSelect, std::function<void()> onCreate)
    : m_compact(compact), m_index(index), m_onSelect(std::move(onSelect)), m_onCreate(std::move(onCreate))
{
    setObjectName(QStringLiteral("HomeRail"));
    // Must exist before _build, whose last step fills the list from the feed's rows.
    m_feed = new RailFeed(this);
    connect(m_feed, &RailFeed::changed, this, &HomeRail::_rows);
    _build();
}

// Does nothing when both values are unchanged. This matters because _place calls it on each
// resize, and a rebuild would throw away the list's scroll position.
void HomeRail::setState(bool compact, int index)
{
    if (compact == m_compact && index == m_index)
        return;
    m_compact = compact;
    m_index = index;
    _build();
}

void HomeRail::_build()
{
    // The feed stays; the widgets are built again. The old ones go later: a tap inside them may be
    // what asked for this.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // These point into the body being dropped, so they are cleared before the new widgets are
    // made. With m_footer null, refreshFooter below builds a footer without touching the old one.
    m_buttons.clear();
    m_footer = nullptr;
    m_body = new QWidget(this);
    m_body->setGeometry(rect());
    m_body->show();
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(m_compact ? 12 : 14, 18, m_compact ? 12 : 14, 12);
    col->setSpacing(4);
    auto *logo = new ZomlyLogo(m_compact ? 34 : 30, !m_compact);
    col->addWidget(logo, 0, m_compact ? Qt::AlignHCenter : Qt::AlignLeft);
    col->addSpacing(14);

    auto add = [&](RailButton::Params p) {
        auto *b = new RailButton(std::move(p));
        m_buttons << b;
        col->addWidget(b, 0, m_compact ? Qt::AlignHCenter : Qt::Alignment());
        return b;
    };
    // A guarded pointer for callbacks that may run after the rail is gone.
    QPointer<HomeRail> self(this);
    add({.icon = Icons::search,
         .label = I18n::t(QStringLiteral("Buscar")),
         .compact = m_compact,
         .quiet = true,
         .onTap = [self] {
             if (Navigator *nav = self ? Navigator::ofOrRoot(self) : nullptr)
                 nav->push(new SearchPage);
         }})
        ->setObjectName(QStringLiteral("search"));
    col->addSpacing(6);
    const QList<HomeTab> tabs = Home::tabs();
    // Stops before the last tab, the profile, which the footer offers instead. With four tabs, i
    // runs from 0 to 2.
    for (int i = 0; i < tabs.size() - 1; ++i) {
        const bool on = i == m_index;
        add({.icon = on ? tabs.at(i).icon : tabs.at(i).iconOff,
             .label = tabs.at(i).label,
             .compact = m_compact,
             .selected = on,
             .badge = tabs.at(i).badge,
             .onTap = [this, i] { m_onSelect(i); }})
            ->setObjectName(QStringLiteral("tab%1").arg(i));
    }
    col->addSpacing(8);
    col->addWidget(new PostButton(m_compact, [this] { m_onCreate(); }));
    col->addSpacing(6);

    m_header = new LiveHeader;
    col->addWidget(m_header);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("railLives"));
    auto *listCol = new QVBoxLayout(m_list);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(2);
    // The stretch stays last and takes the spare height, which keeps a short list at the top.
    // _rows inserts its rows in front of it.
    listCol->addStretch(1);
    scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false); // setWidget turns it on
    col->addWidget(scroll, 1);

    col->addWidget(new Divider);
    m_footerBox = new QWidget;
    auto *fcol = new QVBoxLayout(m_footerBox);
    fcol->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_footerBox);
    // Both calls come last because they fill widgets made above: the footer needs m_footerBox and
    // its layout, and _rows needs m_list and m_header. _rows uses the rows the feed already holds,
    // so a rebuild does not wait for a request.
    refreshFooter();
    _rows();
}

// Builds the footer again from the current session: profile first, then the admin panel for
// admins, then one entry for each agency. _build calls it for a new body, and Home::_rebuild after
// a session change.
void HomeRail::refreshFooter()
{
    // The profile's tab index, 3 with the present four tabs. It follows the list if tabs are added
    // before it.
    const int last = int(Home::tabs().size()) - 1;
    QList<MenuAction> actions;
    QPointer<HomeRail> self(this);
    actions << MenuAction{kSettings, I18n::t(QStringLiteral("Perfil")), [this, last] { m_onSelect(last); },
                          m_index == last, nullptr};
    if (Session::isAdmin())
        actions << MenuAction{kAdmin, I18n::t(QStringLiteral("Painel administrativo")),
                              [self] {
                                  if (self)
                                      openPlatformPanel(self);
                              },
                              false, &pendingAgencies()};
    const QList<QJsonObject> agencies = Session::agencies();
    const QStringList labels = HomeRules::agencyLabels(agencies);
    for (int i = 0; i < agencies.size(); ++i) {
        const QJsonObject agency = agencies.at(i);
        // The agency is captured by value, so the button still has its data after the local list
        // is gone.
        actions << MenuAction{kPeople, labels.at(i),
                              [self, agency] {
                                  if (self)
                                      openAgencyPanel(self, agency);
                              },
                              false, nullptr};
    }
    // The old footer is hidden now and deleted later, since a tap on one of its entries may have
    // led here. Hiding it takes it out of the layout's space in the meantime.
    if (m_footer) {
        m_footer->hide();
        m_footer->deleteLater();
    }
    m_footer = new MenuFooter(m_compact, actions);
    m_footerBox->layout()->addWidget(m_footer);
}

// Replaces the list's rows with the feed's latest, either when a reply arrives or at the end of
// _build, when the new list is still empty.
void HomeRail::_rows()
{
    if (!m_list)
        return;
    auto *listCol = static_cast<QVBoxLayout *>(m_list->layout());
    // Deleting at once, not later, takes the old rows out of the layout before the new ones are
    // put in from position 0. liveRows() returns its own list, so deleting children does not
    // disturb the loop.
    for (QWidget *row : liveRows())
        delete row;
    const QList<QJsonObject> &rows = m_feed->rows();
    int at = 0;
    for (const QJsonObject &live : rows)
        listCol->insertWidget(at++, new RailLive(live, m_compact));
    // The header has no place in the compact rail, and without rows it would stand over an empty
    // list.
    m_header->setVisible(!m_compact && !rows.isEmpty());
}

// Answers relative to the rail, so it can be true while the rail itself is not on screen.
bool HomeRail::headerShown() const { return m_header && m_header->isVisibleTo(this); }

QList<QWidget *> HomeRail::liveRows() const
{
    QList<QWidget *> out;
    if (!m_list)
        return out;
    // Finds rows by the object name that RailLive sets, among direct children, so widgets nested
    // inside a row are not returned. Renaming it there would leave old rows undeleted in _rows.
    for (QWidget *w : m_list->findChildren<QWidget *>(QStringLiteral("railLive"), Qt::FindDirectChildrenOnly))
        out << w;
    return out;
}

QList<QWidget *> HomeRail::buttons() const { return m_buttons; }

void HomeRail::_rebuild()
{
    // A language or theme change: the texts are built into the widgets.
    _build();
}

void HomeRail::resizeEvent(QResizeEvent *)
{
    // The body is not in a layout, so its size has to be passed on by hand. _build does the same
    // for a body made after the rail got its size.
    if (m_body)
        m_body->setGeometry(rect());
}

void HomeRail::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1 px outline falls inside the widget. The 22 px corner
    // radius matches the mask that Home::_place gives the pages.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, pal.bg2);
    g.setColorAt(1, pal.bg);
    p.setBrush(g);
    p.setPen(QPen(pal.border, 1));
    p.drawRoundedRect(box, 22, 22);
}
