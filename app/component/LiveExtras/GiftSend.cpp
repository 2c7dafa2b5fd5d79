/*
 * Asks the member to confirm a gift, posts it to the service and keeps the record of the one-tap
 * combo. Confirming first settles whether to ask, from a process-wide cache or a request, then
 * awaits a dialog whose result map decides the send and may switch the question off. Sending is a
 * separate step that asks nothing itself: it writes the body by hand, copies the new level into
 * the session on success and turns failures into a message. The coroutines hold the caller's
 * widget through a QPointer and test it before they use it after a wait, since the screen can
 * close meanwhile.
 */
#include "component/LiveExtras/GiftSend.h"

#include "Navigator.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The confirmation cache of the whole process: the ask flag and the member it was learnt for.
struct AskCache
{
    // Empty means nothing learnt yet, which must stay apart from false: false lets a gift go out
    // without a question.
    std::optional<bool> ask;
    QString key;
};

// Built at first use and handed out by reference, so callers replace the whole record by
// assignment and flag and key cannot get out of step.
AskCache &askCache()
{
    static AskCache cache;
    return cache;
}

// The current member's id as text, empty without a member. It is read afresh at each call, so a
// change of member makes the cached key stop matching.
QString memberKey()
{
    const auto &user = Session::instance().user;
    if (!user)
        return {};
    return LiveParts::textOf(user->value(u"id")).value_or(QString());
}

// One JSON value as compact text.
QByteArray jsonText(const QJsonValue &v)
{
    // QJsonDocument takes only an object or an array as its root, so the value travels in a
    // one-element array whose brackets are then cut off: 7 becomes [7] and then 7 again, and a
    // string keeps its quotes and escapes.
    QJsonArray wrap;
    wrap.append(v);
    const QByteArray text = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

const QColor kGold(0xFFFFC24A);

// The tick of the confirmation: a box with a check and its label; a click toggles it.
class TickBox : public QWidget
{
public:
    TickBox(QString label, std::function<void()> onToggle, QWidget *parent)
        : QWidget(parent), m_label(std::move(label)), m_onToggle(std::move(onToggle))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_label);
        setFixedHeight(30);
    }
    void setOn(bool on)
    {
        m_on = on;
        update();
    }
    QSize sizeHint() const override
    {
        // The label is painted from x = 28, which leaves 2 pixels spare. The font must stay the
        // one used in paintEvent, or the measured width no longer fits the label.
        return {30 + QFontMetrics(ZomlyTheme::font(13.5, 600)).horizontalAdvance(m_label), 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(1, 6, 18, 18);
        if (m_on) {
            p.setPen(Qt::NoPen);
            p.setBrush(ZomlyPalette::brandGradient.over(box));
            p.drawRoundedRect(box, 5, 5);
            Ui::paintIcon(p, box, Icons::check, Qt::white, 15);
        } else {
            p.setPen(QPen(pal.border2, 1.5));
            p.setBrush(Qt::NoBrush);
            // The pen is 1.5 wide and centred on its path, so an inset of half that keeps the
            // outline inside the square which the filled state covers.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
        Ui::paintText(p, QRectF(28, 0, width() - 28, height()), m_label, ZomlyTheme::font(13.5, 600), pal.text);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Qt delivers the release to the widget that took the press, so the position is tested: a
        // press dragged off the box does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onToggle)
            m_onToggle();
    }

private:
    QString m_label;
    std::function<void()> m_onToggle;
    // Only mirrors GiftConfirmBox::m_ticked and has to start with the same value. A click does not
    // flip it here; the callback does so through setOn.
    bool m_on = true;
};

} // namespace

GiftComboValue &GiftCombo::current()
{
    static GiftComboValue value;
    return value;
}

GiftCombo GiftCombo::start(const QJsonObject &gift, const QString &liveId, const QString &to)
{
    // The braces follow the field order gift, to, liveId, count, while the parameters have liveId
    // before to. Both are strings, so a swap would compile unnoticed.
    GiftCombo combo{gift, to, liveId, 1};
    current().set(combo);
    return combo;
}

GiftCombo GiftCombo::next() const
{
    // Works on a copy and leaves current() alone; the tap counts only once the caller passes the
    // result to set().
    GiftCombo more = *this;
    more.count = count + 1;
    return more;
}

void GiftComboValue::set(std::optional<GiftCombo> combo)
{
    if (!combo && !m_value)
        return;
    m_value = std::move(combo);
    emit changed();
}

QString GiftConfirm::question(const QJsonObject &gift, const std::optional<QString> &toName)
{
    // Any engaged toName, even an empty one, selects the sentence with a recipient; only nullopt
    // leaves it out.
    const QString name = GiftCatalog::nameOf(gift);
    if (toName)
        return I18n::t(QStringLiteral("Enviar {0} para {1}?"), {name, *toName});
    return I18n::t(QStringLiteral("Enviar {0}?"), {name});
}

QString GiftConfirm::price(const QJsonObject &gift)
{
    const qint64 coins = Json::integer(gift, u"coins", 0);
    if (coins == 1)
        return I18n::t(QStringLiteral("1 moeda"));
    return I18n::t(QStringLiteral("{0} moedas"), {Format::coins(coins)});
}

std::optional<bool> GiftConfirm::cachedAsk()
{
    // A key that does not match counts as nothing cached, so after a change of account the setting
    // is looked up again instead of applying another member's choice.
    const AskCache &c = askCache();
    if (c.ask && c.key == memberKey())
        return c.ask;
    return std::nullopt;
}

void GiftConfirm::forget() { askCache() = AskCache(); }

QCoro::Task<bool> GiftConfirm::_shouldAsk()
{
    // Taken before the wait: if the member changes while the request runs, the answer is still
    // filed under the one it was asked for.
    const QString key = memberKey();
    if (const auto known = cachedAsk()) {
        const bool answer = *known;
        co_return answer;
    }
    bool ask = true;
    try {
        auto call = Api::get(QStringLiteral("/wallet/gifts/mine"));
        const QJsonValue reply = co_await std::move(call);
        const QJsonValue confirm = reply.toObject().value(u"confirm");
        // Only a real JSON false switches the question off; true, null, a string or a missing
        // field all keep it on.
        ask = !(confirm.isBool() && !confirm.toBool());
    } catch (...) {
        // The fallback is cached below like a real answer, so later sends ask without repeating
        // the look-up.
        ask = true;
    }
    askCache() = AskCache{ask, key};
    co_return ask;
}

QCoro::Task<bool> GiftConfirm::confirm(QWidget *context, QJsonObject gift)
{
    return confirm(context, std::move(gift), std::nullopt);
}

QCoro::Task<bool> GiftConfirm::confirm(QWidget *context, QJsonObject gift, std::optional<QString> toName)
{
    QPointer<QWidget> ctx(context);
    auto asking = _shouldAsk();
    const bool ask = co_await std::move(asking);
    if (!ask)
        co_return true;
    if (!ctx || !Ui::mounted(ctx))
        co_return false;
    auto *box = new GiftConfirmBox(gift, toName);
    auto shown = Dialog::open(ctx, box);
    const QVariant answer = co_await std::move(shown);
    // An answer that is no map becomes an empty one, whose missing keys read as false, so no gift
    // goes out.
    const QVariantMap choice = answer.toMap();
    const bool send = choice.value(QStringLiteral("send")).toBool();
    // The tick counts only together with the send button. It is set at first, so without this
    // condition a cancelled dialog could switch the question off.
    if (send && choice.value(QStringLiteral("never")).toBool()) {
        // Set before the request leaves, so the next gift already skips the dialog without waiting
        // for the service.
        askCache() = AskCache{false, memberKey()};
        QJsonObject body;
        body.insert(QStringLiteral("confirm"), false);
        // Not awaited: the gift goes out now, and a failure only means the service asks again next run.
        detach(Api::put(QStringLiteral("/wallet/gifts/confirm"), body));
    }
    co_return send;
}

GiftConfirmBox::GiftConfirmBox(const QJsonObject &gift, const std::optional<QString> &toName, QWidget *parent)
    : UiView(parent)
{
    setObjectName(QStringLiteral("giftConfirm"));
    const ZomlyPalette &pal = ZomlyPalette::of(parent);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 14);
    col->setSpacing(14);
    auto *title = new SafeText(I18n::t(QStringLiteral("Enviar presente?")), ZomlyTheme::display(18), this);
    col->addWidget(title);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new GiftImage(gift, 48, this), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *q = new SafeText(GiftConfirm::question(gift, toName), ZomlyTheme::body(15, 700), this);
    q->setObjectName(QStringLiteral("question"));
    q->setWordWrap(true);
    lines->addWidget(q);
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(4);
    priceRow->addWidget(new IconView(Icons::coins, 15, kGold, this));
    auto *p = new SafeText(GiftConfirm::price(gift), ZomlyTheme::body(13, 700, kGold), this);
    p->setObjectName(QStringLiteral("price"));
    priceRow->addWidget(p);
    priceRow->addStretch();
    lines->addLayout(priceRow);
    row->addLayout(lines, 1);
    col->addLayout(row);

    // The click goes through setTicked, so the value the send button reports and the check on
    // screen change together.
    auto *tick = new TickBox(I18n::t(QStringLiteral("Não perguntar novamente")), [this] { setTicked(!m_ticked); }, this);
    tick->setObjectName(QStringLiteral("neverAsk"));
    m_tick = tick;
    col->addWidget(tick);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = DialogFrame::textButton(I18n::t(QStringLiteral("Cancelar")), pal.muted);
    m_send = DialogFrame::textButton(I18n::t(QStringLiteral("Enviar")), pal.yellow);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_send->setObjectName(QStringLiteral("ok"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        Navigator::close(this, QVariantMap{{QStringLiteral("send"), false}});
    });
    connect(m_send, &QPushButton::clicked, this, [this] {
        Navigator::close(this, QVariantMap{{QStringLiteral("send"), true}, {QStringLiteral("never"), m_ticked}});
    });
    actions->addWidget(m_cancel);
    actions->addWidget(m_send);
    col->addLayout(actions);
}

void GiftConfirmBox::setTicked(bool on)
{
    m_ticked = on;
    // The member is a plain QWidget because TickBox is local to this source; the cast holds since
    // the constructor stores nothing else in it.
    static_cast<TickBox *>(m_tick)->setOn(on);
    update();
}

QSize GiftConfirmBox::sizeHint() const { return {380, QWidget::sizeHint().height()}; }

void GiftConfirmBox::paintEvent(QPaintEvent *) {}

bool LiveExtras::isShortage(const ApiException &e)
{
    // Compares the whole text in the current language; any other wording is shown by sendGift as
    // an ordinary refusal, without onRecharge.
    return e.message == I18n::t(QStringLiteral("Moedas insuficientes"));
}

QByteArray LiveExtras::giftBody(const QJsonObject &gift, const QString &toId, const QString &liveId)
{
    // QJsonObject sorts its keys; the body is written by hand to keep the documented order.
    const QJsonValue id = gift.value(u"id");
    // Gift id 7, recipient 12 and live 34 give
    // {"GiftId":7,"StreamerId":"12","LiveId":"34","quantity":1}. The gift id keeps its own JSON
    // type, the other two are written as strings, and a missing gift id is written as null.
    return "{\"GiftId\":" + jsonText(id.isUndefined() ? QJsonValue() : id) + ",\"StreamerId\":" + jsonText(toId) +
           ",\"LiveId\":" + jsonText(liveId) + ",\"quantity\":1}";
}

void LiveExtras::afterGift(const QJsonValue &reply)
{
    const auto map = Json::map(reply);
    if (!map)
        return;
    const auto level = Json::integer(map->value(u"level"));
    // Bound by reference, as the insert must reach the session's own record and not a copy.
    auto &user = Session::instance().user;
    if (level && user)
        user->insert(QStringLiteral("level"), QJsonValue(*level));
}

QCoro::Task<bool> LiveExtras::sendGift(QWidget *context, QJsonObject gift, QString liveId,
                                       std::function<void()> onRecharge, QString toId)
{
    QPointer<QWidget> ctx(context);
    const QByteArray body = giftBody(gift, toId, liveId);
    // The handlers only note the failure; when the code after them runs, exactly one of the two is
    // set.
    std::optional<ApiException> refused;
    std::exception_ptr other;
    try {
        auto call = Api::_send("POST", QStringLiteral("/wallet/gift"), body, QJsonObject(),
                               QStringLiteral("application/json"));
        const QJsonValue reply = co_await std::move(call);
        // A closed screen skips the level update but not the result: the service has taken the
        // gift, so the answer stays true.
        if (ctx && Ui::mounted(ctx))
            afterGift(reply);
        co_return true;
    } catch (const ApiException &e) {
        refused = e;
    } catch (...) {
        other = std::current_exception();
    }
    // With the screen gone there is nowhere to show the failure, and onRecharge is not run either.
    if (!ctx || !Ui::mounted(ctx))
        co_return false;
    if (refused) {
        if (isShortage(*refused)) {
            Message::show(ctx, I18n::t(QStringLiteral("Moedas insuficientes. Recarregue para enviar.")), true);
            if (onRecharge)
                onRecharge();
        } else {
            Message::show(ctx, refused->message, true);
        }
    } else {
        Message::error(ctx, other);
    }
    co_return false;
}
