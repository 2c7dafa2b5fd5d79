/*
 * Offers a link to be shared in a modal sheet and carries out what the member picks there.
 * showShareSheet() opens a ShareBox and waits; an action circle closes the sheet with a short
 * string, which comes back as the choice and decides between the browser and the clipboard. The
 * people row works without closing the sheet: load() fetches the candidates, _people() builds one
 * cell for each, and a tap runs send(). The state of each send lives in ShareBox::m_sent, keyed by
 * person id, and cells are repainted from it through _cell().
 */
#include "component/ShareSheet.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "util/Api.h"
#include "util/Browser.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

constexpr Icon kShareChat = 0xe0ca;
constexpr Icon kShareIcon = 0xe80d;
constexpr Icon kShareLink = 0xe157;

// Ids may arrive as JSON strings or integers. Both become the same text, so 7 and "7" count as one
// person; any other kind gives an empty string, which callers treat as "no id".
QString shareIdText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const auto n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// One action: a tinted circle with its icon and the label under it; a tap closes the sheet with its value.
class ShareAction : public Tappable
{
public:
    ShareAction(const QString &name, Icon icon, QColor color, QString label, QString value)
        : m_icon(icon), m_color(color), m_label(std::move(label)), m_value(std::move(value))
    {
        setObjectName(name);
        setAccessibleName(m_label);
        setFixedSize(88, 84);
    }
    // An action has no busy state, so it can be tapped for as long as the sheet is open.
    bool enabledForTap() const override { return true; }

protected:
    // The value passed here is what showShareSheet() receives from Sheet::open(), so the strings
    // given to the constructor must match the ones compared there.
    void _tap() override { Navigator::close(this, m_value); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred across the widget: at 88 wide the circle starts at (88 - 52) / 2 = 18. It ends
        // at y = 54, which leaves the label its own band from 60 to 80.
        const QRectF circle((width() - 52) / 2.0, 2, 52, 52);
        QColor fill = m_color;
        fill.setAlphaF(0.16);
        QColor edge = m_color;
        edge.setAlphaF(0.40);
        p.setPen(QPen(edge, 1.2));
        p.setBrush(fill);
        p.drawEllipse(circle);
        Ui::paintIcon(p, circle, m_icon, m_color, 24);
        Ui::paintText(p, QRectF(0, 60, width(), 20), m_label, ZomlyTheme::font(12, 600), ZomlyPalette::of(this).text,
                      Qt::AlignCenter);
        // The ring radius of 26 is half the 52 circle, so it follows the circle and not the
        // widget's rectangle.
        if (hasFocus())
            Ui::paintFocusRing(p, this, circle, 26);
    }

private:
    Icon m_icon;
    QColor m_color;
    QString m_label, m_value;
};

// The dark circle over a person's avatar while sending (with a spinner) and once sent (with a check).
class ShareCellShade : public QWidget
{
public:
    ShareCellShade()
    {
        // The shade lies over the avatar, so without this it would take the clicks meant for the
        // cell beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new ToolSpinner(20, this);
    }
    // Idle hides the whole shade; sending shows circle and spinner; sent keeps the circle and lets
    // paintEvent() add the check.
    void set(ShareBox::Sent s)
    {
        m_state = s;
        setVisible(s != ShareBox::Sent::idle);
        m_spinner->setVisible(s == ShareBox::Sent::sending);
        // Placed on each change because the shade gets its size from the cell after construction.
        // At 54 x 54 the spinner lands at (17, 17).
        m_spinner->move((width() - 20) / 2, (height() - 20) / 2);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.54)));
        p.drawEllipse(QRectF(rect()));
        if (m_state == ShareBox::Sent::sent)
            Ui::paintIcon(p, QRectF(rect()), Icons::check, ZomlyPalette::of(this).green, 26);
    }

private:
    ShareBox::Sent m_state = ShareBox::Sent::idle;
    ToolSpinner *m_spinner;
};

// One person in the row: avatar, shade and a one-line name. The cell keeps no send state of its
// own: it asks the box through m_idle whether a tap counts, and shows whatever set() is given.
class SharePersonCell : public Tappable
{
public:
    SharePersonCell(const QJsonObject &person, std::function<bool()> idle, std::function<void()> onTap)
        : m_nick(Json::str(person, u"nickname")), m_idle(std::move(idle)), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("sharePerson"));
        setFixedSize(72, 100);
        auto *avatar = new Avatar({.nickname = m_nick, .pictureUrl = Json::str(person, u"pictureUrl"), .size = 54}, this);
        // The 54 avatar is centred in the 72 wide cell, (72 - 54) / 2 = 9. The shade uses the same
        // geometry and is created later, so it stacks on top and covers the avatar exactly.
        avatar->setGeometry(9, 6, 54, 54);
        m_shade = new ShareCellShade;
        m_shade->setParent(this);
        m_shade->setGeometry(9, 6, 54, 54);
        m_shade->hide();
        m_label = new SafeText(m_nick, ZomlyTheme::body(11.5, 600, ZomlyPalette::of(this).text), this);
        m_label->setAlignment(Qt::AlignHCenter);
        m_label->setMaxLines(1);
        m_label->setGeometry(0, 66, 72, 20);
        setAccessibleName(m_nick);
    }
    // The name gives way to the "sent" label only in the sent state; any other state restores it
    // from m_nick.
    void set(ShareBox::Sent s)
    {
        m_shade->set(s);
        m_label->setText(s == ShareBox::Sent::sent ? I18n::t(QStringLiteral("Enviado")) : m_nick);
    }
    QString label() const { return m_label->text(); }
    // Evaluated at tap time, so a cell stops responding as soon as the box marks its person as
    // sending.
    bool enabledForTap() const override { return m_idle(); }

protected:
    void _tap() override { m_onTap(); }

private:
    QString m_nick;
    std::function<bool()> m_idle;
    std::function<void()> m_onTap;
    ShareCellShade *m_shade;
    SafeText *m_label;
};

class ShareDivider : public QWidget
{
public:
    ShareDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ZomlyPalette::of(this).border); }
};

} // namespace

namespace ShareSheet {

QString message(const QString &text, const QString &url) { return text + u'\n' + url; }

QUrl whatsAppUrl(const QString &text, const QString &url)
{
    // Percent-encoding the whole message turns the line break into %0A and also escapes characters
    // such as & and #, so a link with its own query stays inside the text parameter. The result is
    // already encoded, hence fromEncoded().
    return QUrl::fromEncoded("https://wa.me/?text=" + QUrl::toPercentEncoding(message(text, url)), QUrl::StrictMode);
}

QList<QJsonObject> people(const QJsonValue &chats, const QJsonValue &bubbles)
{
    QList<QJsonObject> out;
    QSet<QString> ids;
    // The first record for an id wins. Chats are added before bubbles, so a person found in both
    // keeps the chat's record and its earlier place. An entry without a usable id is dropped,
    // because send() could not address it.
    auto add = [&](const QJsonObject &person) {
        const QString id = shareIdText(person.value(u"id"));
        if (id.isEmpty() || ids.contains(id))
            return;
        ids.insert(id);
        out << person;
    };
    // A reply that is not an object, such as the null left by a failed request, adds nobody.
    if (chats.isObject())
        for (const QJsonObject &row : Json::maps(Json::list(chats.toObject(), u"rows")))
            if (Json::isTrue(row, u"canSend"))
                add(Json::map(row, u"other"));
    if (bubbles.isObject())
        for (const QJsonObject &row : Json::maps(Json::list(bubbles.toObject(), u"rows")))
            add(row);
    // The cut comes after merging, so chat partners have first claim on the places: 25 from chats
    // and 10 new ones from bubbles keep only the first 5 bubbles.
    if (out.size() > kMaxPeople)
        out.resize(kMaxPeople);
    return out;
}

} // namespace ShareSheet

ShareBox::ShareBox(QString text, QString url, QWidget *parent)
    : UiView(parent), m_text(std::move(text)), m_url(std::move(url))
{
    setObjectName(QStringLiteral("shareSheet"));
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(12, 14, 12, 18);
    m_col->setSpacing(10);
    auto *title = new SafeText(I18n::t(QStringLiteral("Compartilhar")), ZomlyTheme::display(17, pal.text));
    title->setAlignment(Qt::AlignHCenter);
    m_col->addWidget(title);
    m_spinner = new QWidget;
    m_spinner->setFixedHeight(92);
    auto *spin = new QVBoxLayout(m_spinner);
    spin->addWidget(new ToolSpinner(22), 0, Qt::AlignCenter);
    m_col->addWidget(m_spinner);
    auto *actions = new QHBoxLayout;
    // Four equal stretches around three fixed-size actions spread them evenly over the width.
    actions->addStretch(1);
    actions->addWidget(new ShareAction(QStringLiteral("shareWhatsApp"), kShareChat, QColor(0x25, 0xD3, 0x66),
                                       QStringLiteral("WhatsApp"), QStringLiteral("whatsapp")));
    actions->addStretch(1);
    actions->addWidget(new ShareAction(QStringLiteral("shareMore"), kShareIcon, QColor(0xFF, 0x2E, 0x93),
                                       I18n::t(QStringLiteral("Mais opções")), QStringLiteral("more")));
    actions->addStretch(1);
    actions->addWidget(new ShareAction(QStringLiteral("shareCopy"), kShareLink, ZomlyPalette::primary,
                                       I18n::t(QStringLiteral("Copiar link")), QStringLiteral("copy")));
    actions->addStretch(1);
    m_col->addLayout(actions);
    // Started last, since _people() later hides m_spinner and inserts into m_col. The actions are
    // already usable while the people are loading.
    detach(load());
}

// Asks for a fixed width of 460 and leaves the height to the layout, which changes when the people
// row replaces the spinner.
QSize ShareBox::sizeHint() const { return {460, QWidget::sizeHint().height()}; }

// An id missing from m_sent means idle, so nothing has to be registered before a first send.
ShareBox::Sent ShareBox::state(const QString &personId) const { return m_sent.value(personId, Sent::idle); }

// Both tasks are created before the first co_await, so the requests overlap. Each await has its
// own try block, so an error in the first still lets the second be awaited.
QCoro::Task<void> ShareBox::load()
{
    QPointer<ShareBox> self(this);
    // Both asked at once; each failure only leaves its part out.
    auto chats = Api::get(QStringLiteral("/chat"));
    auto bubbles = Api::get(QStringLiteral("/chat/bubbles"));
    QJsonValue chatReply, bubbleReply;
    bool failed = false;
    try {
        chatReply = co_await std::move(chats);
    } catch (...) {
        failed = true;
    }
    try {
        bubbleReply = co_await std::move(bubbles);
    } catch (...) {
        failed = true;
    }
    // The sheet may have been closed during the requests, and members may be touched only after
    // this check.
    if (!self)
        co_return;
    // A request that failed leaves the list empty.
    self->m_people = failed ? QList<QJsonObject>() : ShareSheet::people(chatReply, bubbleReply);
    self->m_loading = false;
    self->_people();
}

// Swaps the spinner for the people row. With nobody to show, the row, its heading and the divider
// are left out altogether, but changed() is still emitted so listeners learn that loading has
// ended.
void ShareBox::_people()
{
    m_spinner->hide();
    if (m_people.isEmpty()) {
        emit changed();
        return;
    }
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_peopleBox = new QWidget;
    auto *col = new QVBoxLayout(m_peopleBox);
    col->setContentsMargins(4, 0, 4, 0);
    col->setSpacing(6);
    col->addWidget(new SafeText(I18n::t(QStringLiteral("Enviar no Zomly")), ZomlyTheme::body(12.5, 700, pal.muted)));
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const QJsonObject &person : m_people) {
        const QString id = shareIdText(person.value(u"id"));
        // The callbacks capture id and person by value, so they don't depend on the loop
        // variables. Capturing this works because the cells are descendants of the box and die
        // with it.
        auto *cell = new SharePersonCell(
            person, [this, id] { return state(id) == Sent::idle; }, [this, person] { detach(send(person)); });
        m_cells.insert(id, cell);
        row->addWidget(cell);
    }
    row->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sharePeople"));
    // Same as the fixed height of a cell, since the row scrolls sideways only.
    scroll->setFixedHeight(100);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);
    Ui::styleScroll(scroll);
    col->addWidget(scroll);
    col->addWidget(new ShareDivider);
    // Index 0 is the title and 1 the spinner, which is hidden but still in the layout, so 2 puts
    // the row just above the actions.
    m_col->insertWidget(2, m_peopleBox);
    emit changed();
}

void ShareBox::_cell(const QString &id)
{
    // m_cells stores plain QWidget pointers because the cell type is private to this source file;
    // only SharePersonCell objects are inserted, which makes the static_cast valid. An id without
    // a cell just emits changed().
    if (auto *cell = static_cast<SharePersonCell *>(m_cells.value(id)))
        cell->set(state(id));
    emit changed();
}

// Moves one person from idle to sending and then to sent, or back to idle on failure. The person
// is taken by value because the coroutine goes on after the caller has returned.
QCoro::Task<void> ShareBox::send(QJsonObject person)
{
    const QString id = shareIdText(person.value(u"id"));
    if (id.isEmpty() || state(id) != Sent::idle)
        co_return;
    // Checked before the state changes, so a refusal leaves the person idle and the cell tappable.
    if (!EmailVerify::check())
        co_return;
    QPointer<ShareBox> self(this);
    // Marked before the first co_await, so a second tap meets the sending state and the message
    // isn't posted twice.
    m_sent.insert(id, Sent::sending);
    _cell(id);
    const QString text = ShareSheet::message(m_text, m_url);
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would live in the temporary lambda, which is gone at the end of this
    // statement. The first post opens the conversation with the user, and its id addresses the
    // second, which carries the text.
    auto run = [](QString userId, QString text) -> QCoro::Task<void> {
        auto open = Api::post(QStringLiteral("/chat/with/") + Api::seg(userId));
        const QJsonValue reply = co_await std::move(open);
        const QJsonValue conversation =
            reply.isObject() ? Json::map(reply.toObject(), u"conversation").value(u"id") : QJsonValue();
        const QJsonObject body = Json::kv("text", text);
        auto post = Api::post(QStringLiteral("/chat/") + Api::seg(conversation) + QStringLiteral("/messages"), body);
        co_await std::move(post);
    }(id, text);
    auto guarded = Message::guard(this, std::move(run));
    const bool ok = co_await std::move(guarded);
    if (!self)
        co_return;
    if (ok)
        self->m_sent.insert(id, Sent::sent);
    else
        self->m_sent.remove(id);
    self->_cell(id);
}

// The strings are taken by value so that they outlive the wait for the sheet. The context is only
// a raw pointer, so it is followed through a QPointer and tested again before use. A choice that
// matches none of the three values does nothing.
QCoro::Task<void> showShareSheet(QWidget *context, QString copiedText, QString text, QString url)
{
    if (url.isEmpty() || !context)
        co_return;
    QPointer<QWidget> ctx(context);
    auto open = Sheet::open(context, new ShareBox(text, url), true, Sheet::kHeightFraction, ZomlyColors::bg2());
    const QVariant choice = co_await std::move(open);
    if (!ctx || !Ui::mounted(ctx))
        co_return;
    const QString c = choice.toString();
    if (c == QLatin1String("whatsapp")) {
        if (!Browser::open(ShareSheet::whatsAppUrl(text, url)) && ctx && Ui::mounted(ctx))
            Message::show(ctx, I18n::t(QStringLiteral("Não foi possível abrir o WhatsApp")), true);
    } else if (c == QLatin1String("copy") || c == QLatin1String("more")) {
        // No system share on this desktop: "more" copies the link as a failed share would.
        QApplication::clipboard()->setText(url);
        Message::show(ctx, copiedText);
    }
}
