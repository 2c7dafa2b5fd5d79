#include "component/LiveParts/LiveChat.h"

#include "component/Level/Level.h"
#include "component/SafeText.h"
#include "util/I18n.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>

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

LiveChatList::LiveChatList(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_hold.setSingleShot(true);
    m_hold.setInterval(500);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        m_held = true;
        if (m_p.onLongPress)
            m_p.onLongPress(m_pressed);
    });
}

void LiveChatList::setLines(const QList<LiveEventPtr> &lines)
{
    m_lines = lines;
    QSet<const LiveEvent *> kept;
    for (const LiveEventPtr &l : m_lines)
        kept.insert(l.get());
    for (auto it = m_drawn.begin(); it != m_drawn.end();)
        it = kept.contains(it.key()) ? std::next(it) : m_drawn.erase(it);
    m_scroll = std::clamp(m_scroll, 0, std::max(0, int(m_lines.size()) - 1));
    update();
}

QString LiveChatList::bodyOf(const LiveEvent &line)
{
    if (line.isGift()) {
        const qint64 n = std::max<qint64>(1, line.quantity) * std::max<qint64>(1, line.count);
        QString name = line.giftName();
        if (name.isEmpty())
            name = I18n::t(QStringLiteral("um presente"));
        QString out = n > 1 ? I18n::t(QStringLiteral("enviou {0} x{1}"), {name, n}) : I18n::t(QStringLiteral("enviou {0}"), {name});
        if (line.to && !line.toName().isEmpty())
            out += u' ' + I18n::t(QStringLiteral("para {0}"), {line.toName()});
        return SafeText::filter(out);
    }
    return SafeText::filter(line.text);
}

namespace {

QColor authorColor(const LiveEvent &l)
{
    if (l.streamer)
        return QColor(0xFFFF8A3D);
    if (l.mod)
        return QColor(0xFF5AC8FA);
    if (auto c = GifterLevel::nameColor(l.level()))
        return *c;
    return QColor(0xFFFFD8E4);
}

} // namespace

void LiveChatList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_placed.clear();
    const int maxW = std::min(width() - 4, 420);
    int bottom = height() - 2;
    const QFont bold = ZomlyTheme::font(13, 800);
    const QFont bodyFont = ZomlyTheme::font(13, 500);
    const int last = int(m_lines.size()) - 1 - m_scroll;
    for (int i = last; i >= 0 && bottom > 0; --i) {
        const LiveEventPtr &l = m_lines[i];
        if (!l)
            continue;
        QString author = l->isSystem() ? QString() : SafeText::filter(l->nickname());
        QColor bodyColor = Qt::white;
        if (l->isSystem())
            bodyColor = QColor(0xFFFFD66B);
        else if (l->isGift())
            bodyColor = QColor(0xFFFFC24B);
        else if (l->isNotice())
            bodyColor = QColor(0xFFB7F0C8);
        const QColor nameColor = authorColor(*l);
        const QString body = bodyOf(*l);
        const qreal dpr = devicePixelRatioF();
        const QString key = QStringList{author, body, nameColor.name(QColor::HexArgb), bodyColor.name(QColor::HexArgb),
                                        QString::number(maxW), QString::number(dpr), QString::number(l->isGift())}
                                .join(QChar(0x1f));
        Drawn &drawn = m_drawn[l.get()];
        if (drawn.key != key) {
            QTextDocument doc;
            doc.setDocumentMargin(0);
            doc.setTextWidth(maxW - 20);
            QTextCursor c(&doc);
            QTextCharFormat fa, fb;
            fa.setFont(bold);
            fb.setFont(bodyFont);
            fa.setForeground(nameColor);
            fb.setForeground(bodyColor);
            if (!author.isEmpty())
                c.insertText(author + u' ', fa);
            c.insertText(body, fb);
            const QSizeF sz = doc.size();
            const int h = int(std::ceil(sz.height())) + 10;
            const int w = std::min(maxW, int(std::ceil(doc.idealWidth())) + 20);
            QPixmap pm(QSize(w, h) * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter dp(&pm);
            dp.setRenderHint(QPainter::Antialiasing);
            QPainterPath bg;
            bg.addRoundedRect(QRectF(0, 0, w, h), 12, 12);
            dp.fillPath(bg, l->isGift() ? QColor(0x66451A00) : QColor(0x59000000));
            dp.translate(10, 5);
            doc.drawContents(&dp);
            dp.end();
            drawn = Drawn{key, pm};
        }
        const QSize size = (QSizeF(drawn.pixmap.size()) / dpr).toSize();
        const QRect box(0, bottom - size.height(), size.width(), size.height());
        const int h = size.height();
        p.drawPixmap(box.topLeft(), drawn.pixmap);
        QRect authorBox;
        if (!author.isEmpty())
            authorBox = QRect(box.left() + 6, box.top(), QFontMetrics(bold).horizontalAdvance(author) + 8, 24);
        m_placed << Placed{l, box, authorBox};
        bottom -= h + 4;
    }
}

QString LiveChatList::text() const
{
    QStringList rows;
    for (const Placed &p : m_placed)
        rows << bodyOf(*p.line);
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
    if (!m_pressed) {
        e->ignore();
        return;
    }
    if (e->button() == Qt::RightButton) {
        m_held = true;
        if (m_p.onLongPress)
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
    for (const Placed &pl : m_placed)
        if (pl.line == pressed && pl.author.contains(e->position().toPoint()) && m_p.onTap)
            m_p.onTap(pressed);
}

void LiveChatList::wheelEvent(QWheelEvent *e)
{
    const int step = e->angleDelta().y() > 0 ? 1 : -1;
    m_scroll = std::clamp(m_scroll + step, 0, std::max(0, int(m_lines.size()) - 1));
    update();
}
