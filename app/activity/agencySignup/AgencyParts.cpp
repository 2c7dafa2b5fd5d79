/*
 * Turns agency records into display text and draws the small widgets that the agency screens
 * share. Helpers at the top convert JSON values to text, and that text goes to a widget that lays
 * it out or paints it. AgencyCompany shows the whole path: its constructor takes the record
 * through title(), subtitle() and lines(), and lines() calls address() and partners(). The looks
 * follow from plain state, such as a status word, step flags, or whether a button holds an action.
 * The widgets share no state with each other.
 */
#include "activity/agencySignup/AgencyParts.h"

#include "activity/sitePayment/PaymentInput.h"
#include "component/SafeText.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kCheckOutline = 0xe92d; // check_circle_outline
constexpr Icon kWarning = 0xe002;      // warning
constexpr Icon kTick = 0xe5ca;         // check
const QColor kRed(0xFF, 0x2D, 0x3D);
// A value longer than this is cut on screen: a runaway text from the service must not stall the layout.
constexpr int kShownMax = 2000;

// The text form of a value: texts as they are, whole numbers without a decimal part; anything else empty.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return {};
        // The bound keeps the cast inside qint64, whose range ends near 9.2e18; a larger whole
        // number takes the 17-digit form below.
        if (d == std::floor(d) && std::fabs(d) < 1e18)
            return QString::number(qint64(d));
        // 17 significant digits are enough to tell any two doubles apart, so 0.5 prints as 0.5 but
        // 0.1 as 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, missing, array and object values end here.
    return {};
}

// Trimming here makes a field of only spaces count as empty wherever empty values are left out.
QString key(const QJsonObject &o, const char *k) { return Json::str(o, QString::fromLatin1(k)).trimmed(); }

// Drops empty parts before joining, so no separator is left hanging: "Rua A", "" and "Sala 2" with
// ", " give "Rua A, Sala 2".
QString joined(const QStringList &parts, const QString &sep)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept.append(p);
    return kept.join(sep);
}

// A text of exactly 2000 UTF-16 units stays whole; one of 2001 keeps its first 2000 and gets an
// ellipsis.
QString shown(const QString &t) { return t.size() > kShownMax ? t.left(kShownMax) + QChar(0x2026) : t; }

} // namespace

// Matches the raw status word exactly, upper case included. The label is translated on each call,
// so a caller that stores the result keeps the language of that moment.
AgencyStatusLook agencyStatus(const QJsonValue &status)
{
    const QString s = textOf(status);
    if (s == u"PENDING")
        return {I18n::t(QStringLiteral("Em análise")), ZomlyColors::yellow()};
    if (s == u"REJECTED")
        return {I18n::t(QStringLiteral("Recusada")), kRed};
    if (s == u"DRAFT")
        return {I18n::t(QStringLiteral("Cadastro incompleto")), ZomlyColors::muted()};
    // A missing status also lands here, since textOf() makes it empty text.
    return {I18n::t(QStringLiteral("Aprovada")), ZomlyColors::green()};
}

AgencyStatusChip::AgencyStatusChip(const QJsonValue &status, QWidget *parent)
    : UiView(parent), m_status(status), m_look(agencyStatus(status))
{
    setObjectName(QStringLiteral("agencyStatus"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Works the look out again from the kept raw status, which gives a freshly translated label. The
// width follows that label, so the layout is told as well as the painter.
void AgencyStatusChip::_rebuild()
{
    m_look = agencyStatus(m_status);
    updateGeometry();
    update();
}

QSize AgencyStatusChip::sizeHint() const
{
    // This must stay the font paintEvent() uses, or the label no longer fits its pill. The extra
    // 20 leaves 10 on each side.
    const QFontMetrics fm(ZomlyTheme::font(11.5, 700));
    return {fm.horizontalAdvance(m_look.label) + 20, 24};
}

void AgencyStatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in half a pixel puts the 1-pixel outline on whole pixels instead of across the
    // widget's edge. A height of 24 becomes 23, so the corner radius is 11.5 and the ends are half
    // circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = m_look.color;
    tint.setAlphaF(0.14);
    p.setPen(QPen(m_look.color, 1));
    p.setBrush(tint);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    Ui::paintText(p, r, m_look.label, ZomlyTheme::font(11.5, 700), m_look.color, Qt::AlignCenter);
}

namespace AgencyUi {

QString tr(const char *text) { return I18n::t(QString::fromUtf8(text)); }

// Text is not trimmed, so ids compare exactly as received. A value that is neither text nor
// accepted by Json::integer gives empty text, which idSegment() then refuses.
QString idText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const std::optional<qint64> n = Json::integer(v))
        return QString::number(*n);
    return {};
}

QString idSegment(const QString &id)
{
    // The lower length bound makes an empty id fail as well, so it throws instead of leaving a gap
    // in the path.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!plain.match(id).hasMatch())
        throw ApiException(Api::defaultMessage());
    return Api::seg(id);
}

QString idSegment(const QJsonValue &id) { return idSegment(idText(id)); }

QCoro::Task<void> refreshQuietly()
{
    // Starting and awaiting inside the try covers a failure at the start of the call as well as
    // one that arrives later. The caller can wait for the end but cannot learn whether the refresh
    // worked.
    try {
        auto r = Session::refresh();
        co_await std::move(r);
    } catch (...) {
    }
}

QString _cnpj(const QJsonValue &value)
{
    const QString d = PaymentInput::_digits(textOf(value));
    // The groups are 2, 3, 3, 4 and 2 digits long, so 12345678000195 becomes 12.345.678/0001-95. A
    // value sent as a number has no leading zeros and may therefore come out shorter and
    // unpunctuated.
    if (d.size() != 14)
        return d;
    return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' + d.mid(12, 2);
}

QVBoxLayout *column(QWidget *w, int spacing)
{
    // Installs the layout on w, which must not have one yet, because Qt does not replace an
    // existing layout.
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

// Passes the text through shown(), so the length cap holds for texts made here; a SafeText made
// directly does not get it.
SafeText *text(const QString &t, const TextStyle &style, QWidget *parent)
{
    auto *s = new SafeText(shown(t), style, parent);
    s->setWordWrap(true);
    return s;
}

// `ok` picks the icon and its colour, and `strong` carries that colour over to the text. A strong
// warning is yellow throughout, while a plain one has a yellow icon beside text in the normal
// colour.
Flag::Flag(bool ok, bool strong, const QString &t, QWidget *parent) : UiView(parent), m_ok(ok), m_strong(strong)
{
    setObjectName(QStringLiteral("agencyFlag"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Created without a parent; adding it to a row already installed on this widget makes the flag
    // its owner.
    m_icon = new IconView(icon(), 17, iconColor());
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = text(t, ZomlyTheme::body(13, 500, textColor()));
    row->addWidget(m_text, 1);
}

Icon Flag::icon() const { return m_ok ? kCheckOutline : kWarning; }
QColor Flag::iconColor() const { return m_ok ? ZomlyColors::green() : ZomlyColors::yellow(); }
QColor Flag::textColor() const { return m_strong ? iconColor() : ZomlyColors::text(); }

void Flag::_rebuild()
{
    m_icon->setIcon(icon(), iconColor());
    m_text->setStyle(ZomlyTheme::body(13, 500, textColor()));
}

Steps::Steps(int current, std::optional<QList<bool>> done, QWidget *parent)
    : UiView(parent), m_current(current), m_done(std::move(done))
{
    setObjectName(QStringLiteral("agencySteps"));
    setMinimumHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QStringList Steps::labels()
{
    return {I18n::t(QStringLiteral("Empresa")), I18n::t(QStringLiteral("Documentos")), I18n::t(QStringLiteral("Selfie")),
            I18n::t(QStringLiteral("Análise"))};
}

QList<Steps::Look> Steps::looks(int current, const std::optional<QList<bool>> &done)
{
    QList<bool> d;
    // When flags are given, `current` plays no part, and a list shorter than four counts the
    // absent steps as not done.
    for (int i = 0; i < 4; ++i)
        d.append(done ? done->value(i, false) : i < current);
    QList<Look> out;
    for (int i = 0; i < 4; ++i) {
        Look l;
        l.done = d[i];
        l.left = i == 0 ? Half::clear : (d[i] || d[i - 1]) ? Half::lit : Half::plain;
        l.right = i == 3 ? Half::clear : d[i] ? Half::lit : Half::plain;
        out.append(l);
    }
    return out;
}

void Steps::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<Look> all = looks();
    const QStringList names = labels();
    const double w = width() / 4.0;
    const double circle = 26, cy = 14;
    QColor lit = pal.orange;
    lit.setAlphaF(0.5);
    for (int i = 0; i < 4; ++i) {
        const Look &l = all[i];
        // At the hinted width of 320 a column is 80 wide: the first circle is centred at 40 and
        // its halves span 0 to 27 and 53 to 80.
        const double cx = w * i + w / 2;
        auto half = [&](Half h, double x1, double x2) {
            if (h == Half::clear)
                return;
            p.setPen(QPen(h == Half::lit ? lit : pal.border, 2));
            p.drawLine(QPointF(x1, cy), QPointF(x2, cy));
        };
        half(l.left, w * i, cx - circle / 2);
        half(l.right, cx + circle / 2, w * (i + 1));
        const QRectF c(cx - circle / 2, cy - circle / 2, circle, circle);
        if (l.done) {
            // Without this the circle would be outlined with the pen left over from the connecting
            // lines.
            p.setPen(Qt::NoPen);
            QLinearGradient g(c.topLeft(), c.bottomRight());
            g.setColorAt(0, QColor(0xFF, 0x2E, 0x93));
            g.setColorAt(0.5, kRed);
            g.setColorAt(1, QColor(0xFF, 0x7A, 0x1A));
            p.setBrush(g);
            p.drawEllipse(c);
            Ui::paintIcon(p, c, kTick, Qt::white, 16);
        } else {
            p.setPen(QPen(pal.border2, 1));
            p.setBrush(pal.surface2);
            p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
            Ui::paintText(p, c, QString::number(i + 1), ZomlyTheme::font(12, 700), pal.muted, Qt::AlignCenter);
        }
        // Starts at 14 + 13 + 4 = 31 and ends at 49, which fits in the height of 54.
        const QRectF label(w * i + 2, cy + circle / 2 + 4, w - 4, 18);
        const QFont font = ZomlyTheme::font(11.5, 700);
        Ui::paintText(p, label, QFontMetrics(font).elidedText(names[i], Qt::ElideRight, int(label.width())), font,
                      l.done ? pal.text : pal.muted, Qt::AlignHCenter | Qt::AlignVCenter);
    }
}

// An empty onTap is the disabled state: click() does nothing, the cursor is an arrow and the
// drawing fades.
TextAction::TextAction(const QString &label, Icon icon, QColor color, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_label(label), m_icon(icon), m_color(color), m_onTap(std::move(onTap))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TextAction::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TextAction::click()
{
    if (m_onTap) {
        auto tap = m_onTap; // the action may rebuild the page that holds this button
        // Must stay the last step, as no member may be used once the action has run.
        tap();
    }
}

QSize TextAction::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(13.5, 700));
    // 24 is the icon's 18-wide box plus a gap of 6, and 16 is a margin of 8 on both sides;
    // paintEvent() advances by the same amounts. A label 60 wide with an icon gives 100. An icon
    // value of 0 means no icon.
    return {fm.horizontalAdvance(m_label) + (m_icon ? 24 : 0) + 16, 34};
}

void TextAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = m_color;
    if (!m_onTap)
        c.setAlphaF(0.45);
    double x = 8;
    if (m_icon) {
        Ui::paintIcon(p, QRectF(x, 0, 18, height()), m_icon, c, 17);
        x += 24;
    }
    Ui::paintText(p, QRectF(x, 0, width() - x, height()), m_label, ZomlyTheme::font(13.5, 700), c);
    if (hasFocus())
        Ui::paintFocusRing(p, this, QRectF(rect()), 10);
}

void TextAction::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the button cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        click();
}

void TextAction::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
        click();
    else
        UiView::keyPressEvent(e);
}

} // namespace AgencyUi

QString AgencyCompany::address(const QJsonObject &d)
{
    const QString first = joined({key(d, "street"), key(d, "number"), key(d, "complement")}, QStringLiteral(", "));
    const QString cityState = joined({key(d, "city"), key(d, "state")}, QStringLiteral("/"));
    QString zip = key(d, "zipCode");
    // Only an 8-character code is shown, so "11010000" becomes "11010-000" and any other length is
    // left out.
    zip = zip.size() == 8 ? zip.left(5) + u'-' + zip.mid(5) : QString();
    // The finished text can read "Rua A, 10" on the first line and "Centro · Santos/SP ·
    // 11010-000" on the second. With no parts at all it is empty, and lines() then drops the row.
    const QString second = joined({key(d, "district"), cityState, zip}, QStringLiteral(" · "));
    return joined({first, second}, QStringLiteral("\n"));
}

// Gives one text line per partner, such as "Ana (Diretora)", or the name alone when there is no
// role.
QString AgencyCompany::partners(const QJsonObject &d)
{
    QStringList out;
    for (const QJsonObject &p : Json::maps(Json::list(d, u"partners"))) {
        const QString name = key(p, "name"), role = key(p, "role");
        const QString line = role.isEmpty() ? name : name + QStringLiteral(" (") + role + u')';
        if (!line.isEmpty())
            out.append(line);
    }
    return out.join(u'\n');
}

QList<AgencyCompany::Line> AgencyCompany::lines(const QJsonObject &d)
{
    // The order here is the order on screen. A new entry must give an empty value when it has
    // nothing to show, since that is what removes its row.
    const QList<Line> all = {
        {QStringLiteral("CNPJ"), AgencyUi::_cnpj(d.value(u"cnpj"))},
        {I18n::t(QStringLiteral("Situação")), key(d, "registrationStatus")},
        {I18n::t(QStringLiteral("Abertura")), Format::date(d.value(u"openedAt"))},
        {I18n::t(QStringLiteral("Natureza")), key(d, "legalNature")},
        {I18n::t(QStringLiteral("Atividade")), key(d, "mainActivity")},
        {I18n::t(QStringLiteral("Porte")), key(d, "companySize")},
        {I18n::t(QStringLiteral("Endereço")), address(d)},
        {I18n::t(QStringLiteral("Sócios")), partners(d)},
    };
    QList<Line> out;
    for (const Line &l : all)
        if (!l.value.isEmpty())
            out.append(l);
    return out;
}

QString AgencyCompany::title(const QJsonObject &d) { return key(d, "corporateName"); }

QString AgencyCompany::subtitle(const QJsonObject &d)
{
    const QString trade = key(d, "tradeName");
    // Both names are trimmed before the comparison, which is case-sensitive.
    return trade == title(d) ? QString() : trade;
}

// The row is returned without a parent, so the caller must place it in a layout or own it.
QWidget *AgencyCompany::line(const QString &label, const QString &value)
{
    if (value.isEmpty())
        return nullptr;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("companyLine"));
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    auto *l = new SafeText(label, ZomlyTheme::body(13, 600, ZomlyColors::dim()));
    l->setObjectName(QStringLiteral("lineLabel"));
    // One fixed width for the labels makes the values of stacked rows start at the same place.
    l->setFixedWidth(86);
    lay->addWidget(l, 0, Qt::AlignTop);
    auto *v = AgencyUi::text(value, ZomlyTheme::body(13, 500, ZomlyColors::text()));
    v->setObjectName(QStringLiteral("lineValue"));
    lay->addWidget(v, 1);
    return row;
}

AgencyCompany::AgencyCompany(const QJsonObject &data, QWidget *parent) : UiView(parent), m_data(data)
{
    setObjectName(QStringLiteral("agencyCompany"));
    QVBoxLayout *col = AgencyUi::column(this, 6);
    auto *name = AgencyUi::text(title(data), ZomlyTheme::body(16, 800, ZomlyColors::text()));
    name->setObjectName(QStringLiteral("corporateName"));
    col->addWidget(name);
    const QString sub = subtitle(data);
    if (!sub.isEmpty()) {
        auto *t = AgencyUi::text(sub, ZomlyTheme::body(13.5, 500, ZomlyColors::muted()));
        t->setObjectName(QStringLiteral("tradeName"));
        col->addWidget(t);
    }
    col->addSpacing(4);
    for (const Line &l : lines(data))
        if (QWidget *row = line(l.label, l.value))
            col->addWidget(row);
}

void AgencyCompany::_rebuild() {}

// Adding the child to the layout makes this box its parent.
AgencyUi::Tinted::Tinted(QWidget *child, QColor color, QWidget *parent) : UiView(parent), m_color(color)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->addWidget(child);
}

void AgencyUi::Tinted::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color, line = m_color;
    // The alphas replace any transparency the given colour already had.
    fill.setAlphaF(0.12);
    line.setAlphaF(0.45);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void AgencyUi::PictureView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void AgencyUi::PictureView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400x200 picture in a 100x100 view becomes 100x50 at y = 25 with contain. With cover it
    // becomes 200x100 at x = -50, and the widget's edges cut off the sides.
    const QSizeF s = QSizeF(m_image.size()).scaled(size(), m_fit);
    p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
}
