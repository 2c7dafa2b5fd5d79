/*
 * Shows the user's current agency and open invites from one JSON record, and lets the user accept,
 * decline or leave. load() fetches that record, while accept(), decline() and leave() go through
 * _change(), which confirms, sends and hands the reply to _done(). Both routes end in _apply(),
 * which replaces m_record and has _render() build the column anew. Requests take a number from
 * m_asked before they are sent, so a late reply cannot overwrite a newer one. The coroutines hold
 * a QPointer to the page, because it can be destroyed while they wait.
 */
#include "activity/agency/MyAgency.h"

#include "activity/agencySignup/AgencyParts.h"
#include "component/Ui/Cards.h"
#include "component/ToolParts.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The invite's id goes into the path as one encoded segment; a refused one fails the call, sending nothing.
QCoro::Task<QJsonValue> myAgencyInviteCall(QJsonValue id, QString answer)
{
    auto call = Api::post(QStringLiteral("/user/me/agency/invites/") + AgencyUi::idSegment(id) + u'/' + answer, QJsonObject());
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Cuts the text to its first 2000 characters, so one overlong name or line from the service cannot
// blow up the layout. Wrapping lets long names grow downwards instead of widening the row.
SafeText *agencyWrapped(const QString &t, const TextStyle &style)
{
    auto *s = new SafeText(t.size() > 2000 ? t.left(2000) : t, style);
    s->setWordWrap(true);
    return s;
}

} // namespace

MyAgency::MyAgency(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("MyAgency"));
    QPointer<MyAgency> self(this);
    // The page may call this after MyAgency is gone, hence the QPointer instead of this. In that
    // case it still has to return a task, so an already finished one is made on the spot.
    m_page = ToolPage::build(this, AgencyUi::tr("Minha agência"), 12, [self]() -> QCoro::Task<void> {
        if (self)
            return self->load();
        return []() -> QCoro::Task<void> { co_return; }();
    });
    m_column = m_page.layout;

    // With this as the context object, Qt drops the connection when the page is destroyed. An
    // unmounted page ignores the event and sends no request.
    connect(&Chat::instance(), &Chat::events, this, [this](const QJsonObject &event) {
        if (event.value(u"event") == QLatin1String("agency:changed") && Ui::mounted(this))
            detach(load());
    });
    // Draws the not-loaded state first, as m_record is still empty; the reply to load() draws the
    // column later. m_column must be set before this call.
    _render();
    detach(load());
}

// Gives "Recife/PE" for city "Recife" and state "PE". Without a city the result is empty, even if
// a state is present, and _agencyRow then leaves the line out.
QString MyAgency::cityLine(const QJsonObject &agency)
{
    if (!Json::has(agency, u"city"))
        return {};
    return Json::str(agency, u"city") + u'/' + Json::str(agency, u"state");
}

// A count of 1 gives "Convite" and 3 gives "Convites (3)". _render skips the heading for an empty
// list, so 0 does not reach this from there.
QString MyAgency::invitesHeading(int count)
{
    return count == 1 ? AgencyUi::tr("Convite") : I18n::t(QStringLiteral("Convites ({0})"), {count});
}

QString MyAgency::shareLine(const QJsonValue &percent)
{
    return I18n::t(QStringLiteral("Você fica com {0} de cada presente"), {Format::percent(percent)});
}

// The returned row has no parent yet: the caller must put it into a layout or delete it. It reads
// no page state, which is why it can be static and serve both invites and the current agency.
QWidget *MyAgency::_agencyRow(const QJsonObject &agency, const QString &line)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("agencyRow"));
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);
    const QString name = Json::str(agency, u"tradeName");
    lay->addWidget(new Avatar({.nickname = name, .pictureUrl = Json::str(agency, u"logoUrl"), .size = 48, .ring = 0, .gap = 0}),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *n = agencyWrapped(name, ZomlyTheme::body(15.5, 800, ZomlyColors::text()));
    n->setObjectName(QStringLiteral("agencyName"));
    texts->addWidget(n);
    const QString city = cityLine(agency);
    if (!city.isEmpty()) {
        auto *c = agencyWrapped(city, ZomlyTheme::body(13, 500, ZomlyColors::muted()));
        c->setObjectName(QStringLiteral("agencyCity"));
        texts->addWidget(c);
    }
    auto *l = agencyWrapped(line, ZomlyTheme::body(13, 500, ZomlyColors::muted()));
    l->setObjectName(QStringLiteral("agencyShare"));
    texts->addWidget(l);
    lay->addLayout(texts, 1);
    return row;
}

void MyAgency::_rebuild() { _render(); }

// Empties the column and builds it again from m_record, so it can be called at any time and as
// often as needed. Pointers to widgets in the column do not survive a call.
void MyAgency::_render()
{
    m_page.showLoaded(m_record.has_value());
    // takeAt() hands over the layout item but leaves its widget a child of the page, so both need
    // removing. deleteLater() spares a widget whose own handler may still be running, and hide()
    // keeps it from showing beside the new content until then.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!m_record)
        return;
    QPointer<MyAgency> self(this);
    const QList<QJsonObject> invites = Json::maps(Json::list(*m_record, u"invites"));
    if (!invites.isEmpty()) {
        auto *head = new SectionTitle(invitesHeading(int(invites.size())));
        head->setObjectName(QStringLiteral("invitesHeading"));
        m_column->addWidget(head);
        for (const QJsonObject &invite : invites) {
            auto *card = new QWidget;
            auto *cl = new QVBoxLayout(card);
            cl->setContentsMargins(0, 0, 0, 0);
            cl->setSpacing(12);
            cl->addWidget(_agencyRow(Json::map(invite, u"agency"), shareLine(invite.value(u"streamerPercent"))));
            auto *buttons = new QHBoxLayout;
            buttons->setSpacing(10);
            // The lambda copies the invite, so a tap acts on the invite drawn on this card even
            // after m_record has been replaced.
            auto *no = new GhostButton({.label = AgencyUi::tr("Recusar"), .onTap = [self, invite] {
                                            if (self)
                                                detach(self->decline(invite));
                                        }});
            no->setObjectName(QStringLiteral("decline"));
            auto *yes = new GradientButton({.label = AgencyUi::tr("Aceitar"), .onTap = [self, invite] {
                                                if (self)
                                                    detach(self->accept(invite));
                                            }});
            yes->setObjectName(QStringLiteral("accept"));
            buttons->addWidget(no, 1);
            buttons->addWidget(yes, 1);
            cl->addLayout(buttons);
            auto *panel = new Panel({.child = card});
            panel->setObjectName(QStringLiteral("invite"));
            m_column->addWidget(panel);
        }
    }
    auto *current = new SectionTitle(AgencyUi::tr("Agência atual"));
    current->setObjectName(QStringLiteral("currentHeading"));
    m_column->addWidget(current);
    const QJsonObject agency = Json::map(*m_record, u"agency");
    // Tests the raw value, so a missing agency and a JSON null both count as having none. The
    // longer text, which says where invites will appear, is used only when there are no invites
    // above it.
    if (!m_record->value(u"agency").isObject()) {
        auto *none = agencyWrapped(invites.isEmpty() ? AgencyUi::tr("Você não faz parte de uma agência. Quando uma agência convidar você, o convite aparece aqui.")
                                               : AgencyUi::tr("Você ainda não faz parte de uma agência."),
                             ZomlyTheme::body(14, 400, ZomlyColors::muted()));
        none->setObjectName(QStringLiteral("noAgency"));
        m_column->addWidget(none);
        return;
    }
    auto *card = new QWidget;
    auto *cl = new QVBoxLayout(card);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(12);
    cl->addWidget(_agencyRow(agency, shareLine(agency.value(u"streamerPercent"))));
    auto *leaveButton = new GhostButton({.label = AgencyUi::tr("Sair da agência"), .onTap = [self] {
                                             if (self)
                                                 detach(self->leave());
                                         },
                                         .icon = AgencyIcons::leave});
    leaveButton->setObjectName(QStringLiteral("leave"));
    cl->addWidget(leaveButton);
    auto *panel = new Panel({.child = card});
    panel->setObjectName(QStringLiteral("currentAgency"));
    m_column->addWidget(panel);
}

// Takes a reply only if it is an object, the page is mounted and the ticket is not below m_shown.
// Example: load() holds ticket 1 and an accept holds 2; if reply 2 arrives first, m_shown becomes
// 2 and reply 1 is dropped, as 1 < 2.
bool MyAgency::_apply(int ticket, const std::optional<QJsonValue> &reply)
{
    if (!reply || !reply->isObject() || !Ui::mounted(this))
        return false;
    if (ticket < m_shown)
        return false;
    // m_shown moves only when a reply is really shown. If request 3 fails, the reply to request 2
    // can therefore still be drawn.
    m_shown = ticket;
    m_record = reply->toObject();
    _render();
    return true;
}

QCoro::Task<void> MyAgency::load()
{
    QPointer<MyAgency> self(this);
    // The number is taken before the request goes out, so tickets follow the order of asking and
    // not the order of arrival.
    const int ticket = ++m_asked;
    auto call = Message::guard(this, Api::get(QStringLiteral("/user/me/agency")));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    _apply(ticket, reply);
}

// Without a reply nothing changes and the old record stays on screen. With one, the quiet refresh
// runs even if _apply() dropped the reply as outdated, since the change itself was answered.
QCoro::Task<void> MyAgency::_done(int ticket, std::optional<QJsonValue> reply)
{
    QPointer<MyAgency> self(this);
    if (!reply || !self || !Ui::mounted(self))
        co_return;
    _apply(ticket, reply);
    auto refreshing = AgencyUi::refreshQuietly();
    co_await std::move(refreshing);
}

// Asks first; on yes sends the change and takes its reply as _done does. True when a reply came.
QCoro::Task<bool> MyAgency::_change(QString title, QString text, QString label, bool danger,
                                    std::function<QCoro::Task<QJsonValue>()> call)
{
    QPointer<MyAgency> self(this);
    auto asking = Message::confirm(this, title, text, label, danger);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !Ui::mounted(self))
        co_return false;
    // The ticket is drawn after the confirmation, not before. A load() started while the question
    // was open thus has a lower number and cannot overwrite the result of this change.
    const int ticket = ++m_asked;
    // The request is created only here, which is why callers pass a function and not a task: a
    // QCoro task starts running as soon as it is made, so a ready one would be sent before the
    // user agreed.
    auto guarded = Message::guard(this, call());
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self)
        co_return false;
    auto done = _done(ticket, reply);
    co_await std::move(done);
    // A reply that _apply() turned down also gives true, so callers must look at m_record for the
    // actual outcome.
    co_return reply.has_value();
}

namespace {
// A tradeName that is not a string is replaced by a null value before formatting, so numbers or
// objects do not end up in the question.
QString myAgencyInviteName(const QJsonObject &invite)
{
    const QJsonValue tradeName = Json::map(invite, u"agency").value(u"tradeName");
    return Format::safeText(tradeName.isString() ? tradeName : QJsonValue());
}
} // namespace

// The invite is taken by value, because the coroutine's frame must own it across the waits. Name
// and share are worked out up front, since m_record may change before the closing message.
QCoro::Task<void> MyAgency::accept(QJsonObject invite)
{
    QPointer<MyAgency> self(this);
    const QString name = myAgencyInviteName(invite);
    const QString share = Format::percent(invite.value(u"streamerPercent"));
    const bool hasAgency = m_record && m_record->value(u"agency").isObject();
    // Someone who already has an agency is told which one they leave by accepting; others are told
    // that the agency will follow their earnings. The choice rests on the record as it is before
    // the question is asked.
    const QString text = hasAgency
        ? I18n::t(QStringLiteral("Aceitar o convite de {0}? Você sai de {1} e fica com {2} de cada presente."),
                  {name, Format::safeText(Json::str(Json::map(*m_record, u"agency"), u"tradeName")), share})
        : I18n::t(QStringLiteral("Aceitar o convite de {0}? Você fica com {1} de cada presente e a agência acompanha seus ganhos."),
                  {name, share});
    const QJsonValue id = invite.value(u"id");
    std::function<QCoro::Task<QJsonValue>()> call = [id] { return myAgencyInviteCall(id, QStringLiteral("accept")); };
    auto changing = _change(AgencyUi::tr("Aceitar convite"), text, AgencyUi::tr("Aceitar"), false, call);
    const bool answered = co_await std::move(changing);
    // The welcome appears only if a reply came, the page is still there and the record now holds
    // an agency. An answered request alone is not enough.
    if (answered && self && Ui::mounted(self) && m_record && m_record->value(u"agency").isObject())
        Message::show(this, I18n::t(QStringLiteral("Pronto! Agora você faz parte de {0}."), {name}));
}

// Shows no message of its own on success: the column redrawn from the reply is the feedback. Only
// the id is captured for the request, as the question has already used the rest of the invite.
QCoro::Task<void> MyAgency::decline(QJsonObject invite)
{
    const QString text = I18n::t(QStringLiteral("Recusar o convite de {0}?"), {myAgencyInviteName(invite)});
    const QJsonValue id = invite.value(u"id");
    std::function<QCoro::Task<QJsonValue>()> call = [id] { return myAgencyInviteCall(id, QStringLiteral("decline")); };
    auto changing = _change(AgencyUi::tr("Recusar convite"), text, AgencyUi::tr("Recusar"), true, call);
    co_await std::move(changing);
}

// The reply to the DELETE is treated like that of load() and becomes the new record. Before a
// first load the name in the question is empty.
QCoro::Task<void> MyAgency::leave()
{
    const QString name = m_record ? Format::safeText(Json::str(Json::map(*m_record, u"agency"), u"tradeName")) : QString();
    const QString text =
        I18n::t(QStringLiteral("Sair de {0}? A parte da agência nos seus próximos presentes deixa de ir para ela."), {name});
    std::function<QCoro::Task<QJsonValue>()> call = [] { return Api::del(QStringLiteral("/user/me/agency"), QJsonObject()); };
    auto changing = _change(AgencyUi::tr("Sair da agência"), text, AgencyUi::tr("Sair"), true, call);
    co_await std::move(changing);
}
