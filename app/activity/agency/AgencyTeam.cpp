// The members and streamers sections of the agency page, their dialogs and calls.
#include "activity/agency/AgencyDetail.h"

#include "activity/admin/StaffParts.h"
#include "activity/agency/AgencyRows.h"
#include "activity/agencySignup/AgencyParts.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QColor kTeamRed = QColor::fromRgba(0xFFFF2D3D);
constexpr Icon kTeamAdd = 0xe145; // add

// One call of the page: the agency's id and an entry's id go into the path as encoded segments (a refused one
// fails the call before anything is sent); the body keeps its keys in order.
QCoro::Task<QJsonValue> agencyTeamCall(QByteArray method, QString id, QString tail, std::optional<QJsonValue> sub,
                                       QList<QPair<QString, QJsonValue>> body)
{
    // With id 12, tail /members and sub 7 the path is /agency/12/members/7; without sub it ends at
    // the tail. The parameters are taken by value because the coroutine outlives the statement
    // that starts it.
    QString path = QStringLiteral("/agency/") + Api::seg(id) + tail;
    // The test is whether an entry was named at all, not whether its id is usable: a missing id
    // still reaches Api::seg instead of silently addressing the whole list.
    if (sub)
        path += u'/' + Api::seg(*sub);
    auto call = Api::sendInOrder(std::move(method), path, std::move(body));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// A tick box with its label, ticked in red.
class AgencyTick : public QAbstractButton
{
public:
    // Being checkable, the button flips on a click and emits toggled, which addMember listens to;
    // it grows in width but keeps its height.
    AgencyTick(const QString &label, bool on)
    {
        setText(label);
        setCheckable(true);
        setChecked(on);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The 40 covers the 32 pixels before the label, where paintEvent puts the box, and 8 to
        // spare after it.
        return {fontMetrics().horizontalAdvance(text()) + 40, 36};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: at a height of 36 the box starts at 8 and ends at 28.
        const QRectF box(2, (height() - 20) / 2.0, 20, 20);
        p.setPen(QPen(isChecked() ? kTeamRed : pal.border2, 2));
        p.setBrush(isChecked() ? kTeamRed : Qt::transparent);
        // The outline is 2 wide and drawn half on each side of its path, so the path is pulled in
        // by 1 to keep the stroke inside the box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        if (isChecked())
            Ui::paintIcon(p, box, Icons::check, Qt::white, 16);
        Ui::paintText(p, QRectF(32, 0, width() - 32, height()), text(), ZomlyTheme::font(14, 600), pal.text);
    }
};

QString teamNameLine(const QJsonObject &person)
{
    return Json::str(person, u"nickname") + QStringLiteral("  @") + Json::str(person, u"username");
}

// Text for a row: wraps, and is cut with an ellipsis after two lines so a long nickname can't
// stretch the row. The object name is set only when one is given.
SafeText *teamText(const QString &text, const TextStyle &style, const QString &name = {})
{
    auto *t = new SafeText(text, style);
    t->setMaxLines(2);
    t->setElide(true);
    t->setWordWrap(true);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}


// The close button at a row's end: `act` runs on the page while the page is there.
IconButton *teamRowClose(const QPointer<AgencyDetail> &page, const QString &name, const QString &tip, const QColor &color,
                         std::function<QCoro::Task<void>(AgencyDetail *)> act)
{
    // The row may outlive a click only briefly and the page may go first, so the page is checked
    // when the click comes. `act` just starts a page method and returns its task; what it captured
    // is copied into that method's own parameters, so the task does not depend on this button,
    // which a redraw may delete while the call runs.
    auto *b = new IconButton(Icons::close, [page, act = std::move(act)] {
        if (page)
            detach(act(page.data()));
    }, 18, color);
    b->setObjectName(name);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

} // namespace

QWidget *AgencyDetail::row(const QString &list, const QString &id) const
{
    // A name other than "members" or "streamers" means the invites. The pointer stays null until
    // its section is first shown, hence the check; `id` is the row's key, so a repeated id needs
    // its #2 suffix.
    AgencyRowList *rows = list == u"members" ? m_members : list == u"streamers" ? m_streamers : m_invites;
    return rows ? rows->row(id) : nullptr;
}

int AgencyDetail::rowCount(const QString &list) const
{
    AgencyRowList *rows = list == u"members" ? m_members : list == u"streamers" ? m_streamers : m_invites;
    // A section that was never shown counts 0 rows, the same as an empty one.
    return rows ? rows->count() : 0;
}

// Needs a loaded record, since m_record is read without a check once the section is visible. The
// widgets are made the first time the viewer may see the team and then kept, even while hidden;
// later calls only update the title, the button and the rows.
void AgencyDetail::_renderTeam(const AgencyBlocks &b, bool force)
{
    m_team->setVisible(b.members);
    if (!b.members)
        return;
    QPointer<AgencyDetail> self(this);
    // m_members doubles as the mark that the section has been built.
    if (!m_members) {
        QVBoxLayout *col = AgencyUi::column(m_team, 10);
        m_add = new AgencyUi::TextAction(I18n::t(QStringLiteral("Adicionar")), kTeamAdd, ZomlyPalette::of(this).yellow, [self] {
            if (self)
                detach(self->addMember());
        });
        m_add->setObjectName(QStringLiteral("memberAdd"));
        m_teamTitle = new SectionTitle(I18n::t(QStringLiteral("Equipe")), m_add);
        col->addWidget(m_teamTitle);
        m_members = new AgencyRowList(10);
        m_members->setObjectName(QStringLiteral("members"));
        col->addWidget(m_members);
    } else if (force) {
        m_teamTitle->setTitle(I18n::t(QStringLiteral("Equipe")));
        // The rows are redrawn first from the entries they hold, picking up the current colours
        // and language. The sync below then redraws only those whose entry or mode changed.
        m_members->rebuildAll();
    }
    m_add->setVisible(b.addMember);
    // The rows store this function and run it again long after this call has returned. So it
    // captures only the guarded page pointer, asks for the current palette when it runs, and
    // learns the viewer's rights through mode rather than from b.
    const AgencyRow::Build build = [self](const QJsonObject &member, int mode) -> QWidget * {
        const ZomlyPalette &pal = ZomlyPalette::current();
        const bool isOwner = Json::str(member, u"role") == QLatin1String("OWNER");
        const QJsonObject user = Json::map(member, u"user");
        auto *inner = new QWidget;
        QVBoxLayout *col = AgencyUi::column(inner, 10);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(new Avatar({.nickname = Json::str(user, u"nickname"), .pictureUrl = Json::str(user, u"pictureUrl"),
                                    .size = 40, .ring = 0}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(teamText(Json::str(user, u"nickname"), ZomlyTheme::body(14.5, 800, pal.text), QStringLiteral("memberName")));
        // The owner's card carries the role in place of the @username, and gets neither the remove
        // button nor the flag chips, whatever the mode.
        texts->addWidget(teamText(isOwner ? I18n::t(QStringLiteral("Proprietária")) : u'@' + Json::str(user, u"username"),
                                  ZomlyTheme::body(12.5, 500, pal.muted), QStringLiteral("memberLine")));
        head->addLayout(texts, 1);
        // Mode 0 leaves the remove button out altogether, while the chips below stay visible but
        // disabled, so a viewer without the right can still read the flags.
        if (mode && !isOwner) {
            head->addWidget(teamRowClose(self, QStringLiteral("memberRemove"), {}, pal.muted,
                                         [member](AgencyDetail *p) { return p->removeMember(member); }),
                            0, Qt::AlignTop);
        }
        col->addLayout(head);
        if (!isOwner) {
            auto *chips = new WrapRow(8);
            chips->setObjectName(QStringLiteral("memberFlags"));
            QList<QWidget *> items;
            for (const auto &[flag, label] : AgencyDetail::flagLabels()) {
                const bool on = Json::isTrue(member, flag);
                auto *chip = new Chip(label, on);
                chip->setObjectName(QStringLiteral("flag:") + flag);
                chip->setDense(true);
                chip->setEnabled(mode != 0);
                // The click handler needs a string of its own: flag refers into the list from
                // flagLabels, which is gone after the loop.
                const QString key = flag;
                // The value sent is the opposite of the state this chip was built with, not of a
                // state read at click time. With a flag that is off, two quick clicks therefore
                // both send true instead of switching it on and off again. A reply that changes
                // the entry rebuilds the card with new chips and new handlers.
                QObject::connect(chip, &QAbstractButton::clicked, chip, [self, member, key, on] {
                    // The chip shows the new state once the reply has replaced the record.
                    if (self)
                        detach(self->setMember(member, key, !on));
                });
                items << chip;
            }
            chips->setItems(items);
            col->addWidget(chips);
        }
        auto *card = new Panel({.child = inner, .inset = {16, 14, 16, 14}});
        card->setObjectName(QStringLiteral("member"));
        return card;
    };
    // The right becomes part of the row's mode, so gaining or losing it redraws the cards even
    // when the members are the same.
    m_members->sync(Json::maps(Json::list(*m_record, u"members")), b.memberControls ? 1 : 0, build);
}

// Like _renderTeam it reads m_record unchecked once visible and builds its widgets once. Streamers
// and unanswered invites are two separate lists inside one card, so an id that occurs in both
// doesn't clash.
void AgencyDetail::_renderStreamers(const AgencyBlocks &b, bool force)
{
    m_streamersBox->setVisible(b.streamers);
    if (!b.streamers)
        return;
    QPointer<AgencyDetail> self(this);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (!m_streamers) {
        QVBoxLayout *col = AgencyUi::column(m_streamersBox, 10);
        m_invite = new AgencyUi::TextAction(I18n::t(QStringLiteral("Convidar")), AgencyIcons::personAdd, pal.yellow, [self] {
            if (self)
                detach(self->inviteStreamer());
        });
        m_invite->setObjectName(QStringLiteral("streamerInvite"));
        // Left empty here because the title holds a count and is set below on each visible render.
        m_streamersTitle = new SectionTitle(QString(), m_invite);
        m_streamersTitle->setObjectName(QStringLiteral("streamersTitle"));
        col->addWidget(m_streamersTitle);
        m_empty = teamText(QString(), ZomlyTheme::body(13.5, 500, pal.muted), QStringLiteral("streamersEmpty"));
        m_empty->setMaxLines(0);
        col->addWidget(m_empty);
        auto *lists = new QWidget;
        QVBoxLayout *ll = AgencyUi::column(lists, 6);
        m_streamers = new AgencyRowList(6);
        m_streamers->setObjectName(QStringLiteral("streamers"));
        m_invites = new AgencyRowList(6);
        m_invites->setObjectName(QStringLiteral("invites"));
        ll->addWidget(m_streamers);
        ll->addWidget(m_invites);
        m_listCard = new Panel({.child = lists, .inset = {14, 10, 14, 10}});
        m_listCard->setObjectName(QStringLiteral("streamersCard"));
        col->addWidget(m_listCard);
    } else if (force) {
        // This label belongs to the section and not to a row, so rebuildAll does not reach it and
        // its colour is renewed by hand.
        m_empty->setStyle(ZomlyTheme::body(13.5, 500, pal.muted));
        m_streamers->rebuildAll();
        m_invites->rebuildAll();
    }
    const QList<QJsonObject> streamers = Json::maps(Json::list(*m_record, u"streamers"));
    const QList<QJsonObject> invites = Json::maps(Json::list(*m_record, u"invites"));
    // Counts only those who are in: 3 streamers and 2 open invites give "Streamers (3)".
    m_streamersTitle->setTitle(I18n::t(QStringLiteral("Streamers ({0})"), {int(streamers.size())}));
    m_invite->setVisible(b.invite);
    // The card goes only when both lists are empty. With no streamers and one invite the title
    // says 0, yet the card stays and the empty text is hidden.
    const bool none = streamers.isEmpty() && invites.isEmpty();
    m_empty->setVisible(none);
    if (none)
        m_empty->setText(b.cancelInvite ? I18n::t(QStringLiteral("Nenhum streamer ainda. Toque em Convidar para chamar um streamer pelo @."))
                                        : I18n::t(QStringLiteral("Nenhum streamer associado ainda.")));
    m_listCard->setVisible(!none);

    // A streamer entry holds nickname and username itself, whereas invites and members keep them
    // under "user".
    const AgencyRow::Build streamerRow = [self](const QJsonObject &s, int mode) -> QWidget * {
        const ZomlyPalette &pal = ZomlyPalette::current();
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("streamer"));
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 4, 0, 4);
        lay->setSpacing(12);
        lay->addWidget(new Avatar({.nickname = Json::str(s, u"nickname"), .pictureUrl = Json::str(s, u"pictureUrl"), .size = 36, .ring = 0}));
        lay->addWidget(teamText(teamNameLine(s), ZomlyTheme::body(14, 700, pal.text), QStringLiteral("streamerName")), 1);
        if (mode) {
            // The entry is captured whole, because removeStreamer needs its nickname for the
            // question and its id for the path.
            lay->addWidget(teamRowClose(self, QStringLiteral("streamerRemove"), I18n::t(QStringLiteral("Tirar da agência")), pal.muted,
                                        [s](AgencyDetail *p) { return p->removeStreamer(s); }));
        }
        return row;
    };
    m_streamers->sync(streamers, b.removeStreamer ? 1 : 0, streamerRow);

    const AgencyRow::Build inviteRow = [self](const QJsonObject &invite, int mode) -> QWidget * {
        const ZomlyPalette &pal = ZomlyPalette::current();
        const QJsonObject user = Json::map(invite, u"user");
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("invite"));
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 4, 0, 4);
        lay->setSpacing(12);
        auto *avatar = new Avatar({.nickname = Json::str(user, u"nickname"), .pictureUrl = Json::str(user, u"pictureUrl"), .size = 36, .ring = 0});
        // Fades the picture to 55 percent, which with the muted name sets a pending invite apart
        // from a streamer in the same card. The avatar owns the effect, so it goes with the row.
        auto *faded = new QGraphicsOpacityEffect(avatar);
        faded->setOpacity(0.55);
        avatar->setGraphicsEffect(faded);
        lay->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(teamText(teamNameLine(user), ZomlyTheme::body(14, 600, pal.muted), QStringLiteral("inviteName")));
        texts->addWidget(teamText(I18n::t(QStringLiteral("Convite enviado · esperando resposta")), ZomlyTheme::body(12, 600, pal.yellow),
                                  QStringLiteral("inviteLine")));
        lay->addLayout(texts, 1);
        if (mode) {
            // Passes the invite and not its user, since the call addresses the invite's own id.
            lay->addWidget(teamRowClose(self, QStringLiteral("inviteCancel"), I18n::t(QStringLiteral("Cancelar convite")), pal.muted,
                                        [invite](AgencyDetail *p) { return p->cancelInvite(invite); }));
        }
        return row;
    };
    // The invites have a mode of their own: a viewer may be allowed to cancel invites and not to
    // remove streamers, or the other way round.
    m_invites->sync(invites, b.cancelInvite ? 1 : 0, inviteRow);
}

// The common path of the page's member, streamer and invite changes: ask if a title is given, take
// a ticket, send, hand the reply to accept, then show the notice. Parameters are by value because
// they are still needed after the question has suspended the coroutine.
QCoro::Task<void> AgencyDetail::_change(std::optional<QString> confirmTitle, QString confirmText, QString confirmLabel,
                                        QByteArray method, QString tail, std::optional<QJsonValue> sub,
                                        QList<QPair<QString, QJsonValue>> body, QString notice)
{
    QPointer<AgencyDetail> self(this);
    if (confirmTitle) {
        auto asking = Message::confirm(this, *confirmTitle, confirmText, confirmLabel, true);
        const bool yes = co_await std::move(asking);
        // The page may have been closed or destroyed while the question was open. The pointer is
        // tested before Ui::mounted and before anything touches this again.
        if (!yes || !self || !Ui::mounted(self))
            co_return;
    }
    // Taken after the question, right before sending, so tickets follow the order of the calls and
    // not of the clicks. If changes 4 and 5 are under way and 5 is shown first, the late reply to
    // 4 is dropped and can't bring back the older record.
    const int ticket = nextTicket();
    auto call = Message::guard(this, agencyTeamCall(std::move(method), m_id, std::move(tail), std::move(sub), std::move(body)));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // A page that is merely off screen still goes on to accept and keeps its record current; only
    // a destroyed one stops here.
    if (!self)
        co_return;
    accept(ticket, reply);
    // Depends on the reply having a value, not on accept taking it: a change that succeeded is
    // still announced when a newer record is already shown. A failed call gives no notice.
    if (reply && !notice.isEmpty() && Ui::mounted(self))
        Message::show(this, notice);
}

// Collects a login and the flags in a dialog, then sends them through _change. Cancelling, or the
// page going away meanwhile, sends nothing.
QCoro::Task<void> AgencyDetail::addMember()
{
    QPointer<AgencyDetail> self(this);
    auto *content = new QWidget;
    QVBoxLayout *col = AgencyUi::column(content, 8);
    // What the dialog collects outlives its content, which goes as it closes.
    auto login = std::make_shared<QString>();
    // One slot for each entry of flagLabels, in the same order. The ticks and the request index it
    // by that position, so a fourth label needs a fourth slot here.
    auto flags = std::make_shared<QList<bool>>(QList<bool>{false, false, false});
    auto *loginText = new TextController(QString(), content);
    // Copies the text out at each change, so it can be read after the dialog has destroyed the
    // controller. Untouched, the login stays empty.
    connect(loginText, &TextController::changed, loginText, [login](const QString &t) { *login = t; });
    auto *field = new Field({.controller = loginText, .label = I18n::t(QStringLiteral("E-mail, telefone ou @ da pessoa")),
                             .icon = AgencyIcons::personAdd});
    field->setObjectName(QStringLiteral("memberLogin"));
    col->addWidget(field);
    const QList<QPair<QString, QString>> labels = flagLabels();
    for (int i = 0; i < labels.size(); ++i) {
        auto *tick = new AgencyTick(labels.at(i).second, false);
        tick->setObjectName(QStringLiteral("tick:") + labels.at(i).first);
        // Captures the shared list by value, which keeps it alive for as long as the tick can
        // fire.
        connect(tick, &QAbstractButton::toggled, tick, [flags, i, tick](bool on) {
            (*flags)[i] = on;
            tick->update();
        });
        col->addWidget(tick);
    }
    auto asking = StaffDialog::ask(this, I18n::t(QStringLiteral("Adicionar à equipe")), content, I18n::t(QStringLiteral("Adicionar")),
                                   false, QStringLiteral("memberDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !Ui::mounted(self))
        co_return;
    // The login goes as typed: the service says what it matches.
    QList<QPair<QString, QJsonValue>> body{{QStringLiteral("login"), *login}};
    // Unticked flags are sent too, as false: ticking only the second gives the login, then false,
    // true, false under their keys.
    for (int i = 0; i < labels.size(); ++i)
        body << qMakePair(labels.at(i).first, QJsonValue(flags->at(i)));
    // No title, hence no second question, as the dialog was the confirmation; no sub either, since
    // the new member has no id yet.
    auto changing = _change(std::nullopt, {}, {}, "POST", QStringLiteral("/members"), std::nullopt, body, {});
    co_await std::move(changing);
}

// Sends only the flag that changed, so the member's other flags are not overwritten with values
// from an older record. It asks nothing first, and nothing of the page is used after the await, so
// no guard is needed here.
QCoro::Task<void> AgencyDetail::setMember(QJsonObject member, QString flag, bool value)
{
    QList<QPair<QString, QJsonValue>> body{{flag, value}};
    auto changing = _change(std::nullopt, {}, {}, "PUT", QStringLiteral("/members"), member.value(u"id"), body, {});
    co_await std::move(changing);
}

QCoro::Task<void> AgencyDetail::removeMember(QJsonObject member)
{
    // The name comes from the nested user, but the call below uses the id of the member entry
    // itself.
    const QJsonValue nickname = Json::map(member, u"user").value(u"nickname");
    // A nickname that is not a string is replaced by null before formatting, so a number or an
    // object never ends up in the question.
    const QString text = I18n::t(QStringLiteral("Remover {0} da agência?"), {Format::safeText(nickname.isString() ? nickname : QJsonValue())});
    // Passing a title makes _change ask before it sends. The body and the notice are empty: the
    // changed list is the only answer the user sees.
    auto changing = _change(I18n::t(QStringLiteral("Remover da equipe")), text, I18n::t(QStringLiteral("Remover")), "DELETE",
                            QStringLiteral("/members"), member.value(u"id"), {}, {});
    co_await std::move(changing);
}

// Works like addMember, with a login alone and a line above the field explaining that the streamer
// must accept first.
QCoro::Task<void> AgencyDetail::inviteStreamer()
{
    QPointer<AgencyDetail> self(this);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *content = new QWidget;
    QVBoxLayout *col = AgencyUi::column(content, 10);
    col->addWidget(staffLine(I18n::t(QStringLiteral("O streamer recebe o convite e só entra na agência se aceitar. A partir daí, a "
                                                    "parte da agência nos presentes dele vem para cá.")),
                             ZomlyTheme::body(13, 500, pal.muted)));
    // Shared between the handler and this coroutine, as the text field is gone by the time the
    // answer is read.
    auto login = std::make_shared<QString>();
    auto *loginText = new TextController(QString(), content);
    connect(loginText, &TextController::changed, loginText, [login](const QString &t) { *login = t; });
    auto *field = new Field({.controller = loginText, .label = I18n::t(QStringLiteral("@, e-mail ou telefone")),
                             .icon = AgencyIcons::personAdd});
    field->setObjectName(QStringLiteral("inviteLogin"));
    col->addWidget(field);
    auto asking = StaffDialog::ask(this, I18n::t(QStringLiteral("Convidar streamer")), content, I18n::t(QStringLiteral("Convidar")),
                                   false, QStringLiteral("inviteDialog"));
    const bool yes = co_await std::move(asking);
    // Unlike addMember, which sends the login as typed, this trims it: "  @ana " becomes "@ana",
    // and a login of blanks alone ends here without a call. Reading it before the page check is
    // fine, since the string belongs to this coroutine and not to the page.
    const QString trimmed = login->trimmed();
    if (!yes || trimmed.isEmpty() || !self || !Ui::mounted(self))
        co_return;
    QList<QPair<QString, QJsonValue>> body{{QStringLiteral("login"), trimmed}};
    // The only change in these sections that passes a notice, because the invited person does not
    // join at once.
    auto changing = _change(std::nullopt, {}, {}, "POST", QStringLiteral("/streamers"), std::nullopt, body,
                            I18n::t(QStringLiteral("Convite enviado! Avisamos quando o streamer responder.")));
    co_await std::move(changing);
}

// Asks first, then deletes the streamer's entry under the agency. The nickname is read from the
// entry itself, not from a nested user as in removeMember.
QCoro::Task<void> AgencyDetail::removeStreamer(QJsonObject streamer)
{
    const QJsonValue nickname = streamer.value(u"nickname");
    const QString text = I18n::t(QStringLiteral("Tirar {0} da agência? A parte da agência nos próximos presentes dele deixa de vir para cá."),
                                 {Format::safeText(nickname.isString() ? nickname : QJsonValue())});
    auto changing = _change(I18n::t(QStringLiteral("Tirar da agência")), text, I18n::t(QStringLiteral("Tirar")), "DELETE",
                            QStringLiteral("/streamers"), streamer.value(u"id"), {}, {});
    co_await std::move(changing);
}

// Asks with the invited user's nickname, then deletes by the invite's id under /invites, a
// different path from the /streamers one that created it.
QCoro::Task<void> AgencyDetail::cancelInvite(QJsonObject invite)
{
    const QJsonValue nickname = Json::map(invite, u"user").value(u"nickname");
    const QString text = I18n::t(QStringLiteral("Cancelar o convite para {0}?"), {Format::safeText(nickname.isString() ? nickname : QJsonValue())});
    auto changing = _change(I18n::t(QStringLiteral("Cancelar convite")), text, I18n::t(QStringLiteral("Cancelar convite")), "DELETE",
                            QStringLiteral("/invites"), invite.value(u"id"), {}, {});
    co_await std::move(changing);
}
