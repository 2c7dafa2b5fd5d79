#include "component/LiveParts/LiveChat.h"

#include "component/Level/Level.h"
#include "component/Member/Member.h"
#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSet>

QList<MenuRow> LiveParts::moderationTiles(bool muted, bool canBlock, std::optional<bool> isMod)
{
    QList<MenuRow> rows;
    if (isMod)
        rows << MenuRow{LiveIcons::shield,
                        I18n::t(*isMod ? QStringLiteral("Tirar de moderador") : QStringLiteral("Tornar moderador")),
                        QStringLiteral("mod")};
    rows << MenuRow{muted ? LiveIcons::mic : LiveIcons::volumeOff,
                    I18n::t(muted ? QStringLiteral("Tirar o silêncio") : QStringLiteral("Silenciar nesta live")),
                    QStringLiteral("mute")};
    rows << MenuRow{LiveIcons::exit, I18n::t(QStringLiteral("Tirar da live")), QStringLiteral("kick"), true};
    if (canBlock)
        rows << MenuRow{LiveIcons::flag, I18n::t(QStringLiteral("Bloquear ou denunciar")), QStringLiteral("block"), true};
    return rows;
}

bool LiveParts::liveNarrow(const QWidget *context)
{
    const QWidget *w = context ? context->window() : nullptr;
    int width = w ? w->width() : 0;
    if (width <= 0 && QGuiApplication::primaryScreen())
        width = QGuiApplication::primaryScreen()->size().width();
    return width < 380;
}

QString LiveParts::liveDuration(const std::optional<QDateTime> &start, const QDateTime &now)
{
    if (!start)
        return QStringLiteral("00:00");
    const qint64 s = std::max<qint64>(0, start->secsTo(now));
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return two(s / 60) + u':' + two(s % 60);
    return two(s / 3600) + u':' + two((s / 60) % 60) + u':' + two(s % 60);
}

namespace {

// Pictures kept beyond the lines on screen, on each side, for the wheel.
constexpr int kSpareDrawn = 8;

} // namespace

bool LiveParts::lineTaps(const LiveEvent &line) { return !line.isSystem() && !line.userId().isEmpty(); }

bool LiveParts::lineLongPresses(const LiveEvent &line) { return !line.isSystem() && !line.isNotice(); }

LiveChatList::LiveChatList(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_hold.setSingleShot(true);
    m_hold.setInterval(500);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        m_held = true;
        if (m_p.onLongPress && LiveParts::lineLongPresses(*m_pressed))
            m_p.onLongPress(m_pressed);
    });
}

void LiveChatList::setStreamer(const QString &id, const QString &name)
{
    if (id == m_p.streamerId && name == m_p.streamerName)
        return;
    m_p.streamerId = id;
    m_p.streamerName = name;
    m_dirty = true;
    update();
}

void LiveChatList::setLines(const QList<LiveEventPtr> &lines)
{
    // Lines change by being added or removed; only the newest folds a repeated gift in place.
    const qint64 lastCount = lines.isEmpty() || !lines.last() ? 0 : lines.last()->count;
    if (lines == m_lines && lastCount == m_lastCount)
        return;
    m_lastCount = lastCount;
    m_lines = lines;
    m_scroll = std::clamp(m_scroll, 0, std::max(0, int(m_lines.size()) - 1));
    m_dirty = true;
    // Drawn ahead once the burst of changes this turn of the event loop brings is in: a gift folded again and
    // again is drawn once.
    if (!m_ahead) {
        m_ahead = true;
        QMetaObject::invokeMethod(this, [this] { _drawAhead(); }, Qt::QueuedConnection);
    }
    update();
}

QString LiveChatList::bodyOf(const LiveEvent &line, const QString &to) { return ChatLine::bodyOf(line, to); }

LiveChatList::Laid LiveChatList::layLine(const LiveEvent &line, const QString &to, int maxWidth, qreal dpr,
                                         const QString &myUsername)
{
    return ChatLine::draw(ChatLine::prepare(line, to, maxWidth, dpr, myUsername));
}

void LiveChatList::_watch(const QString &url)
{
    if (m_watching.contains(url))
        return;
    m_watching.insert(url);
    detach([](QPointer<LiveChatList> self, QString url) -> QCoro::Task<void> {
        bool ok = false;
        try {
            auto t = CachedImage(url).load();
            const QImage img = co_await std::move(t);
            ok = !img.isNull();
        } catch (...) {
            // A picture that never loads keeps its stand-in icon, and is not asked again.
        }
        if (!self)
            co_return;
        self->m_watching.remove(url);
        if (!ok)
            self->m_failed.insert(url);
        for (Drawn &d : self->m_drawn)
            if (d.waiting)
                d.key.clear();
        self->m_dirty = true;
        self->update();
    }(QPointer<LiveChatList>(this), url));
}

LiveChatList::Look LiveChatList::_look() const
{
    Look look;
    look.dpr = devicePixelRatioF();
    const QWidget *win = window();
    look.maxW = std::min(width(), int(kWidthShare * (win ? win->width() : width())));
    look.me = Session::instance().user ? Json::str(*Session::instance().user, u"username") : QString();
    // Everything every line's look depends on besides the line itself.
    look.key = QStringList{QString::number(look.maxW), QString::number(look.dpr), look.me, I18n::instance().lang(),
                           LiveClub::name().value_or(QString())}
                   .join(QChar(0x1f));
    return look;
}

QString LiveChatList::_toOf(const LiveEvent &line) const
{
    return line.isGift() ? LiveParts::giftTo(line, m_p.streamerId, m_p.streamerName) : QString();
}

QString LiveChatList::_keyOf(const LiveEvent &line, const QString &to, const Look &look)
{
    // Everything a line's look depends on that can change after it arrived.
    return QStringList{line.text, to, QString::number(line.count), QString::number(line.quantity), look.key}
        .join(QChar(0x1f));
}

void LiveChatList::_keep(const LiveEventPtr &line, const QString &key, const Laid &laid)
{
    ++m_layouts;
    bool waiting = false;
    for (const QString &url : laid.urls)
        if (!m_failed.contains(url)) {
            _watch(url);
            waiting = true;
        }
    // A line still waiting for a picture is drawn again once it arrives (or once it failed).
    m_drawn.insert(line.get(), Drawn{line, key, laid.image, laid.text, waiting});
}

void LiveChatList::_drawAhead()
{
    if (!std::exchange(m_ahead, false))
        return;
    // Only at the newest lines and the look of the last paint: anything else is laid out when it is painted.
    if (!isVisible() || m_scroll != 0 || m_look.isEmpty())
        return;
    const Look look = _look();
    if (look.key != m_look)
        return;
    // No line is lower than 16: at most this many can show.
    const int fit = std::max(0, height() - kTopMargin) / (16 + kGap) + 1;
    QList<ChatLine::Recipe> recipes;
    QList<std::pair<const LiveEvent *, QString>> sent;
    for (int i = int(m_lines.size()) - 1, n = 0; i >= 0 && n < fit; --i, ++n) {
        const LiveEventPtr &l = m_lines[i];
        if (!l)
            continue;
        const QString to = _toOf(*l);
        const QString key = _keyOf(*l, to, look);
        const auto drawn = m_drawn.constFind(l.get());
        if (drawn != m_drawn.cend() && drawn->line == l && drawn->key == key && !drawn->image.isNull())
            continue;
        const auto flight = m_flight.constFind(l.get());
        if (flight != m_flight.cend() && flight->key == key)
            continue;
        ChatLine::Recipe recipe = ChatLine::prepare(*l, to, look.maxW, look.dpr, look.me);
        if (recipe.whole) {
            m_flight.remove(l.get());
            _keep(l, key, recipe.laid);
            continue;
        }
        m_flight.insert(l.get(), Flight{l, key});
        sent.append({l.get(), key});
        recipes.append(std::move(recipe));
    }
    if (recipes.isEmpty())
        return;
    auto *watcher = new QFutureWatcher<QList<Laid>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sent] {
        watcher->deleteLater();
        const QList<Laid> laid = watcher->future().resultCount() ? watcher->result() : QList<Laid>();
        bool kept = false;
        for (qsizetype k = 0; k < sent.size(); ++k) {
            // A line laid out here meanwhile, or changed again, keeps what it has.
            const auto flight = m_flight.find(sent[k].first);
            if (flight == m_flight.end() || flight->key != sent[k].second)
                continue;
            const LiveEventPtr line = flight->line;
            m_flight.erase(flight);
            // A drawing that never came back (the application closing) leaves the line to the next paint.
            if (k < laid.size())
                _keep(line, sent[k].second, laid[k]);
            kept = true;
        }
        if (kept) {
            m_dirty = true;
            update();
        }
    });
    watcher->setFuture(ChatLine::drawLater(std::move(recipes)));
}

void LiveChatList::paintEvent(QPaintEvent *)
{
    _drawAhead();
    const Look look = _look();
    // Layers above and beside the chat repaint often (banners, hearts); the lines are drawn again only when
    // they changed.
    if (m_dirty || look.key != m_look || m_layer.size() != size() * look.dpr)
        _drawLayer(look);
    QPainter wp(this);
    wp.drawImage(QPoint(), m_layer);
}

void LiveChatList::_drawLayer(const Look &look)
{
    const qreal dpr = look.dpr;
    m_dirty = false;
    m_look = look.key;
    m_placed.clear();
    if (m_layer.size() != size() * dpr) {
        m_layer = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(dpr);
    }
    m_layer.fill(Qt::transparent);
    QPainter p(&m_layer);
    int bottom = height();
    const int last = int(m_lines.size()) - 1 - m_scroll;
    int first = last + 1;
    // The newest lines still on the drawing thread show once they are back, in a frame or so; a line that shows
    // already keeps its picture until its new one is back.
    bool newest = true;
    for (int i = last; i >= 0 && bottom > kTopMargin; --i) {
        first = i;
        const LiveEventPtr &l = m_lines[i];
        if (!l)
            continue;
        const QString to = _toOf(*l);
        const QString key = _keyOf(*l, to, look);
        auto drawn = m_drawn.find(l.get());
        const bool has = drawn != m_drawn.end() && drawn->line == l && !drawn->image.isNull();
        if (!has || drawn->key != key) {
            const auto flight = m_flight.constFind(l.get());
            const bool coming = flight != m_flight.cend() && flight->key == key;
            if (coming && !has && newest)
                continue;
            if (!coming || !has) {
                m_flight.remove(l.get());
                _keep(l, key, layLine(*l, to, look.maxW, dpr, look.me));
                drawn = m_drawn.find(l.get());
            }
        }
        newest = false;
        const QSize size = (QSizeF(drawn->image.size()) / dpr).toSize();
        const QRect box(0, bottom - size.height(), size.width(), size.height());
        p.drawImage(box.topLeft(), drawn->image);
        m_placed << Placed{l, box, drawn->text};
        bottom -= size.height() + kGap;
    }
    // Only the pictures of the lines on screen, and of a few beside them for the wheel, are kept: a full list of
    // a busy live would hold hundreds of them.
    QSet<const LiveEvent *> near;
    for (int i = std::max(0, first - kSpareDrawn); i <= std::min(int(m_lines.size()) - 1, last + kSpareDrawn); ++i)
        near.insert(m_lines[i].get());
    for (auto it = m_drawn.begin(); it != m_drawn.end();)
        it = near.contains(it.key()) ? std::next(it) : m_drawn.erase(it);
    // Old lines fade out towards the top; below the first quarter the mask is opaque and changes nothing.
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(0.25, Qt::black);
    fade.setColorAt(1, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(QRect(0, 0, width(), int(std::ceil(height() * 0.25)) + 1), fade);
}

QString LiveChatList::text() const
{
    QStringList rows;
    for (auto it = m_placed.crbegin(); it != m_placed.crend(); ++it)
        rows << it->text;
    return rows.join(QLatin1Char('\n'));
}

LiveEventPtr LiveChatList::lineAt(QPoint pos) const
{
    for (const Placed &pl : m_placed)
        if (pl.box.contains(pos))
            return pl.line;
    return nullptr;
}

void LiveChatList::mousePressEvent(QMouseEvent *e)
{
    m_held = false;
    m_pressed = lineAt(e->position().toPoint());
    if (!m_pressed || m_pressed->isSystem()) {
        m_pressed = nullptr;
        e->ignore();
        return;
    }
    if (e->button() == Qt::RightButton) {
        m_held = true;
        if (m_p.onLongPress && LiveParts::lineLongPresses(*m_pressed))
            m_p.onLongPress(m_pressed);
        return;
    }
    m_hold.start();
}

void LiveChatList::mouseReleaseEvent(QMouseEvent *e)
{
    m_hold.stop();
    const LiveEventPtr pressed = std::exchange(m_pressed, nullptr);
    if (!pressed || m_held || e->button() != Qt::LeftButton)
        return;
    if (lineAt(e->position().toPoint()) == pressed && LiveParts::lineTaps(*pressed) && m_p.onTap)
        m_p.onTap(pressed);
}

void LiveChatList::wheelEvent(QWheelEvent *e)
{
    const int step = e->angleDelta().y() > 0 ? 1 : -1;
    m_scroll = std::clamp(m_scroll + step, 0, std::max(0, int(m_lines.size()) - 1));
    m_dirty = true;
    update();
}
