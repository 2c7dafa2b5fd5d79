/*
 * Turns the loose JSON records of the inbox into names, previews, icons, colours and painted
 * widgets. The free functions accept missing or oddly typed fields and fall back to a default,
 * while inboxPath throws on an id it can't use. A row reads its record once, in its constructor,
 * and reports a tap through its callback. A bubble can be refilled: setMessage stores the record,
 * derives the flags, fills the labels and restyles them, and fitTo must follow it because the size
 * doesn't update by itself. sizeFor runs those same two steps on one shared bubble, so a measured
 * size comes from the same code as a displayed one.
 */
#include "activity/inbox/InboxDisplay.h"
#include "activity/messages/ChatView.h"

#include "activity/messages/Messages.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr Icon kInboxWhatsApp = 0xe0b7;  // chat
constexpr Icon kInboxInstagram = 0xe412; // photo_camera
constexpr Icon kInboxTick = 0xe876;      // done
constexpr Icon kInboxTicks = 0xe877;     // done_all
// fromRgba reads 0xAARRGGBB and keeps the leading alpha byte, so FF here means fully opaque.
const QColor kInboxPink = QColor::fromRgba(0xFFFF2E93);
const QColor kInboxRed = QColor::fromRgba(0xFFFF2D3D);
const QColor kInboxReadBlue = QColor::fromRgba(0xFF7FD8FF);

// The placeholders the service puts in place of media, by the word between the brackets.
const QStringList &inboxPlaceholders()
{
    // Built on the first call and then shared. Each word does double duty: inboxText matches it
    // exactly against the incoming text and then passes it to I18n::t as the key, so a changed
    // spelling breaks both.
    static const QStringList words{
        QStringLiteral("Imagem"),      QStringLiteral("Vídeo"),      QStringLiteral("Áudio"),
        QStringLiteral("Documento"),   QStringLiteral("Arquivo"),    QStringLiteral("Figurinha"),
        QStringLiteral("Localização"), QStringLiteral("Contato"),    QStringLiteral("Reel"),
        QStringLiteral("Story"),       QStringLiteral("Publicação"), QStringLiteral("Anexo"),
    };
    return words;
}

// Reads a field that may arrive as text or as a number. A number goes through inboxId, so 5511
// gives "5511"; null, booleans, arrays, objects and a missing key give "", which callers treat as
// "not there".
QString inboxTextOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return inboxId(v);
    return {};
}

} // namespace

// ---- Rules

QString inboxId(const QJsonValue &id)
{
    // Text is tried first and returned untouched, so an id such as "007" keeps its zeros.
    if (const auto s = Json::str(id))
        return *s;
    if (const auto n = Json::integer(id))
        return QString::number(*n);
    return {};
}

QString inboxPath(const QString &conversationId)
{
    // Percent-encoding keeps a slash inside the segment, but a proxy that decodes it would walk the path.
    if (conversationId.contains(QLatin1Char('/')) || conversationId.contains(QLatin1Char('\\')))
        throw ApiException(I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo em instantes.")));
    return QStringLiteral("/inbox/") + Api::seg(conversationId);
}

QString inboxName(const InboxConversation &c)
{
    // simplified() trims the ends and folds inner blanks, so "  Ana   Lima " becomes "Ana Lima". A
    // name made only of spaces becomes empty and falls through to the next choice instead of
    // showing a blank row.
    const QString name = inboxTextOf(c.value(u"name")).simplified();
    if (!name.isEmpty())
        return SafeText::name(name);
    const QString username = inboxTextOf(c.value(u"username")).simplified();
    if (!username.isEmpty())
        return SafeText::name(QStringLiteral("@") + username);
    const QString address = inboxTextOf(c.value(u"externalId")).simplified();
    if (!address.isEmpty())
        return SafeText::name(Json::str(c, u"channel") == u"WHATSAPP" ? QStringLiteral("+") + address : address);
    return I18n::t(QStringLiteral("Contato sem nome"));
}

InboxChannelLook inboxChannel(const QJsonValue &channel)
{
    const QString c = channel.isString() ? channel.toString() : QString();
    if (c == u"WHATSAPP")
        return {kInboxWhatsApp, QColor::fromRgba(0xFF25D366), QStringLiteral("WhatsApp")};
    if (c == u"INSTAGRAM")
        return {kInboxInstagram, QColor::fromRgba(0xFFE1306C), QStringLiteral("Instagram")};
    return {Icons::mail, QColor::fromRgba(0xFF4D9DFF), I18n::t(QStringLiteral("E-mail"))};
}

QString inboxText(const QJsonValue &value)
{
    const QString text = inboxTextOf(value);
    // The shortest bracketed word is three characters long, so "[]" is left alone. The whole text
    // must be the placeholder: "[Imagem]" has 8 characters, mid(1, 6) gives "Imagem" and it is
    // translated, while "[Imagem] oi" and "[imagem]" come back unchanged.
    if (text.size() < 3 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return text;
    const QString word = text.mid(1, text.size() - 2);
    return inboxPlaceholders().contains(word) ? I18n::t(word) : text;
}

int inboxUnread(const InboxConversation &c)
{
    // Clamped as a 64-bit number before the cast, since a large value would not fit an int:
    // 3000000000 becomes 1000000. Negative values end up as -1, which InboxRow counts as read, and
    // a missing count is 0.
    const std::optional<qint64> n = Json::integer(c.value(u"unread"));
    return n ? int(std::clamp<qint64>(*n, -1, 1000000)) : 0;
}

QString inboxPreview(const InboxConversation &c)
{
    QString out;
    const QString subject = inboxTextOf(c.value(u"subject"));
    // The subject is added only for an explicit "EMAIL". A conversation with an unknown channel
    // gets the e-mail look from inboxChannel, but no subject here.
    if (Json::str(c, u"channel") == u"EMAIL" && !subject.isEmpty())
        out = subject + QStringLiteral(" · ");
    out += inboxText(c.value(u"lastText"));
    // One line: the view cuts what is past it, so a runaway text is cut first.
    out = SafeText::body(out);
    // Breaks become spaces instead of being dropped, so the words on either side stay apart:
    // "oi\ntudo" gives "oi tudo". The Unicode line and paragraph separators break a line too, so
    // they get the same treatment.
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QChar::LineSeparator, QLatin1Char(' '));
    out.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    return out;
}

// ---- Channel avatar

InboxChannelAvatar::InboxChannelAvatar(const QJsonValue &channel, int size, QWidget *parent)
    : UiView(parent), m_look(inboxChannel(channel)), m_size(size)
{
    setFixedSize(size, size);
    // Mouse events pass through to the widget underneath, so a click on the avatar inside an
    // InboxRow still counts as a tap on the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InboxChannelAvatar::setChannel(const QJsonValue &channel)
{
    // Only the look changes here; the size stays as fixed in the constructor, and update() asks
    // for the repaint.
    m_look = inboxChannel(channel);
    update();
}

void InboxChannelAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = m_look.color;
    // The disc is the channel colour at 16% opacity, and the icon goes over it in full colour at
    // half the widget's size: 22 for the row's avatar of 44.
    tint.setAlphaF(0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QRectF(rect()));
    Ui::paintIcon(p, QRectF(rect()), m_look.icon, m_look.color, m_size * 0.5);
}

// ---- Row

InboxRow::InboxRow(const InboxConversation &conversation, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_conversation(conversation), m_onTap(std::move(onTap)), m_count(inboxUnread(conversation)),
      m_look(inboxChannel(conversation.value(u"channel")))
{
    setObjectName(QStringLiteral("inboxRow:") + inboxId(conversation.value(u"id")));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Makes the row reachable by Tab as well as by click; without focus keyPressEvent would never
    // receive Enter or Space.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(inboxName(conversation));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(new InboxChannelAvatar(conversation.value(u"channel"), 44), 0, Qt::AlignVCenter);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(3);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    m_name = new SafeText(inboxName(conversation));
    m_name->setObjectName(QStringLiteral("inboxName"));
    m_name->setMaxLines(1);
    // Maximum lets the name shrink but not grow past its size hint, so the spare width goes to the
    // account or the stretch beside it and the account sits right after the name.
    m_name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    first->addWidget(m_name, 0);
    // m_account exists only when "user" is an object. Otherwise it stays null, which is why
    // account() and _rebuild() test it, and a stretch takes its place to keep the name at the
    // left.
    if (const std::optional<QJsonObject> user = Json::map(conversation.value(u"user"))) {
        m_account = new SafeText(QStringLiteral("@") + SafeText::name(user->value(u"username")));
        m_account->setObjectName(QStringLiteral("inboxAccount"));
        m_account->setMaxLines(1);
        first->addWidget(m_account, 1);
    } else {
        first->addStretch(1);
    }
    middle->addLayout(first);
    m_preview = new SafeText(inboxPreview(conversation));
    m_preview->setObjectName(QStringLiteral("inboxPreview"));
    m_preview->setMaxLines(1);
    middle->addWidget(m_preview);
    row->addLayout(middle, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(5);
    m_time = new SafeText(chatTime(conversation.value(u"lastAt")));
    m_time->setObjectName(QStringLiteral("inboxTime"));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    end->addWidget(m_time, 0, Qt::AlignRight);
    m_label = new SafeText(m_look.label);
    m_label->setObjectName(QStringLiteral("inboxChannel"));
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The count can be -1, so the badge gets at least 0.
    m_badge = new UnreadBadge(std::max(0, m_count));
    m_badge->setObjectName(QStringLiteral("inboxUnread"));
    end->addWidget(m_label, 0, Qt::AlignRight);
    end->addWidget(m_badge, 0, Qt::AlignRight);
    // The channel label and the badge share one place and exactly one of them shows. This is
    // settled once, since m_count doesn't change after construction; a new count needs a new row.
    m_label->setVisible(!unread());
    m_badge->setVisible(unread());
    row->addLayout(end);
    // Comes last because it styles the labels created above. Called from a constructor, it runs
    // this class's own version even if a subclass overrides it.
    _rebuild();
}

QString InboxRow::name() const { return m_name->text(); }
QString InboxRow::account() const { return m_account ? m_account->text() : QString(); }
QString InboxRow::preview() const { return m_preview->text(); }
QString InboxRow::time() const { return m_time->text(); }
// isVisibleTo(this) asks whether the label would show if the row did, so the answer is right even
// while the row itself is hidden. isVisible() would be false then.
QString InboxRow::label() const { return m_label->isVisibleTo(this) ? m_label->text() : QString(); }

void InboxRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setStyle(ZomlyTheme::body(15, 800, pal.text));
    if (m_account)
        m_account->setStyle(ZomlyTheme::body(13, 700, pal.yellow));
    m_preview->setStyle(ZomlyTheme::body(13.5, unread() ? 700 : 400, unread() ? pal.text : pal.muted));
    m_time->setStyle(ZomlyTheme::body(12, unread() ? 700 : 500, unread() ? kInboxPink : pal.dim));
    m_label->setStyle(ZomlyTheme::body(11.5, 700, m_look.color));
    m_label->setText(m_look.label);
}

void InboxRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // A press paints the full colour and wins over hover and focus, which share the 0.6 tint;
    // keyboard focus thus looks the same as the pointer resting on the row.
    if (m_down || m_hover || hasFocus()) {
        QColor c = pal.surface2;
        c.setAlphaF(m_down ? 1.0 : 0.6);
        p.fillRect(rect(), c);
    }
    // The separator starts at x = 76, clear of the avatar, which ends at 16 + 44 = 60. A change to
    // the left margin or avatar size has to be carried over to this number by hand.
    p.fillRect(QRect(76, height() - 1, width() - 76, 1), pal.border);
}

void InboxRow::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_down = true;
        update();
    }
    UiView::mousePressEvent(e);
}

void InboxRow::mouseReleaseEvent(QMouseEvent *e)
{
    // The pressed state is cleared before the callback runs, so the row isn't left drawn as
    // pressed whatever the tap leads to. A tap needs both the press and the release of the left
    // button on this row: dragging off and letting go outside cancels it.
    const bool was = m_down;
    m_down = false;
    update();
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void InboxRow::keyPressEvent(QKeyEvent *e)
{
    // A handled key returns without reaching the base class. Other keys, and these three when
    // there is no callback, go on to it.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    UiView::keyPressEvent(e);
}

void InboxRow::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    update();
    UiView::enterEvent(e);
}

void InboxRow::leaveEvent(QEvent *e)
{
    m_hover = false;
    // Leaving also drops the press, so a release that comes later finds m_down false and runs no
    // tap.
    m_down = false;
    update();
    UiView::leaveEvent(e);
}

// ---- Status mark

InboxStatusMark::Kind InboxStatusMark::kindOf(const QJsonValue &status)
{
    // An unknown, missing or non-text status ends as sent, so the mark falls back to the single
    // tick and never claims a delivery or a failure the record doesn't state.
    const QString s = status.isString() ? status.toString() : QString();
    if (s == u"READ")
        return Kind::read;
    if (s == u"DELIVERED")
        return Kind::delivered;
    if (s == u"FAILED")
        return Kind::failed;
    return Kind::sent;
}

Icon InboxStatusMark::iconOf(Kind kind)
{
    // Read and delivered share the double tick; the colour from color() is what tells them apart.
    // The sent case leaves the switch for the return below it.
    switch (kind) {
    case Kind::read:
    case Kind::delivered: return kInboxTicks;
    case Kind::failed: return Icons::errorOutline;
    case Kind::sent: break;
    }
    return kInboxTick;
}

InboxStatusMark::InboxStatusMark(Kind kind, const QColor &faded, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_faded(faded)
{
    setObjectName(QStringLiteral("statusMark"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The initialiser has already stored the kind; this call is needed for the accessible name,
    // which only setKind sets.
    setKind(kind);
}

void InboxStatusMark::setKind(Kind kind)
{
    m_kind = kind;
    // The walks read the mark by this name.
    static const char *const names[] = {"SENT", "DELIVERED", "READ", "FAILED"};
    // The kind is used as an index, so the names must keep the order of the Kind enum: delivered
    // is 1 and gives "DELIVERED". A new kind needs its name at the same position, or the lookup is
    // wrong or runs past the array.
    setAccessibleName(QString::fromLatin1(names[int(kind)]));
    update();
}

// Blue is kept for read whatever the bubble's ink; setFaded affects only the other kinds.
QColor InboxStatusMark::color() const { return m_kind == Kind::read ? kInboxReadBlue : m_faded; }

void InboxStatusMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Ui::paintIcon(p, QRectF(rect()), iconOf(m_kind), color(), 14);
}

// ---- Bubble

InboxBubble::InboxBubble(const InboxMessage &message, bool email, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("inboxBubble"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(13, 9, 13, 7);
    col->setSpacing(2);
    // Shared set-up for the labels that may run over several lines: they wrap and are not elided.
    // They are created without a parent, and adding them to the layout below gives them to the
    // bubble.
    const auto wrapping = [](const QString &name) {
        auto *t = new SafeText;
        t->setObjectName(name);
        t->setWordWrap(true);
        t->setElide(false);
        return t;
    };
    m_subject = wrapping(QStringLiteral("bubbleSubject"));
    m_body = wrapping(QStringLiteral("bubbleText"));
    // Limits only what is shown; copyText reads the stored record, so a longer text is still
    // copied whole.
    m_body->setMaxLength(kShownChars);
    m_note = wrapping(QStringLiteral("bubbleMediaNote"));
    m_reason = wrapping(QStringLiteral("bubbleReason"));
    m_footer = new SafeText;
    m_footer->setObjectName(QStringLiteral("bubbleFooter"));
    m_footer->setMaxLines(1);
    // The footer and the mark sit in a widget of their own so that fitTo can ask for their joint
    // width with one sizeHint().
    m_footerRow = new QWidget;
    auto *foot = new QHBoxLayout(m_footerRow);
    foot->setContentsMargins(0, 2, 0, 0);
    foot->setSpacing(4);
    foot->addWidget(m_footer);
    m_mark = new InboxStatusMark(InboxStatusMark::Kind::sent, QColor(255, 255, 255, 190));
    foot->addWidget(m_mark, 0, Qt::AlignVCenter);
    col->addWidget(m_subject);
    col->addWidget(m_body);
    col->addWidget(m_note);
    col->addWidget(m_reason);
    col->addWidget(m_footerRow);
    // Fires once per press, 500 ms after mousePressEvent starts it, unless the release stops it
    // earlier.
    m_hold.setSingleShot(true);
    m_hold.setInterval(500);
    connect(&m_hold, &QTimer::timeout, this, &InboxBubble::copyText);
    // Comes last, because it writes to every label and to the mark created above.
    setMessage(message, email);
}

InboxBubble::Look InboxBubble::lookOf(const InboxMessage &m)
{
    // Only "OUT" counts as outgoing; a missing or unknown direction is drawn as incoming.
    const bool out = Json::str(m, u"direction") == u"OUT";
    const bool failed = Json::str(m, u"status") == u"FAILED";
    if (out)
        return failed ? Look::outgoingFailed : Look::outgoing;
    return failed ? Look::incomingFailed : Look::incoming;
}

InboxBubble::Look InboxBubble::look() const { return lookOf(m_message); }

void InboxBubble::setMessage(const InboxMessage &message, bool email)
{
    m_message = message;
    m_email = email;
    m_out = Json::str(message, u"direction") == u"OUT";
    m_failed = Json::str(message, u"status") == u"FAILED";
    // Anything but "text" counts as media, a missing kind included, so such a message gets the
    // italics and the note about the file.
    m_media = Json::str(message, u"kind") != u"text";
    const QString subject = inboxTextOf(message.value(u"subject"));
    m_subject->setText(email && !m_out ? subject : QString());
    m_subject->setVisible(email && !m_out && !subject.isEmpty());
    // Placeholders are translated only for media. A contact who types "[Imagem]" in a text message
    // sees it shown exactly as typed.
    m_body->setText(m_media ? inboxText(message.value(u"text")) : inboxTextOf(message.value(u"text")));
    m_note->setText(I18n::t(QStringLiteral("O arquivo não aparece aqui.")));
    m_note->setVisible(m_media);
    const QString error = inboxTextOf(message.value(u"error"));
    m_reason->setText(I18n::t(QStringLiteral("Não enviada: {0}"), {Format::safeText(SafeText::body(error))}));
    // Both conditions matter: an error on a message that didn't fail stays hidden, and a failure
    // without an error shows no half-empty sentence.
    m_reason->setVisible(m_failed && !error.isEmpty());
    QString footer;
    // The writer is named only on replies, as "Bia · " before the time. Incoming messages, and
    // replies whose sender is not an object, show the time alone.
    if (m_out)
        if (const std::optional<QJsonObject> sender = Json::map(message.value(u"sender")))
            footer = SafeText::name(sender->value(u"nickname")) + QStringLiteral(" · ");
    footer += chatTime(message.value(u"createdAt"), true);
    m_footer->setText(footer);
    m_mark->setKind(InboxStatusMark::kindOf(message.value(u"status")));
    m_mark->setVisible(m_out && !email);
    // Needs the flags set above, since colours and italics depend on m_out, m_failed and m_media.
    // The size is left as it was until fitTo is called.
    _rebuild();
}

QString InboxBubble::subject() const { return m_subject->isVisibleTo(this) ? m_subject->text() : QString(); }
QString InboxBubble::body() const { return m_body->text(); }
bool InboxBubble::mediaNote() const { return m_media; }
QString InboxBubble::reason() const { return m_reason->isVisibleTo(this) ? m_reason->text() : QString(); }
QString InboxBubble::footer() const { return m_footer->text(); }

// A window of 600 gives 480; one of 1000 would give 800 and is held at 560.
int InboxBubble::maxWidthFor(int windowWidth) { return std::min(kMaxWidth, int(windowWidth * 0.8)); }

void InboxBubble::fitTo(int windowWidth)
{
    // The floor of 80 keeps a usable width when the window is tiny or not laid out yet: a width of
    // 0 gives 80, not 0.
    const int max = std::max(80, maxWidthFor(windowWidth));
    // The left and right margins of the constructor's layout, 13 + 13; the two places must change
    // together.
    const int inset = 26;
    int widest = m_footerRow->sizeHint().width();
    // Measures each line of the text as shown and keeps the widest, with 4 pixels to spare so that
    // rounding doesn't force a wrap. Hidden labels are skipped, or an unseen note would widen the
    // bubble.
    const auto widen = [&](SafeText *t, const QFont &font) {
        if (!t->isVisibleTo(this))
            return;
        const QFontMetrics fm(font);
        for (const QString &line : t->shown().split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line) + 4);
    };
    // These fonts must match the ones _rebuild() sets, italics included. If they drift apart, the
    // width is computed for other glyphs and short texts wrap or leave a gap.
    widen(m_subject, ZomlyTheme::font(15, 800));
    QFont bodyFont = ZomlyTheme::font(15);
    bodyFont.setItalic(m_media);
    widen(m_body, bodyFont);
    widen(m_note, ZomlyTheme::font(12));
    widen(m_reason, ZomlyTheme::font(13, 600));
    // A widest line of 100 pixels counts as 104 and gives 130. One of 900 is held at the limit and
    // wraps, and the layout then works out the height for that final width.
    const int w = std::min(max, widest + inset);
    setFixedWidth(w);
    setFixedHeight(layout()->totalHeightForWidth(w));
}

QSize InboxBubble::sizeFor(const InboxMessage &message, bool email, int windowWidth)
{
    // One hidden bubble, kept for the run: measuring a long conversation builds no widgets.
    static InboxBubble *ruler = [] {
        auto *b = new InboxBubble(QJsonObject(), false);
        b->setAttribute(Qt::WA_DontShowOnScreen);
        return b;
    }();
    // The order matters: fitTo measures whatever texts and visibility setMessage left. Each call
    // overwrites the same bubble, so the result is returned as a size and the bubble itself is
    // never handed out.
    ruler->setMessage(message, email);
    ruler->fitTo(windowWidth);
    return ruler->size();
}

void InboxBubble::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // Only a reply that didn't fail is painted on the gradient and takes white ink; every other
    // look uses the theme's text colour.
    const bool onGradient = m_out && !m_failed;
    const QColor ink = onGradient ? QColor(Qt::white) : pal.text;
    TextStyle body = ZomlyTheme::body(15, 400, ink);
    body.height = 1.3;
    body.font.setItalic(m_media);
    m_body->setStyle(body);
    m_subject->setStyle(ZomlyTheme::body(15, 800, ink));
    m_note->setStyle(ZomlyTheme::body(12, 400, onGradient ? QColor(255, 255, 255, 170) : pal.dim));
    m_reason->setStyle(ZomlyTheme::body(13, 600, kInboxRed));
    QColor faded = ink;
    faded.setAlphaF(onGradient ? 0.8 : 0.55);
    m_footer->setStyle(ZomlyTheme::body(10.5, 400, faded));
    // White marks on the gradient; on the light red of a failed reply white would not show in the light theme,
    // so there they take the bubble's ink, faded.
    m_mark->setFaded(onGradient ? QColor(255, 255, 255, 190) : faded);
}

void InboxBubble::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const qreal dpr = devicePixelRatioF();
    // The key holds what the drawing depends on: look, size, pixel ratio and the two theme
    // colours. The look also covers m_out, which shapes the path. Anything new that affects the
    // drawing has to join the key, or an old picture stays on screen.
    const QString shapeOf = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                .arg(int(look()))
                                .arg(width())
                                .arg(height())
                                .arg(dpr)
                                .arg(pal.surface2.rgba())
                                .arg(pal.border.rgba());
    if (shapeOf != m_shapeOf) {
        m_shapeOf = shapeOf;
        // The pixmap is sized in device pixels and then told its ratio, so the code below can draw
        // in widget coordinates: a 200 by 60 bubble at ratio 2 gets 400 by 120 pixels.
        m_shape = QPixmap(size() * dpr);
        m_shape.setDevicePixelRatio(dpr);
        // A new pixmap starts with undefined content, so it is cleared first; otherwise noise
        // could show around the rounded shape.
        m_shape.fill(Qt::transparent);
        QPainter p(&m_shape);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the 1 pixel outline wholly inside the widget, where
        // it would otherwise be cut at the edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = chatBubblePath(r, m_out);
        switch (look()) {
        case Look::outgoing: p.fillPath(path, ZomlyPalette::brandGradient.over(r)); break;
        case Look::outgoingFailed: {
            QColor tint = kInboxRed;
            tint.setAlphaF(0.14);
            p.fillPath(path, tint);
            p.setPen(QPen(kInboxRed, 1));
            p.drawPath(path);
            break;
        }
        case Look::incoming:
        case Look::incomingFailed:
            p.fillPath(path, pal.surface2);
            p.setPen(QPen(look() == Look::incoming ? pal.border : kInboxRed, 1));
            p.drawPath(path);
            break;
        }
    }
    // Runs after the block above has closed and ended its painter, so the pixmap is no longer
    // being painted on when it is drawn from.
    QPainter(this).drawPixmap(0, 0, m_shape);
}

void InboxBubble::copyText()
{
    // Taken from the record, not from the label, so the text is neither shortened nor translated:
    // a picture's placeholder is copied as "[Imagem]" in any language.
    QApplication::clipboard()->setText(inboxTextOf(m_message.value(u"text")));
    Message::show(this, I18n::t(QStringLiteral("Mensagem copiada")));
}

void InboxBubble::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_hold.start();
    UiView::mousePressEvent(e);
}

void InboxBubble::mouseReleaseEvent(QMouseEvent *e)
{
    // A release within the 500 ms stops the timer, so a plain click copies nothing. Once the timer
    // has fired, this has no effect.
    m_hold.stop();
    UiView::mouseReleaseEvent(e);
}

void InboxBubble::contextMenuEvent(QContextMenuEvent *e)
{
    // Accepting the event keeps it from travelling on to a parent widget, which might open a menu
    // of its own.
    e->accept();
    copyText();
}
