/*
 * Paints a club membership as a capsule badge and builds the widgets that carry one: a gift heart,
 * a tappable button, a chat line and a person row. The badge measures its parts in layout(), and
 * both its fixed size and its painting start from that result, so a change of member, club name or
 * language has to pass through refresh(). The button and the chat line own their badge as a child
 * and place it themselves. The chat line lays its text out as a document, kept by width and pixel
 * ratio, with the nickname's marks as inline objects.
 */
#include "component/Member/MemberBadge.h"

#include "component/Glyphs.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/EmojiPictures.h"
#include "component/Member/Member.h"
#include "component/SafeText.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <memory>

namespace {

// Text scales with the badge: size 20 and factor 0.58 give qRound(11.6) = 12 px. The floor of 1 is
// needed because QFont refuses a pixel size of zero or less.
QFont badgeFont(int size, qreal factor, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(qMax(1, qRound(factor * size)));
    f.setWeight(weight);
    return f;
}

// Long club names would stretch the badge across the line.
QString elided(const QString &name, int size)
{
    // Measured in the font the name is painted with. The limit is seven badge heights, so 112 px
    // for a badge of 16.
    const QFontMetricsF fm(badgeFont(size, 0.58, QFont::Bold));
    return fm.elidedText(name, Qt::ElideRight, 7.0 * size);
}

// An unlit badge keeps white but at alpha 179 of 255, about 70 %.
QColor ink(bool lit) { return lit ? QColor(Qt::white) : QColor(255, 255, 255, 179); }

constexpr int kLineFontPx = 13;

} // namespace

MemberBadge::MemberBadge(std::optional<QJsonObject> member, int size, std::optional<QString> clubName, bool compact,
                         bool heart, QWidget *parent)
    : UiView(parent), m_member(std::move(member)), m_size(size), m_clubName(std::move(clubName)),
      m_compact(compact), m_heart(heart)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Only badges that follow the open live's club name listen to it.
    if (!m_compact && !m_clubName)
        connect(&LiveClub::instance(), &LiveClub::changed, this, &MemberBadge::refresh);
    refresh();
}

void MemberBadge::setMember(std::optional<QJsonObject> member)
{
    m_member = std::move(member);
    refresh();
}

// Compact wins first, then the name given at construction, then the open live's. The optional is
// tested and not its text, so a given but empty name still keeps the live's name out. The result
// is already cleaned and elided, ready to measure and draw.
QString MemberBadge::shownName() const
{
    if (m_compact)
        return {};
    const std::optional<QString> name = m_clubName ? m_clubName : LiveClub::name();
    // The club name is written by its streamer.
    return name ? elided(SafeText::name(*name), m_size) : QString();
}

// A badge without a name shows the heart whatever m_heart says, so the digits don't stand alone in
// the capsule.
bool MemberBadge::showsHeart() const { return m_heart || shownName().isEmpty(); }

// Measures widths only; a part left at 0 is absent and paintEvent() skips it together with its
// gap. At size 20 with a heart and no name, the pad is 6.4, the heart 13.2 and the gap 3.2, so the
// digits start at 22.8 and the width is 22.8 + digits + 6.4.
MemberBadge::Layout MemberBadge::layout() const
{
    Layout l;
    if (!m_member)
        return l;
    const qreal s = m_size;
    const qreal pad = 0.32 * s, gap = 0.16 * s;
    const QString digits = QString::number(Member::levelOf(*m_member));
    qreal x = pad;
    if (showsHeart()) {
        l.heart = 0.66 * s;
        x += l.heart + gap;
    }
    const QString name = shownName();
    if (!name.isEmpty()) {
        l.name = QFontMetricsF(badgeFont(m_size, 0.58, QFont::Bold)).horizontalAdvance(name);
        x += l.name + gap;
    }
    l.digits = QFontMetricsF(badgeFont(m_size, 0.66, QFont::Black)).horizontalAdvance(digits);
    l.width = x + l.digits + pad;
    return l;
}

// Must run after the fields are set, since sizeHint() reads them. The size is fixed, so without
// this call a longer name or level would be painted into the old width.
void MemberBadge::refresh()
{
    setToolTip(m_member ? I18n::t("Membro nível {0}", {Member::levelOf(*m_member)}) : QString());
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize MemberBadge::sizeHint() const
{
    if (!m_member)
        return {0, 0};
    // Rounded up, so a fraction of a pixel isn't cut from the right end.
    return {qCeil(layout().width), m_size};
}

void MemberBadge::paintEvent(QPaintEvent *)
{
    if (!m_member)
        return;
    const Layout l = layout();
    const qint64 level = Member::levelOf(*m_member);
    const bool lit = Member::litOf(*m_member);
    const qreal s = m_size;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lit ? QColor(255, 255, 255, 102) : QColor(255, 255, 255, 51), 0.8));
    p.setBrush(MemberLevel::gradientOf(level, lit));
    // Inset by half of the 0.8 pen, which keeps the outline inside the widget instead of clipped
    // at its edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    // The same pad and gap factors as in layout(). Changing them in one place alone would move the
    // digits off the measured width.
    qreal x = 0.32 * s;
    const qreal gap = 0.16 * s;
    if (l.heart > 0) {
        Glyphs::paint(p, QStringLiteral("favorite"), l.heart, QRectF(x, (s - l.heart) / 2, l.heart, l.heart), ink(lit));
        x += l.heart + gap;
    }
    if (l.name > 0) {
        p.setFont(badgeFont(m_size, 0.58, QFont::Bold));
        p.setPen(ink(lit));
        p.drawText(QRectF(x, 0, l.name + 1, s), Qt::AlignVCenter | Qt::AlignLeft, shownName());
        x += l.name + gap;
    }
    p.setFont(badgeFont(m_size, 0.66, QFont::Black));
    const QRectF digits(x, 0, l.digits + 1, s);
    const QString text = QString::number(level);
    // A faint dark copy 0.7 px lower serves as a shadow and has to be drawn before the digits that
    // cover it.
    p.setPen(QColor(0, 0, 0, 45));
    p.drawText(digits.translated(0, 0.7), Qt::AlignCenter, text);
    p.setPen(ink(lit));
    p.drawText(digits, Qt::AlignCenter, text);
}

MemberGiftIcon::MemberGiftIcon(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
}

// Static, so MemberButton can draw the heart into its own circle without creating an icon widget.
void MemberGiftIcon::paintIn(QPainter &p, const QRectF &square)
{
    Glyphs::paint(p, QStringLiteral("favorite"), square.height(), square, Glyphs::primaryGradient());
}

void MemberGiftIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintIn(p, rect());
}

MemberButton::MemberButton(std::optional<QJsonObject> member, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)),
      m_badge(new MemberBadge(std::nullopt, 20, std::nullopt, true, true, this))
{
    setCursor(Qt::PointingHandCursor);
    // Clicks on the badge must fall through to the button; otherwise the child would take them and
    // m_onTap wouldn't run.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    setMember(std::move(member));
}

// The badge gets the member first, because sizeHint() takes the button's size from the badge's new
// one.
void MemberButton::setMember(std::optional<QJsonObject> member)
{
    m_member = std::move(member);
    m_badge->setMember(m_member);
    m_badge->setVisible(m_member.has_value());
    m_badge->move(0, 0);
    setToolTip(m_member ? QString() : I18n::t("Virar membro"));
    setFixedSize(sizeHint());
    update();
}

QSize MemberButton::sizeHint() const
{
    return m_member ? m_badge->sizeHint() : QSize(28, 28);
}

bool MemberButton::event(QEvent *e)
{
    // A language change re-applies the tooltip.
    if (e->type() == Ui::rebuildEvent())
        setMember(m_member);
    return QAbstractButton::event(e);
}

void MemberButton::paintEvent(QPaintEvent *)
{
    if (m_member)
        return; // the badge child draws itself
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_kept.paint(p, this, 0, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 36));
        p.drawEllipse(QRectF(0, 0, 28, 28));
        MemberGiftIcon::paintIn(p, QRectF(4, 4, 20, 20));
    });
}

MemberLine::MemberLine(const QString &nickname, std::optional<QJsonObject> member, bool joined, qint64 level,
                       QWidget *parent)
    : QWidget(parent), m_nickname(nickname), m_joined(joined), m_level(level)
{
    // Without a badge of the sender's own, the line's level stands in, lit.
    if (!member)
        member = QJsonObject{{QStringLiteral("level"), level}, {QStringLiteral("lit"), true}};
    m_badge = new MemberBadge(std::move(member), 16, std::nullopt, false, true, this);
    // The badge renews itself on the same signal, but its width also decides where the text
    // starts, so the line needs a new size and a repaint too.
    connect(&LiveClub::instance(), &LiveClub::changed, this, [this] {
        updateGeometry();
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString MemberLine::text() const { return m_nickname + QLatin1Char(' ') + rest(); }

// Heart 16, gap 4, badge, gap 6: a badge 60 wide puts the text at 86. The first two terms are the
// x of 20 used in resizeEvent().
qreal MemberLine::textLeft() const { return 16 + 4 + m_badge->sizeHint().width() + 6; }

namespace {

enum MarkProp { MarkShapeProp = QTextFormat::UserProperty + 11, MarkSizeProp, MarkColorProp };

// The enclosing marks of a nickname, drawn by SafeText's own shapes inside the line's document.
class MarkHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static int type() { return QTextFormat::UserObject + 140; }
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &f) override
    {
        // The size comes from the same property drawObject() reads, so the room reserved in the
        // line fits the shape drawn.
        return SafeText::placeholderSize(f.doubleProperty(MarkSizeProp));
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &f) override
    {
        SafeText::paintShape(*p, MarkShape(f.intProperty(MarkShapeProp)), f.property(MarkColorProp).value<QColor>(),
                             f.doubleProperty(MarkSizeProp), rect);
    }
};

// Nickname in a heavier weight through the safe spans, then the rest; plain text throughout.
std::unique_ptr<QTextDocument> lineDocument(const QString &nickname, const QString &rest, qreal width, qreal dpr)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    QFont base;
    // Converts pixels to points at 96 per inch: 13 * 72 / 96 = 9.75.
    base.setPointSizeF(kLineFontPx * 72.0 / 96.0);
    doc->setDefaultFont(base);
    // Shared by the documents and kept for the whole run. It can be shared because it has no
    // state: what a mark needs travels in its text format.
    static MarkHandler *handler = new MarkHandler;
    doc->documentLayout()->registerHandler(MarkHandler::type(), handler);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    // Zero or less leaves the width unset, so lines don't wrap and idealWidth() gives the natural
    // width that sizeHint() needs.
    if (width > 0)
        doc->setTextWidth(width);

    const QColor pink(0xFF8FC8);
    TextStyle style;
    style.font = base;
    style.font.setWeight(QFont::ExtraBold);
    style.color = pink;
    style.hasSize = true;
    QTextCharFormat bold;
    bold.setFont(style.font);
    bold.setForeground(pink);
    QTextCharFormat plain;
    plain.setFont(base);
    plain.setForeground(pink);
    QTextCursor c(doc.get());
    // One layout when the edit ends, not one per piece.
    c.beginEditBlock();
    for (const SafeSpan &span : SafeText::safeSpans(nickname, style)) {
        if (!span.shape) {
            c.insertText(span.text, bold);
            continue;
        }
        QTextCharFormat mark;
        mark.setObjectType(MarkHandler::type());
        mark.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        mark.setProperty(MarkShapeProp, int(*span.shape));
        mark.setProperty(MarkSizeProp, span.fontSize);
        mark.setProperty(MarkColorProp, span.color);
        // Qt's text layout treats this character as an inline object and finds the handler by the
        // format's object type.
        c.insertText(QString(QChar::ObjectReplacementCharacter), mark);
    }
    c.insertText(QStringLiteral(" ") + rest, plain);
    EmojiPictures::inlineInto(doc.get(), dpr);
    c.endEditBlock();
    return doc;
}

} // namespace

QString MemberLine::rest() const
{
    return m_joined ? I18n::t("virou membro!") : I18n::t("subiu para o nível {0} de membro!", {m_level});
}

QTextDocument &MemberLine::_document(qreal width, qreal dpr) const
{
    const QString r = rest();
    // The text changes with the language, which makes the kept documents stale. The nickname needs
    // no such check, as it is set once in the constructor.
    if (r != m_docsRest) {
        m_docs.clear();
        m_docsRest = r;
    }
    // Folds zero and negative widths into one key, so a line narrower than its badge reuses the
    // unbounded layout.
    width = width > 0 ? width : -1;
    for (const Doc &d : m_docs)
        if (d.width == width && d.dpr == dpr)
            return *d.doc;
    // The unbounded layout (the line's size), the width it is given and the paint's pixel ratio are all a line
    // asks for.
    if (m_docs.size() >= 3)
        m_docs.erase(m_docs.begin());
    m_docs.push_back({width, dpr, lineDocument(m_nickname, r, width, dpr)});
    return *m_docs.back().doc;
}

int MemberLine::heightForWidth(int width) const
{
    // The floor of 18 leaves one pixel above and below the heart and the badge, both 16 high and
    // placed at y = 1.
    return qMax(18, qCeil(_document(width - textLeft(), devicePixelRatioF()).size().height()));
}

QSize MemberLine::sizeHint() const
{
    // Rounded up so that the height is then asked at a width no smaller than the ideal one;
    // rounding down could wrap the last word.
    const int w = qCeil(textLeft() + _document(-1, devicePixelRatioF()).idealWidth());
    return {w, heightForWidth(w)};
}

void MemberLine::resizeEvent(QResizeEvent *)
{
    m_badge->move(20, 1);
}

void MemberLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Glyphs::paint(p, QStringLiteral("favorite"), 16, QRectF(0, 1, 16, 16), QColor(0xFF4FA3));
    // The emoji's pictures are drawn for the device painted on: the chat renders the line into its own picture.
    QTextDocument &doc = _document(width() - textLeft(), EmojiPictures::paintRatio(p));
    p.translate(textLeft(), 0);
    doc.drawContents(&p);
}

#include "MemberBadge.moc"

QHBoxLayout *personLine(QWidget *row, const QJsonObject &user, const QString &subtitle,
                        const std::optional<QString> &clubName, bool levelBadge)
{
    auto *h = new QHBoxLayout(row);
    h->setSpacing(10);
    h->addWidget(new LevelAvatar(user, 42, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = new SafeText(SafeText::name(user.value(u"nickname")), ZomlyTheme::body(14, 800), row);
    name->setMaxLines(1);
    name->setElide(true);
    top->addWidget(name);
    // A level of 0 or less gets no badge even when one is asked for.
    if (const qint64 level = Level::levelOf(user); levelBadge && level > 0)
        top->addWidget(new LevelBadge(level, 16, row));
    if (auto member = Member::memberOf(user))
        top->addWidget(new MemberBadge(member, 16, clubName, false, true, row));
    top->addStretch();
    texts->addLayout(top);
    auto *sub = new SafeText(subtitle, ZomlyTheme::body(12.5, 500, QColor(0xFFA8A0B4)), row);
    sub->setObjectName(QStringLiteral("personSubtitle"));
    sub->setMaxLines(1);
    sub->setElide(true);
    texts->addWidget(sub);
    // The stretch gives the texts the spare width, which pushes widgets the caller appends to the
    // right edge.
    h->addLayout(texts, 1);
    return h;
}
