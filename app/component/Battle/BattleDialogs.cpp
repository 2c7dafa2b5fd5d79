/*
 * Puts a battle's invitation, lobby, menu and format choice on the screen and returns what the
 * user picked. Each show function is a coroutine: it works out the texts from the record, builds
 * the widgets, opens them and waits. Sheet rows close the sheet with a text key, and the code
 * after the wait turns that key into a result or, in the lobby, into a call to the service through
 * battleCall. The invitation closes with true or false instead, and is tracked in file-wide
 * variables so that closeBattleAsk can withdraw it from outside.
 */
#include "component/Battle/BattleDialogs.h"
#include "component/SafeText.h"

#include "Navigator.h"
#include "component/Battle/Battle.h"
#include "component/Battle/BattleWidgets.h"
#include "component/Guests/Guests.h"
#include "component/Popups.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace BattleWidgets;

namespace {

// The invitation dialog open now and the battle it shows; a later dialog takes them over.
QPointer<QWidget> g_ask;
// The battle's id as text. Unlike the pointer above it isn't cleared when the dialog is deleted,
// so it means something only while g_ask is set.
QString g_askBattle;
Battle::AskTimer g_askTimer;

QString text(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

QString nicknameOf(const QJsonObject &streamer) { return SafeText::name(streamer.value(u"nickname")); }

QJsonObject streamerOf(const QJsonObject &member) { return Battle::_map(member.value(u"streamer")); }

// Minutes of a battle's scoring time, rounded half away from zero, as text (an absurd length stays a
// number and never overflows an integer).
QString minutesOf(const QJsonObject &battle)
{
    // Without a length, 300 seconds give "5". 90 seconds are 1.5 minutes and read "2"; 20 seconds
    // read "0".
    const double seconds = Json::number(battle.value(u"seconds")).value_or(300);
    const double minutes = std::round(seconds / 60.0) + 0.0; // + 0.0: no "-0"
    return QString::number(minutes, 'f', 0);
}

// The invitation's content; it closes itself with a refusal when its time runs out.
class AskBox : public UiView
{
public:
    // Everything the dialog shows, worked out beforehand by showBattleInvite, so that AskBox knows
    // nothing of the battle's rules. An empty format or teams leaves that line out.
    struct Content
    {
        QString title;
        Icon icon;
        QList<QJsonObject> pictures;
        double pictureSize;
        QString text;
        QString format;
        QString teams;
    };

    explicit AskBox(const Content &c)
    {
        setObjectName(QStringLiteral("battleAsk"));
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 14);
        col->setSpacing(12);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(iconLabel(c.icon, ZomlyPalette::primary, 22));
        auto *title = new SafeText(c.title, ZomlyTheme::display(18, pal.text));
        title->setObjectName(QStringLiteral("askTitle"));
        head->addWidget(title, 1);
        col->addLayout(head);
        auto *pics = new QHBoxLayout;
        pics->setSpacing(8);
        pics->addStretch(1);
        for (const QJsonObject &s : c.pictures) {
            auto *a = new Avatar({.nickname = Json::str(s, u"nickname"), .pictureUrl = Json::str(s, u"pictureUrl"),
                                  .size = c.pictureSize});
            a->setObjectName(QStringLiteral("askPicture"));
            pics->addWidget(a);
        }
        pics->addStretch(1);
        col->addLayout(pics);
        auto *body = new SafeText(c.text, ZomlyTheme::body(15, 500, pal.text));
        body->setObjectName(QStringLiteral("askText"));
        body->setAlignment(Qt::AlignHCenter);
        body->setWordWrap(true);
        col->addWidget(body);
        if (!c.format.isEmpty()) {
            auto *format = new SafeText(c.format, ZomlyTheme::body(14, 800, pal.yellow));
            format->setObjectName(QStringLiteral("askFormat"));
            format->setAlignment(Qt::AlignHCenter);
            col->addWidget(format);
        }
        if (!c.teams.isEmpty()) {
            auto *teams = new SafeText(c.teams, ZomlyTheme::body(12.5, 400, pal.muted));
            teams->setObjectName(QStringLiteral("askTeams"));
            teams->setAlignment(Qt::AlignHCenter);
            teams->setWordWrap(true);
            col->addWidget(teams);
        }
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton *refuse = DialogFrame::textButton(I18n::t("Recusar"), pal.muted);
        refuse->setObjectName(QStringLiteral("refuse"));
        QPushButton *accept = DialogFrame::textButton(I18n::t("Aceitar"), pal.yellow);
        accept->setObjectName(QStringLiteral("accept"));
        // The value passed to close is what the wait in showBattleInvite receives: false here,
        // true from the other button.
        connect(refuse, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        connect(accept, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
        row->addWidget(refuse);
        row->addWidget(accept);
        col->addLayout(row);
    }
    // The width is fixed so that long texts wrap instead of widening the dialog; only the height
    // follows the content.
    QSize sizeHint() const override { return {380, QWidget::sizeHint().height()}; }
};

// Starts the invitation's time-out: the installed clock, else a timer of the dialog's own.
void startTimeout(QWidget *box, std::function<void()> expire)
{
    if (g_askTimer) {
        g_askTimer(box, Battle::askTimeoutMs, std::move(expire));
        return;
    }
    // The box is both the parent and the context of the connection, so deleting the dialog also
    // ends the timer and expire can't run after it.
    auto *timer = new QTimer(box);
    timer->setObjectName(QStringLiteral("battleAskTimer"));
    timer->setSingleShot(true);
    timer->setInterval(Battle::askTimeoutMs);
    QObject::connect(timer, &QTimer::timeout, box, std::move(expire));
    timer->start();
}

// A sheet row: icon, bold label and an optional subtitle; a tap closes the sheet with its key.
QPushButton *choiceRow(const QString &key, Icon icon, const QString &label, const QString &subtitle, const QColor &color)
{
    auto *b = new TapButton;
    b->setObjectName(key);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(14);
    row->addWidget(iconLabel(icon, color, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new SafeText(label, ZomlyTheme::body(15, 700, color));
    // The labels lie on top of the button and would otherwise receive the tap themselves; this
    // lets it through to the button.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    if (!subtitle.isEmpty()) {
        auto *sub = new SafeText(subtitle, ZomlyTheme::body(12.5, 400, ZomlyColors::muted()));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    // The key becomes the sheet's result, so it must be one that the function which opened the
    // sheet tests for.
    QObject::connect(b, &QPushButton::clicked, b, [b, key] { Navigator::close(b, key); });
    return b;
}

// Returns the box to open and hands its layout back through col. The caller adds the rows to col
// and then passes the box to Sheet::open.
QWidget *sheetColumn(QVBoxLayout *&col, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 18);
    col->setSpacing(2);
    return box;
}

// A widget inside the sheet's side margins.
QWidget *inset(QWidget *w, int top = 6, int bottom = 6)
{
    auto *box = new QWidget;
    auto *lay = new QVBoxLayout(box);
    // The side margins of 20 match those of choiceRow, so titles and dividers line up with the
    // rows.
    lay->setContentsMargins(20, top, 20, bottom);
    lay->addWidget(w);
    return box;
}

// The sheet's title, and an optional line under it.
void sheetHead(QVBoxLayout *col, const QString &title, const QString &line = QString())
{
    auto *t = new SafeText(title, ZomlyTheme::display(18, ZomlyColors::text()));
    t->setObjectName(QStringLiteral("title"));
    t->setWordWrap(true);
    // The gap of 8 belongs under the last line of the head: a title on its own gets it, a title
    // with a line below keeps just 2.
    col->addWidget(inset(t, 0, line.isEmpty() ? 8 : 2));
    if (!line.isEmpty()) {
        auto *sub = new SafeText(line, ZomlyTheme::body(13, 400, ZomlyColors::muted()));
        sub->setWordWrap(true);
        col->addWidget(inset(sub, 0, 8));
    }
}

// Any status that isn't listed, an empty one included, reads as having left.
QString statusText(const QString &status)
{
    if (status == u"ACCEPTED")
        return I18n::t("Aceitou");
    if (status == u"INVITED")
        return I18n::t("Esperando resposta...");
    if (status == u"DECLINED")
        return I18n::t("Recusou");
    if (status == u"EXPIRED")
        return I18n::t("Não respondeu");
    return I18n::t("Saiu");
}

} // namespace

// Takes effect from the next invitation on; an empty function brings back the dialog's own QTimer.
void Battle::setAskTimer(AskTimer timer) { g_askTimer = std::move(timer); }

// The parameters are taken by value, so that they live in the coroutine and don't depend on the
// caller's variables across the wait. Nothing is caught here: a failure reaches whoever awaits the
// task, which is why showBattleLobby wraps it in Message::guard.
QCoro::Task<QJsonValue> Battle::battleCall(QString battleId, QString action, QJsonObject body)
{
    // Only the id is passed through Api::seg. The action goes into the path as it is, so it should
    // be a fixed word from the code.
    const QString path = QStringLiteral("/live/battle/") + Api::seg(battleId) + QLatin1Char('/') + action;
    auto call = Api::post(path, body);
    QJsonValue reply = co_await std::move(call);
    co_return reply;
}

QWidget *Battle::openBattleAsk() { return g_ask.data(); }

void Battle::closeBattleAsk(const QJsonValue &battleId)
{
    // The id must match, so news about another battle leaves the open dialog alone. The one
    // waiting in showBattleInvite gets false, the same as for a refusal.
    if (g_ask && g_askBattle == text(battleId))
        Navigator::close(g_ask, false);
}

// Serves two cases. Without from it is an invitation to a new battle or a live together; with
// from, that streamer asks lives already connected to start one. True means accepted; refusing,
// running out of time, being closed from outside and having no navigator all give false.
QCoro::Task<bool> Battle::showBattleInvite(QWidget *context, QJsonObject battle, QString liveId,
                                           std::optional<QJsonObject> from)
{
    const bool request = from.has_value();
    const bool together = !request && Json::str(battle, u"mode") == u"TOGETHER";
    // A winner in the record means that a round has already been played, so a new request is a
    // rematch.
    const bool rematch = request && Json::has(battle, u"winner");
    const QString minutes = minutesOf(battle);
    const QList<QJsonObject> members = battleAllMembers(battle);
    const QJsonObject requested = _map(battle.value(u"request"));

    // A request concerns the lives that really joined, so those are counted. An invitation uses
    // the planned size, as some seats may still be waiting for an answer.
    const qint64 size = request ? battleMembers(battle).size() : Json::integer(battle, u"size", 2);
    const QString kind = Json::str(request ? requested : battle, u"kind", QStringLiteral("SOLO"));
    QJsonObject asks;
    if (from) {
        asks = *from;
    } else {
        // Without from, the one who invites is the member in slot 0. If no member has it, asks
        // stays empty.
        for (const QJsonObject &m : members)
            if (text(m.value(u"slot")) == u"0") {
                asks = streamerOf(m);
                break;
            }
    }
    QList<QJsonObject> others;
    for (const QJsonObject &m : members) {
        const QString status = Json::str(m, u"status");
        // An invitation also shows those who are still to answer; a request shows only the
        // accepted lives. The own live is left out of both.
        const bool counts = status == u"ACCEPTED" || (!request && status == u"INVITED");
        if (counts && text(m.value(u"liveId")) != liveId)
            others.append(streamerOf(m));
    }
    QString teams;
    if (!liveId.isEmpty() && kind == u"TEAMS" && size >= 3) {
        // A request brings its own proposed sides. When it has none, _map gives an empty map
        // rather than none, so battleTeamLine doesn't fall back on the members' teams: it finds no
        // opponents and the line stays out.
        const Map given = request ? Map(_map(requested.value(u"teams"))) : std::nullopt;
        teams = battleTeamLine(battle, liveId, given).value_or(QString());
    }

    AskBox::Content c;
    c.icon = together ? kPeople : kBolt;
    if (request)
        c.title = rematch ? I18n::t("Revanche") : I18n::t("Batalha");
    else
        c.title = together ? I18n::t("Convite para live juntos") : I18n::t("Convite para batalha");
    const QString who = nicknameOf(asks);
    if (request)
        c.text = rematch ? I18n::t("{0} quer uma revanche de {1} min.", {who, minutes})
                         : I18n::t("{0} quer começar uma batalha de {1} min.", {who, minutes});
    else if (together)
        c.text = size > 2 ? I18n::t("{0} chamou você para fazer live juntos com {1} lives.", {who, size})
                          : I18n::t("{0} chamou você para fazer live juntos.", {who});
    else
        c.text = I18n::t("{0} chamou você para uma batalha de {1} min.", {who, minutes});
    // Between two lives the one who asks is shown alone and larger; from three on, all the others
    // appear in a smaller size.
    c.pictures = size > 2 ? others : QList<QJsonObject>{asks};
    c.pictureSize = size > 2 ? 48 : 64;
    if (!together && size > 2)
        c.format = battleFormatName(kind, size);
    c.teams = teams;

    Navigator *nav = Navigator::ofOrRoot(context);
    // Checked before the box is created, so that leaving here doesn't strand a widget without a
    // parent.
    if (!nav)
        co_return false;
    auto *box = new AskBox(c);
    // From here on closeBattleAsk reaches this dialog only; an earlier one that is still open
    // keeps its buttons and its own time-out.
    g_ask = box;
    g_askBattle = text(battle.value(u"id"));
    QPointer<AskBox> mine(box);
    // The time-out closes this dialog only, and only while it is open.
    startTimeout(box, [mine] {
        if (mine)
            Navigator::close(mine, false);
    });
    auto shown = nav->showPopup(new DialogFrame(box), PopupKind::dialog, false);
    const QVariant answer = co_await std::move(shown);
    // Clears the shared variables only if they are still this dialog's or the tracked box is gone.
    // If a later invitation opened during the wait, g_ask points to that one and must stay, or
    // closeBattleAsk couldn't find it.
    if (g_ask == mine || !g_ask) {
        g_ask = nullptr;
        g_askBattle.clear();
    }
    // Any other kind of answer counts as a refusal. The type is tested because a QVariant with a
    // text in it could also convert to true.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// Shows who has answered and lets the host fill a seat again. The result is the battle record from
// the service after a new live was invited; closing the sheet, cancelling, picking nobody and a
// failed call all give none.
QCoro::Task<std::optional<QJsonObject>> Battle::showBattleLobby(QWidget *context, QJsonObject battle, QString liveId)
{
    // The screen can be deleted while a sheet is open or a call is running, so after a wait the
    // guarded pointer is tested before it is used again.
    QPointer<QWidget> ctx(context);
    const bool host = battleIsHost(battle, liveId);
    const QList<QJsonObject> members = battleAllMembers(battle);
    const bool together = Json::str(battle, u"mode") == u"TOGETHER";
    const bool teams = Json::str(battle, u"kind") == u"TEAMS";
    const qint64 size = Json::integer(battle, u"size", members.size());
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    const std::optional<double> myTeam = me ? Json::number(me->value(u"team")) : std::nullopt;

    QVBoxLayout *col = nullptr;
    QWidget *box = sheetColumn(col, QStringLiteral("battleLobby"));
    sheetHead(col, battleFormatName(Json::str(battle, u"kind", QStringLiteral("SOLO")), size, together),
              I18n::t("Começa quando todos aceitarem."));
    for (const QJsonObject &m : members) {
        const QJsonObject streamer = streamerOf(m);
        const QString status = Json::str(m, u"status");
        auto *rowBox = new QWidget;
        rowBox->setObjectName(QStringLiteral("member"));
        auto *row = new QHBoxLayout(rowBox);
        row->setContentsMargins(20, 6, 20, 6);
        row->setSpacing(12);
        row->addWidget(new Avatar({.nickname = Json::str(streamer, u"nickname"),
                                   .pictureUrl = Json::str(streamer, u"pictureUrl"), .size = 40}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new SafeText(nicknameOf(streamer), ZomlyTheme::body(15, 700, ZomlyColors::text()));
        name->setMaxLines(1);
        name->setElide(true);
        texts->addWidget(name);
        // The own row says "Você" in place of its status.
        QStringList parts{LiveParts::textOf(m.value(u"liveId")) == liveId ? I18n::t("Você") : statusText(status)};
        if (teams)
            parts.append(Json::number(m.value(u"team")) == myTeam ? I18n::t("Seu time") : I18n::t("Time adversário"));
        auto *state = new SafeText(parts.join(QStringLiteral(" · ")), ZomlyTheme::body(12.5, 400, ZomlyColors::muted()));
        state->setObjectName(QStringLiteral("memberState"));
        state->setMaxLines(1);
        state->setElide(true);
        texts->addWidget(state);
        row->addLayout(texts, 1);
        // The seat can be offered again only once its invitation has ended: an accepted or still
        // open one is taken. Only the host gets this button.
        if (host && status != u"ACCEPTED" && status != u"INVITED") {
            QPushButton *call = DialogFrame::textButton(I18n::t("Chamar outra"), ZomlyColors::yellow());
            // The slot travels inside the key, as in "slot:2", and is read back after the sheet
            // closes.
            const QString key = QStringLiteral("slot:") + text(m.value(u"slot"));
            call->setObjectName(key);
            QObject::connect(call, &QPushButton::clicked, call, [call, key] { Navigator::close(call, key); });
            row->addWidget(call);
        } else if (status == u"ACCEPTED") {
            row->addWidget(iconLabel(kCheck, ZomlyColors::green(), 22));
        }
        col->addWidget(rowBox);
    }
    col->addSpacing(6);
    col->addWidget(inset(divider()));
    col->addWidget(choiceRow(QStringLiteral("cancel"), Icons::close,
                             host ? I18n::t("Cancelar convites") : I18n::t("Sair da batalha"), {}, kDanger));

    auto shown = Sheet::open(context, box);
    const QVariant chosen = co_await std::move(shown);
    // An invalid value means that the sheet was dismissed without a choice.
    if (!ctx || !Ui::mounted(ctx) || !chosen.isValid())
        co_return std::nullopt;
    const QString choice = chosen.toString();
    const QString id = text(battle.value(u"id"));
    if (choice == u"cancel") {
        // Host and guest both end up here: the row's label differs between them, but the action
        // sent is the same.
        auto call = battleCall(id, QStringLiteral("decline"));
        auto guarded = Message::guard(ctx, std::move(call));
        co_await std::move(guarded);
        co_return std::nullopt;
    }
    if (!choice.startsWith(u"slot:"))
        co_return std::nullopt;
    bool ok = false;
    // Skips the five characters of "slot:", so "slot:2" gives 2. If the rest is no number, ok is
    // false and the body carries null for the slot.
    const qint64 slot = choice.mid(5).toLongLong(&ok);
    auto sheet = BattleInviteSheet::open(ctx, liveId, true);
    const std::optional<QJsonObject> pick = co_await std::move(sheet);
    // Tested again because the second sheet was another wait in which the screen may have gone.
    if (!pick || !ctx || !Ui::mounted(ctx))
        co_return std::nullopt;
    // What the invite sheet returned is kept as it is, with the slot added to say which seat it is
    // for.
    QJsonObject body = *pick;
    body.insert(QStringLiteral("slot"), ok ? QJsonValue(slot) : QJsonValue(QJsonValue::Null));
    auto call = battleCall(id, QStringLiteral("invite"), body);
    auto guarded = Message::guard(ctx, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!reply)
        co_return std::nullopt;
    // A reply without a battle object gives none too, so the caller can't tell it from a cancelled
    // sheet.
    const std::optional<QJsonObject> after = Json::map(_map(*reply).value(u"battle"));
    co_return after;
}

// Returns the key of the tapped row, "end", "cancel", "start" or "leave", or none when the sheet
// is dismissed. It calls no service itself; acting on the key is left to the caller.
QCoro::Task<std::optional<QString>> Battle::showBattleMenu(QWidget *context, QJsonObject battle, QString liveId)
{
    // The accepted lives other than the own one, without repeats.
    const QStringList otherIds = battleOtherLiveIds(battle, liveId);
    const bool several = otherIds.size() > 1;
    QList<QJsonObject> others;
    QStringList names;
    for (const QString &other : otherIds) {
        others.append(battleStreamerOf(battle, other));
        names.append(nicknameOf(others.last()));
    }
    const QString status = Json::str(battle, u"status");
    const bool manage = battleCanManage(battle, liveId);

    QVBoxLayout *col = nullptr;
    QWidget *box = sheetColumn(col, QStringLiteral("battleMenu"));
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("menuHead"));
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(20, 0, 20, 8);
    headRow->setSpacing(12);
    if (!others.isEmpty())
        headRow->addWidget(avatarRow(several ? others : others.mid(0, 1), 40, 16));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Nobody else accepted (a record between two lives' answers): the header names nobody.
    auto *title = new SafeText(names.isEmpty() ? QString() : Guests::joinNames(names),
                               ZomlyTheme::body(16, 800, ZomlyColors::text()));
    title->setObjectName(QStringLiteral("menuTitle"));
    title->setMaxLines(1);
    title->setElide(true);
    texts->addWidget(title);
    // The 1 added to the size is the own live, which otherIds leaves out: two others in a "TEAMS"
    // battle give size 3 and "2 contra 1".
    const QString running = I18n::t("Batalha valendo") + QStringLiteral(" · ")
                            + battleFormatName(text(battle.value(u"kind")), otherIds.size() + 1);
    auto *sub = new SafeText(status == u"ACTIVE" ? running : I18n::t("Conectados"),
                             ZomlyTheme::body(13, 400, ZomlyColors::muted()));
    sub->setObjectName(QStringLiteral("menuSubtitle"));
    texts->addWidget(sub);
    headRow->addLayout(texts, 1);
    col->addWidget(head);

    const QColor textColor = ZomlyColors::text();
    // While the score runs there is nothing to start, so the choices are ending the battle, for
    // those who may, and leaving it.
    if (status == u"ACTIVE") {
        if (manage)
            col->addWidget(choiceRow(QStringLiteral("end"), kFlag, I18n::t("Encerrar batalha"), {}, textColor));
    } else {
        // One row at most comes from this: the author can withdraw the request, while a live that
        // has already agreed gets no row, since it can only wait. Otherwise the row has the key
        // "start", whether it accepts another live's request or makes a new one.
        const std::optional<QString> request = battleRequest(battle, liveId);
        if (request == u"mine")
            col->addWidget(choiceRow(QStringLiteral("cancel"), Icons::close, I18n::t("Cancelar pedido de batalha"), {}, textColor));
        else if (request != u"accepted")
            col->addWidget(choiceRow(QStringLiteral("start"), kBolt,
                                     request == u"theirs"            ? I18n::t("Aceitar a batalha")
                                     : Json::has(battle, u"winner") ? I18n::t("Revanche")
                                                                    : I18n::t("Iniciar batalha"),
                                     {}, textColor));
        // The key is the same as for ending a running battle, so a caller that needs to tell the
        // two apart has to look at the status.
        if (status == u"RESULT" && manage)
            col->addWidget(choiceRow(QStringLiteral("end"), Icons::visibilityOff, I18n::t("Tirar o resultado da tela"), {},
                                     textColor));
    }
    col->addWidget(choiceRow(QStringLiteral("leave"), kLinkOff, several ? I18n::t("Sair da batalha") : I18n::t("Desconectar"),
                             {}, kDanger));
    auto shown = Sheet::open(context, box);
    const QVariant chosen = co_await std::move(shown);
    if (!chosen.isValid())
        co_return std::nullopt;
    const QString key = chosen.toString();
    co_return key;
}

// Returns the body that describes the chosen format. An empty object means that two lives or fewer
// leave nothing to choose, and no sheet is opened; none means that the user dismissed the sheet.
// Callers must keep these two apart.
QCoro::Task<std::optional<QJsonObject>> Battle::showBattleFormat(QWidget *context, QJsonObject battle, QString liveId)
{
    const QList<QJsonObject> accepted = battleMembers(battle);
    if (accepted.size() <= 2)
        co_return QJsonObject();
    QList<QJsonObject> mates;
    for (const QJsonObject &m : accepted)
        if (text(m.value(u"liveId")) != liveId)
            mates.append(m);
    // Sides of every accepted live: 0 for the own live and its mate, 1 for the others.
    const auto teamsWith = [&](const std::optional<QString> &mate) {
        // With A the own live and B and C the others, mate B gives A 0, B 0, C 1, and no mate
        // gives A 0, B 1, C 1.
        QJsonObject sides;
        for (const QJsonObject &m : accepted) {
            const QString id = text(m.value(u"liveId"));
            sides.insert(id, (id == liveId || (mate && id == *mate)) ? 0 : 1);
        }
        return Json::kv("kind", QStringLiteral("teams"), "teams", sides);
    };

    QVBoxLayout *col = nullptr;
    QWidget *box = sheetColumn(col, QStringLiteral("battleFormat"));
    sheetHead(col, I18n::t("Formato da batalha"));
    // The finished body for each row's key, filled alongside the rows, so that the choice needs
    // only a lookup after the sheet closes.
    QMap<QString, QJsonObject> answers;
    const QColor textColor = ZomlyColors::text();
    // The body uses lower case, "solo" and "teams", while records and battleFormatName use "SOLO"
    // and "TEAMS".
    answers.insert(QStringLiteral("solo"), Json::kv("kind", QStringLiteral("solo")));
    col->addWidget(choiceRow(QStringLiteral("solo"), kGroup, battleFormatName(QStringLiteral("SOLO"), accepted.size()),
                             I18n::t("Quem receber mais moedas vence."), textColor));
    col->addWidget(inset(divider()));
    const QString versus = accepted.size() >= 4 ? I18n::t("2 contra 2") : I18n::t("2 contra 1");
    // One row for each possible mate. With four lives these three rows cover every way to split
    // them into pairs.
    for (const QJsonObject &m : mates) {
        const QString id = text(m.value(u"liveId"));
        const QString key = QStringLiteral("with:") + id;
        answers.insert(key, teamsWith(id));
        col->addWidget(choiceRow(key, kPeople, versus, I18n::t("Seu time: {0}", {nicknameOf(streamerOf(m))}), textColor));
    }
    // Only with three lives: alone among four would be one against three, which battleFormatName
    // has no name for.
    if (accepted.size() == 3) {
        QStringList names;
        for (const QJsonObject &m : mates)
            names.append(nicknameOf(streamerOf(m)));
        answers.insert(QStringLiteral("alone"), teamsWith(std::nullopt));
        col->addWidget(choiceRow(QStringLiteral("alone"), Icons::person, versus,
                                 I18n::t("Você sozinho contra {0}", {Guests::joinNames(names)}), textColor));
    }
    auto shown = Sheet::open(context, box);
    const QVariant chosen = co_await std::move(shown);
    // A key without a prepared body is treated like a dismissed sheet.
    if (!chosen.isValid() || !answers.contains(chosen.toString()))
        co_return std::nullopt;
    const QJsonObject body = answers.value(chosen.toString());
    co_return body;
}
