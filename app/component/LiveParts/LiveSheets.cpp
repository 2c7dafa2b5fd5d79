#include "component/LiveParts/LiveSheets.h"

#include "Navigator.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A row that closes its popup with a value when tapped.
class TapRow : public QWidget
{
public:
    TapRow(QVariant value, QWidget *parent) : QWidget(parent), m_value(std::move(value))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            Navigator::close(this, m_value);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::of(this).surface2);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QVariant m_value;
};

QWidget *scrolled(QWidget *inner, int maxHeight)
{
    auto *area = new QScrollArea;
    Ui::styleScroll(area);
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"));
    area->setMaximumHeight(maxHeight);
    area->setMinimumHeight(std::min(maxHeight, inner->sizeHint().height()));
    return area;
}

QJsonObject giftBody(const QJsonObject &gift, const QString &toId, const QString &liveId)
{
    QJsonObject body;
    body.insert(QStringLiteral("GiftId"), gift.value(u"id"));
    body.insert(QStringLiteral("StreamerId"), toId);
    body.insert(QStringLiteral("LiveId"), liveId);
    body.insert(QStringLiteral("quantity"), 1);
    return body;
}

bool insufficient(const ApiException &e) { return e.message.contains(QStringLiteral("Moedas insuficientes")); }

} // namespace

PeopleSheet::PeopleSheet(const QString &title, const QList<Row> &rows, const QString &empty, QWidget *parent)
    : UiView(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 16, 12, 16);
    auto *t = new SafeText(title, ZomlyTheme::body(17, 800), this);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    auto *inner = new QWidget;
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 8, 0, 0);
    list->setSpacing(2);
    for (int i = 0; i < rows.size(); ++i) {
        auto *row = new TapRow(i, inner);
        row->setFixedHeight(56);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 12, 4);
        const QJsonObject &u = rows[i].user;
        h->addWidget(new Avatar({Json::str(u, u"nickname"), Json::str(u, u"pictureUrl"), 40, true, 0, 0}, row));
        auto *name = new SafeText(Format::safeText(u.value(u"nickname")), ZomlyTheme::body(14, 700), row);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(name, 1);
        if (!rows[i].trailing.isEmpty()) {
            auto *tr = new SafeText(rows[i].trailing, ZomlyTheme::body(13, 700, QColor(0xFFFFC24B)), row);
            tr->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->addWidget(tr);
        }
        for (QWidget *c : row->findChildren<QWidget *>())
            c->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_rowWidgets << row;
        list->addWidget(row);
    }
    if (rows.isEmpty()) {
        auto *e = new SafeText(empty, ZomlyTheme::body(14, 500, ZomlyPalette::dark().muted), inner);
        e->setAlignment(Qt::AlignCenter);
        list->addWidget(e);
    }
    list->addStretch();
    col->addWidget(scrolled(inner, 420));
}

namespace {

QCoro::Task<void> pickPerson(QWidget *context, QString title, QList<PeopleSheet::Row> rows, QString empty,
                             UserAction onUser, std::optional<LiveModeration> moderation)
{
    QPointer<QWidget> ctx(context);
    const QVariant v = co_await Sheet::open(context, new PeopleSheet(title, rows, empty));
    if (!ctx || v.typeId() != QMetaType::Int)
        co_return;
    const int i = v.toInt();
    if (i < 0 || i >= rows.size())
        co_return;
    const QJsonObject user = rows[i].user;
    if (!moderation) {
        if (onUser)
            onUser(user);
        co_return;
    }
    QList<MenuRow> menu;
    menu << MenuRow{LiveIcons::person, I18n::t(QStringLiteral("Ver perfil")), QStringLiteral("profile")};
    menu << MiniProfile::rowsFor(user, moderation, false, false, false);
    auto c = co_await MenuSheet::open(ctx, Format::safeText(user.value(u"nickname")), menu);
    if (!c || !ctx)
        co_return;
    if (*c == u"profile" && onUser)
        onUser(user);
    else if (*c == u"mute" && moderation->mute)
        moderation->mute(user, !(moderation->isMuted && moderation->isMuted(user)));
    else if (*c == u"kick" && moderation->kick)
        moderation->kick(user);
    else if (*c == u"block" && moderation->report)
        moderation->report(user);
    else if (*c == u"mod" && moderation->setMod)
        moderation->setMod(user, !(moderation->isMod && moderation->isMod(user)));
}

} // namespace

QCoro::Task<void> ViewersSheet::open(QWidget *context, QString liveId, UserAction onUser,
                                     std::optional<LiveModeration> moderation)
{
    QPointer<QWidget> ctx(context);
    auto reply = co_await Message::guard(ctx, Api::get(QStringLiteral("/live/%1/viewers").arg(Api::seg(liveId))));
    if (!reply || !ctx)
        co_return;
    const QJsonObject r = reply->toObject();
    QList<PeopleSheet::Row> rows;
    for (const QJsonObject &u : Json::maps(Json::list(r, u"rows")))
        rows << PeopleSheet::Row{u, {}};
    const qint64 total = Json::integer(r, u"viewers", rows.size());
    co_await pickPerson(ctx, I18n::t(QStringLiteral("Assistindo agora ({0})"), QVariantList() << Format::compact(total)), rows,
                        I18n::t(QStringLiteral("Ninguém por aqui ainda.")), std::move(onUser), std::move(moderation));
}

QCoro::Task<void> GiftersSheet::open(QWidget *context, QString liveId, UserAction onUser)
{
    QPointer<QWidget> ctx(context);
    auto reply = co_await Message::guard(ctx, Api::get(QStringLiteral("/live/%1/gifters").arg(Api::seg(liveId))));
    if (!reply || !ctx)
        co_return;
    QList<PeopleSheet::Row> rows;
    for (const QJsonObject &g : Json::maps(Json::list(reply->toObject(), u"rows")))
        rows << PeopleSheet::Row{Json::map(g, u"user"), Format::coins(g.value(u"coins"))};
    co_await pickPerson(ctx, I18n::t(QStringLiteral("Top presenteadores")), rows,
                        I18n::t(QStringLiteral("Ninguém mandou presente ainda.")), std::move(onUser), std::nullopt);
}

QCoro::Task<void> MembersSheet::open(QWidget *context, QString liveId, std::function<void()> recharge,
                                     QJsonObject user, std::function<void(const QJsonObject &)> onChanged)
{
    Q_UNUSED(liveId);
    QPointer<QWidget> ctx(context);
    const QString streamerId = LiveParts::textOf(user.value(u"id")).value_or(QString());
    if (streamerId.isEmpty())
        co_return;
    QList<MenuRow> rows;
    rows << MenuRow{LiveIcons::star, I18n::t(QStringLiteral("Virar membro")), QStringLiteral("join")};
    auto c = co_await MenuSheet::open(
        context, I18n::t(QStringLiteral("Clube de {0}"), QVariantList() << Format::safeText(user.value(u"nickname"))), rows,
        I18n::t(QStringLiteral("Membros ganham selo no chat e entram com destaque.")));
    if (!c || !ctx)
        co_return;
    try {
        const QJsonValue reply = co_await Api::post(QStringLiteral("/member/%1").arg(Api::seg(streamerId)));
        if (!ctx)
            co_return;
        const auto member = Json::map(reply.toObject().value(u"member"));
        if (member && onChanged)
            onChanged(*member);
    } catch (const ApiException &e) {
        if (!ctx)
            co_return;
        Message::show(ctx, e.message, true);
        if (insufficient(e) && recharge)
            recharge();
    } catch (...) {
        if (ctx)
            Message::error(ctx, std::current_exception());
    }
}

QCoro::Task<bool> GiftSheet::send(QWidget *context, QJsonObject gift, QString toId, QString liveId,
                                  std::function<void()> recharge)
{
    QPointer<QWidget> ctx(context);
    try {
        const QJsonValue reply = co_await Api::post(QStringLiteral("/wallet/gift"), giftBody(gift, toId, liveId));
        const auto level = Json::integer(reply.toObject().value(u"level"));
        if (level && Session::instance().user)
            Session::instance().user->insert(QStringLiteral("level"), double(*level));
        co_return true;
    } catch (const ApiException &e) {
        if (ctx) {
            if (insufficient(e)) {
                Message::show(ctx, I18n::t(QStringLiteral("Moedas insuficientes. Recarregue para enviar.")), true);
                if (recharge)
                    recharge();
            } else {
                Message::show(ctx, e.message, true);
            }
        }
    } catch (...) {
        if (ctx)
            Message::error(ctx, std::current_exception());
    }
    co_return false;
}

namespace {

class GiftPicker : public UiView
{
public:
    GiftPicker(const QList<QJsonObject> &gifts, const QList<QJsonObject> &recipients, const QString &toId,
               const std::optional<QString> &preselect)
        : m_toId(toId)
    {
        setObjectName(QStringLiteral("giftSheet"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 16, 12, 16);
        auto *t = new SafeText(I18n::t(QStringLiteral("Presentes")), ZomlyTheme::body(17, 800), this);
        t->setAlignment(Qt::AlignCenter);
        col->addWidget(t);
        if (recipients.size() >= 2) {
            auto *row = new QHBoxLayout;
            for (const QJsonObject &u : recipients) {
                const QString id = LiveParts::textOf(u.value(u"id")).value_or(QString());
                auto *b = new QPushButton(Format::safeText(u.value(u"nickname")), this);
                b->setCheckable(true);
                b->setAutoExclusive(true);
                b->setChecked(id == m_toId);
                connect(b, &QPushButton::clicked, this, [this, id] { m_toId = id; });
                row->addWidget(b);
            }
            row->addStretch();
            col->addLayout(row);
        }
        auto *inner = new QWidget;
        auto *grid = new QGridLayout(inner);
        grid->setSpacing(6);
        for (int i = 0; i < gifts.size(); ++i) {
            const QJsonObject &g = gifts[i];
            auto *cell = new QWidget(inner);
            cell->setFixedSize(84, 96);
            cell->setCursor(Qt::PointingHandCursor);
            auto *c = new QVBoxLayout(cell);
            c->setContentsMargins(2, 4, 2, 4);
            c->setSpacing(2);
            auto *img = new GiftImage(g, 44, cell);
            c->addWidget(img, 0, Qt::AlignHCenter);
            auto *n = new SafeText(Format::safeText(g.value(u"name")), ZomlyTheme::body(11, 700), cell);
            n->setAlignment(Qt::AlignCenter);
            c->addWidget(n);
            auto *p = new SafeText(Format::coins(g.value(u"coins")), ZomlyTheme::body(10, 700, QColor(0xFFFFC24B)), cell);
            p->setAlignment(Qt::AlignCenter);
            c->addWidget(p);
            for (QWidget *w : cell->findChildren<QWidget *>())
                w->setAttribute(Qt::WA_TransparentForMouseEvents);
            cell->installEventFilter(this);
            cell->setProperty("giftIndex", i);
            if (preselect && LiveParts::textOf(g.value(u"id")) == preselect)
                cell->setStyleSheet(QStringLiteral("background:rgba(255,45,120,60);border-radius:12px;"));
            grid->addWidget(cell, i / 4, i % 4);
        }
        col->addWidget(scrolled(inner, 360));
    }
    QString toId() const { return m_toId; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && o->property("giftIndex").isValid())
            Navigator::close(this, o->property("giftIndex").toInt());
        return false;
    }

private:
    QString m_toId;
};

} // namespace

QCoro::Task<void> GiftSheet::open(QWidget *context, std::optional<QString> giftId, QString liveId,
                                  std::function<void()> recharge, QList<QJsonObject> recipients, QString toId)
{
    QPointer<QWidget> ctx(context);
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    auto gifts = co_await Message::guard(ctx, GiftCatalog::load());
    if (!gifts || !ctx)
        co_return;
    auto *picker = new GiftPicker(*gifts, recipients, toId, giftId);
    QPointer<GiftPicker> keep(picker);
    const QVariant v = co_await Sheet::open(ctx, picker);
    if (!ctx || v.typeId() != QMetaType::Int)
        co_return;
    const int i = v.toInt();
    if (i < 0 || i >= gifts->size())
        co_return;
    const QString to = keep ? keep->toId() : toId;
    co_await send(ctx, (*gifts)[i], recipients.size() >= 2 ? to : toId, liveId, recharge);
}

QuickGiftButton::QuickGiftButton(const QString &streamerId, const QString &liveId, std::function<void()> recharge,
                                 QWidget *parent)
    : UiView(parent), m_streamerId(streamerId), m_liveId(liveId), m_recharge(std::move(recharge))
{
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setToolTip(I18n::t(QStringLiteral("Presente rápido")));
    setAttribute(Qt::WA_TranslucentBackground);
}

void QuickGiftButton::tap()
{
    if (m_busy || m_streamerId.isEmpty())
        return;
    [](QPointer<QuickGiftButton> self) -> QCoro::Task<void> {
        try {
            co_await self->_send();
        } catch (...) {
        }
    }(this);
}

QCoro::Task<void> QuickGiftButton::_send()
{
    QPointer<QuickGiftButton> self(this);
    m_busy = true;
    update();
    if (!m_gift) {
        auto gifts = co_await Message::guard(this, GiftCatalog::load());
        if (!self)
            co_return;
        if (gifts && !gifts->isEmpty())
            m_gift = gifts->first();
    }
    if (m_gift) {
        const QJsonObject gift = *m_gift;
        co_await GiftSheet::send(this, gift, m_streamerId, m_liveId, m_recharge);
    }
    if (!self)
        co_return;
    m_busy = false;
    update();
}

void QuickGiftButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(0x66FFC24B), 1.5));
    p.setBrush(QColor(0x59000000));
    p.drawEllipse(r);
    if (m_gift)
        Ui::paintIcon(p, r, LiveIcons::gift, QColor(0xFFFFC24B), 20);
    else
        Ui::paintIcon(p, r, LiveIcons::bolt, QColor(0xFFFFC24B), 20);
}

void QuickGiftButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}
