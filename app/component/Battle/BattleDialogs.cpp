#include "component/Battle/BattleDialogs.h"

#include "Navigator.h"
#include "component/Battle/Battle.h"
#include "component/Guests/Guests.h"
#include "component/Popups.h"
#include "component/ToolParts.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Detach.h"

#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kBolt = 0xea0b;    // bolt
constexpr Icon kPeople = 0xe7fb;  // people
constexpr Icon kFlag = 0xe153;    // flag
constexpr Icon kLinkOff = 0xe16f; // link_off
constexpr Icon kHide = 0xe8f5;    // visibility_off
constexpr Icon kDice = 0xeb40;    // casino
constexpr Icon kGroup = 0xe7ef;   // group
constexpr Icon kCheck = 0xe86c;   // check_circle
constexpr Icon kChevron = 0xe5cc; // chevron_right

const QColor kDanger(0xFF, 0x2D, 0x3D);

// The invitation dialog open now and the battle it shows; a later dialog takes them over.
QPointer<QWidget> g_ask;
QString g_askBattle;

// POST "/live/battle/<id>/<action>"; the path is built inside the task, so a refused id is a failure the
// guard shows.
QCoro::Task<QJsonValue> battleCall(QString id, QString action, QJsonObject body = {})
{
    const QString path = QStringLiteral("/live/battle/") + Api::seg(id) + QLatin1Char('/') + action;
    QJsonValue reply = co_await Api::post(path, body);
    co_return reply;
}

QString member(const QJsonObject &m, QStringView key)
{
    return Battle::idText(m.value(key));
}

QLabel *iconLabel(Icon icon, const QColor &color, double size)
{
    auto *l = new QLabel(Icons::text(icon));
    l->setFont(Icons::font(size));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QPushButton *textButton(const QString &label, const QColor &color)
{
    auto *b = new QPushButton(label);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ZomlyTheme::font(15, 700));
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:10px 16px;background:transparent;color:%1;}")
                         .arg(color.name(QColor::HexArgb)));
    return b;
}

// The invitation's content; it closes itself with a refusal when its timer runs out.
class AskBox : public UiView
{
public:
    AskBox(const QString &title, Icon icon, const QList<QJsonObject> &pictures, double pictureSize, const QString &text)
    {
        setObjectName(QStringLiteral("battleAsk"));
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 14);
        col->setSpacing(14);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(iconLabel(icon, ZomlyPalette::primary, 22));
        m_title = new SafeText(title, ZomlyTheme::display(18, pal.text));
        m_title->setObjectName(QStringLiteral("askTitle"));
        head->addWidget(m_title, 1);
        col->addLayout(head);
        auto *pics = new QHBoxLayout;
        pics->setSpacing(8);
        pics->addStretch(1);
        for (const QJsonObject &s : pictures)
            pics->addWidget(new Avatar({.nickname = Json::str(s, u"nickname"), .pictureUrl = Json::str(s, u"pictureUrl"),
                                        .size = pictureSize}));
        pics->addStretch(1);
        col->addLayout(pics);
        m_text = new SafeText(text, ZomlyTheme::body(15, 500, pal.text));
        m_text->setObjectName(QStringLiteral("askText"));
        m_text->setAlignment(Qt::AlignHCenter);
        m_text->setWordWrap(true);
        col->addWidget(m_text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton *refuse = textButton(I18n::t(QStringLiteral("Recusar")), pal.muted);
        refuse->setObjectName(QStringLiteral("refuse"));
        QPushButton *accept = textButton(I18n::t(QStringLiteral("Aceitar")), pal.yellow);
        accept->setObjectName(QStringLiteral("accept"));
        connect(refuse, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        connect(accept, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
        row->addWidget(refuse);
        row->addWidget(accept);
        col->addLayout(row);

        timer.setObjectName(QStringLiteral("battleAskTimer"));
        timer.setSingleShot(true);
        timer.setInterval(Battle::askTimeoutMs);
        connect(&timer, &QTimer::timeout, this, [this] { Navigator::close(this, false); });
        timer.start();
    }
    QSize sizeHint() const override { return {380, QWidget::sizeHint().height()}; }
    QTimer timer{this};

private:
    SafeText *m_title;
    SafeText *m_text;
};

// A sheet row: icon, bold label and an optional subtitle; a tap closes the sheet with its key.
QWidget *choiceRow(const QString &key, Icon icon, const QString &label, const QString &subtitle, const QColor &color)
{
    auto *b = new QPushButton;
    b->setObjectName(key);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(14);
    row->addWidget(iconLabel(icon, color, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new SafeText(label, ZomlyTheme::body(15, 700, color));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    if (!subtitle.isEmpty()) {
        auto *sub = new SafeText(subtitle, ZomlyTheme::body(12.5, 400, ZomlyColors::muted()));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    b->setMinimumHeight(row->sizeHint().height());
    QObject::connect(b, &QPushButton::clicked, b, [b, key] { Navigator::close(b, key); });
    return b;
}

QWidget *sheetColumn(QVBoxLayout *&col)
{
    auto *box = new QWidget;
    col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 18);
    col->setSpacing(2);
    return box;
}

QString nicknameOf(const QJsonObject &streamer)
{
    return Format::safeText(streamer.value(QStringLiteral("nickname")));
}

QList<QJsonObject> acceptedMembers(const QJsonObject &battle)
{
    QList<QJsonObject> out;
    for (const QJsonObject &m : Battle::battleAllMembers(battle))
        if (Json::str(m, u"status") == u"ACCEPTED")
            out.append(m);
    return out;
}

// The name of a battle format.
QString formatName(const QString &kind, qint64 size, bool together)
{
    if (together)
        return size > 2 ? I18n::t(QStringLiteral("Live juntos com {0} lives"), {size}) : I18n::t(QStringLiteral("Live juntos"));
    if (size <= 2)
        return I18n::t(QStringLiteral("1 contra 1"));
    if (kind != u"TEAMS")
        return I18n::t(QStringLiteral("Cada um por si ({0})"), {size});
    return size == 3 ? I18n::t(QStringLiteral("2 contra 1")) : I18n::t(QStringLiteral("2 contra 2"));
}

} // namespace

QString Battle::idText(const QJsonValue &id)
{
    if (id.isString())
        return id.toString();
    if (const std::optional<double> n = Json::number(id)) {
        if (std::trunc(*n) == *n)
            return QString::number(qint64(*n));
        return QString::number(*n);
    }
    return {};
}

QWidget *Battle::openBattleAsk()
{
    return g_ask.data();
}

void Battle::closeBattleAsk(const QJsonValue &battleId)
{
    if (g_ask && g_askBattle == idText(battleId))
        Navigator::close(g_ask, false);
}

QCoro::Task<bool> Battle::showBattleInvite(QWidget *context, QJsonObject battle, QString liveId,
                                           std::optional<QJsonObject> from)
{
    const bool request = from.has_value();
    const bool together = !request && Json::str(battle, u"mode") == u"TOGETHER";
    const bool rematch = request && Json::has(battle, u"winner");
    const qint64 seconds = Json::has(battle, u"seconds") ? Json::integer(battle, u"seconds", 300) : 300;
    const qint64 minutes = std::llround(double(seconds) / 60.0);
    const QList<QJsonObject> members = battleAllMembers(battle);

    qint64 size = 0;
    if (request) {
        for (const QJsonObject &m : members)
            size += Json::str(m, u"status") == u"ACCEPTED";
    } else {
        size = Json::integer(battle, u"size", 2);
    }
    QJsonObject asks;
    if (from) {
        asks = *from;
    } else {
        for (const QJsonObject &m : members)
            if (member(m, u"slot") == u"0") {
                asks = Json::map(m, u"streamer");
                break;
            }
    }
    QList<QJsonObject> others;
    for (const QJsonObject &m : members) {
        const QString status = Json::str(m, u"status");
        const bool counts = request ? status == u"ACCEPTED" : (status == u"ACCEPTED" || status == u"INVITED");
        if (counts && member(m, u"liveId") != liveId)
            others.append(Json::map(m, u"streamer"));
    }

    QString title;
    if (request)
        title = rematch ? I18n::t(QStringLiteral("Revanche")) : I18n::t(QStringLiteral("Batalha"));
    else
        title = together ? I18n::t(QStringLiteral("Convite para live juntos")) : I18n::t(QStringLiteral("Convite para batalha"));
    const QString who = nicknameOf(asks);
    QString text;
    if (request)
        text = rematch ? I18n::t(QStringLiteral("{0} quer uma revanche de {1} min."), {who, minutes})
                       : I18n::t(QStringLiteral("{0} quer começar uma batalha de {1} min."), {who, minutes});
    else if (together)
        text = size > 2 ? I18n::t(QStringLiteral("{0} chamou você para fazer live juntos com {1} lives."), {who, size})
                        : I18n::t(QStringLiteral("{0} chamou você para fazer live juntos."), {who});
    else
        text = I18n::t(QStringLiteral("{0} chamou você para uma batalha de {1} min."), {who, minutes});

    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return false;
    auto *box = new AskBox(title, together ? kPeople : kBolt, size > 2 ? others : QList<QJsonObject>{asks},
                           size > 2 ? 48 : 64, text);
    g_ask = box;
    g_askBattle = idText(battle.value(QStringLiteral("id")));
    QPointer<AskBox> mine(box);
    const QVariant answer = co_await nav->showPopup(new DialogFrame(box), PopupKind::dialog, false);
    if (g_ask == mine || !g_ask) {
        g_ask = nullptr;
        g_askBattle.clear();
    }
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<std::optional<QJsonObject>> Battle::showBattleLobby(QWidget *context, QJsonObject invite, QString liveId)
{
    QPointer<QWidget> ctx(context);
    const bool host = battleIsHost(invite, liveId);
    const QList<QJsonObject> members = battleAllMembers(invite);
    const bool together = Json::str(invite, u"mode") == u"TOGETHER";
    const qint64 size = Json::integer(invite, u"size", members.size());

    QVBoxLayout *col = nullptr;
    QWidget *box = sheetColumn(col);
    box->setObjectName(QStringLiteral("battleLobby"));
    auto *title = new SafeText(formatName(Json::str(invite, u"kind", QStringLiteral("SOLO")), size, together),
                               ZomlyTheme::display(18, ZomlyColors::text()));
    title->setContentsMargins(20, 0, 20, 0);
    col->addWidget(title);
    auto *sub = new SafeText(I18n::t(QStringLiteral("Começa quando todos aceitarem.")),
                             ZomlyTheme::body(13, 400, ZomlyColors::muted()));
    sub->setContentsMargins(20, 0, 20, 8);
    col->addWidget(sub);
    for (const QJsonObject &m : members) {
        const QJsonObject streamer = Json::map(m, u"streamer");
        const QString status = Json::str(m, u"status");
        auto *row = new QHBoxLayout;
        row->setContentsMargins(20, 6, 20, 6);
        row->setSpacing(12);
        row->addWidget(new Avatar({.nickname = Json::str(streamer, u"nickname"),
                                   .pictureUrl = Json::str(streamer, u"pictureUrl"), .size = 40}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new SafeText(Json::str(streamer, u"nickname"), ZomlyTheme::body(15, 700, ZomlyColors::text()));
        name->setMaxLines(1);
        name->setElide(true);
        texts->addWidget(name);
        QString state;
        if (member(m, u"liveId") == liveId)
            state = I18n::t(QStringLiteral("Você"));
        else if (status == u"ACCEPTED")
            state = I18n::t(QStringLiteral("Aceitou"));
        else if (status == u"INVITED")
            state = I18n::t(QStringLiteral("Esperando resposta..."));
        else if (status == u"DECLINED")
            state = I18n::t(QStringLiteral("Recusou"));
        else if (status == u"EXPIRED")
            state = I18n::t(QStringLiteral("Não respondeu"));
        else
            state = I18n::t(QStringLiteral("Saiu"));
        texts->addWidget(new SafeText(state, ZomlyTheme::body(12.5, 400, ZomlyColors::muted())));
        row->addLayout(texts, 1);
        if (host && status != u"ACCEPTED" && status != u"INVITED") {
            QPushButton *call = textButton(I18n::t(QStringLiteral("Chamar outra")), ZomlyColors::yellow());
            const QString key = QStringLiteral("slot:") + member(m, u"slot");
            call->setObjectName(key);
            QObject::connect(call, &QPushButton::clicked, call, [call, key] { Navigator::close(call, key); });
            row->addWidget(call);
        } else if (status == u"ACCEPTED") {
            row->addWidget(iconLabel(kCheck, ZomlyColors::green(), 22));
        }
        col->addLayout(row);
    }
    col->addSpacing(8);
    col->addWidget(choiceRow(QStringLiteral("cancel"), Icons::close,
                             host ? I18n::t(QStringLiteral("Cancelar convites")) : I18n::t(QStringLiteral("Sair da batalha")),
                             {}, kDanger));

    const QVariant chosen = co_await Sheet::open(context, box);
    if (!ctx || !Ui::mounted(ctx) || !chosen.isValid())
        co_return std::nullopt;
    const QString choice = chosen.toString();
    const QString id = idText(invite.value(QStringLiteral("id")));
    if (choice == u"cancel") {
        co_await Message::guard(ctx, battleCall(id, QStringLiteral("decline")));
        co_return std::nullopt;
    }
    if (!choice.startsWith(u"slot:"))
        co_return std::nullopt;
    bool ok = false;
    const qint64 slot = choice.mid(5).toLongLong(&ok);
    const std::optional<QJsonObject> pick = co_await BattleInviteSheet::open(ctx, liveId, true);
    if (!pick || !ctx || !Ui::mounted(ctx))
        co_return std::nullopt;
    QJsonObject body = *pick;
    body.insert(QStringLiteral("slot"), ok ? QJsonValue(slot) : QJsonValue(QJsonValue::Null));
    const std::optional<QJsonValue> reply =
        co_await Message::guard(ctx, battleCall(id, QStringLiteral("invite"), body));
    if (!reply)
        co_return std::nullopt;
    if (const std::optional<QJsonObject> r = Json::map(*reply))
        if (const std::optional<QJsonObject> b = Json::map(r->value(QStringLiteral("battle"))))
            co_return *b;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Battle::showBattleMenu(QWidget *context, QJsonObject battle, QString liveId)
{
    const QStringList otherIds = battleOtherLiveIds(battle, liveId);
    const bool several = otherIds.size() > 1;
    QStringList names;
    for (const QString &other : otherIds)
        names.append(nicknameOf(battleStreamerOf(battle, other)));
    const QString status = Json::str(battle, u"status");

    QVBoxLayout *col = nullptr;
    QWidget *box = sheetColumn(col);
    box->setObjectName(QStringLiteral("battleMenu"));
    auto *title = new SafeText(names.isEmpty() ? QString() : Guests::joinNames(names),
                               ZomlyTheme::body(16, 800, ZomlyColors::text()));
    title->setMaxLines(1);
    title->setElide(true);
    title->setContentsMargins(20, 0, 20, 0);
    col->addWidget(title);
    auto *sub = new SafeText(status == u"ACTIVE" ? I18n::t(QStringLiteral("Batalha valendo")) : I18n::t(QStringLiteral("Conectados")),
                             ZomlyTheme::body(13, 400, ZomlyColors::muted()));
    sub->setContentsMargins(20, 0, 20, 8);
    col->addWidget(sub);
    const QColor text = ZomlyColors::text();
    if (status == u"ACTIVE") {
        col->addWidget(choiceRow(QStringLiteral("end"), kFlag, I18n::t(QStringLiteral("Encerrar batalha")), {}, text));
    } else {
        const std::optional<QString> request = battleRequest(battle, liveId);
        if (request == u"mine")
            col->addWidget(choiceRow(QStringLiteral("cancel"), Icons::close, I18n::t(QStringLiteral("Cancelar pedido de batalha")), {}, text));
        else if (request != u"accepted")
            col->addWidget(choiceRow(QStringLiteral("start"), kBolt,
                                     request == u"theirs" ? I18n::t(QStringLiteral("Aceitar a batalha"))
                                     : Json::has(battle, u"winner") ? I18n::t(QStringLiteral("Revanche"))
                                                                    : I18n::t(QStringLiteral("Iniciar batalha")),
                                     {}, text));
        if (status == u"RESULT")
            col->addWidget(choiceRow(QStringLiteral("end"), kHide, I18n::t(QStringLiteral("Tirar o resultado da tela")), {}, text));
    }
    col->addWidget(choiceRow(QStringLiteral("leave"), kLinkOff,
                             several ? I18n::t(QStringLiteral("Sair da batalha")) : I18n::t(QStringLiteral("Desconectar")), {},
                             kDanger));
    const QVariant chosen = co_await Sheet::open(context, box);
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<std::optional<QJsonObject>> Battle::showBattleFormat(QWidget *context, QJsonObject battle, QString liveId)
{
    const QList<QJsonObject> accepted = acceptedMembers(battle);
    if (accepted.size() <= 2)
        co_return QJsonObject();
    QList<QJsonObject> mates;
    for (const QJsonObject &m : accepted)
        if (member(m, u"liveId") != liveId)
            mates.append(m);
    // Sides of every accepted live: 0 for the own live and its mates, 1 for the others.
    const auto teamsWith = [&](const std::optional<QString> &mate) {
        QJsonObject teams;
        for (const QJsonObject &m : accepted) {
            const QString id = member(m, u"liveId");
            teams.insert(id, (id == liveId || (mate && id == *mate)) ? 0 : 1);
        }
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("teams")}, {QStringLiteral("teams"), teams}};
    };

    QVBoxLayout *col = nullptr;
    QWidget *box = sheetColumn(col);
    box->setObjectName(QStringLiteral("battleFormat"));
    auto *title = new SafeText(I18n::t(QStringLiteral("Formato da batalha")), ZomlyTheme::display(18, ZomlyColors::text()));
    title->setContentsMargins(20, 0, 20, 8);
    col->addWidget(title);
    QMap<QString, QJsonObject> answers;
    const QColor text = ZomlyColors::text();
    answers.insert(QStringLiteral("solo"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("solo")}});
    col->addWidget(choiceRow(QStringLiteral("solo"), kGroup,
                             formatName(QStringLiteral("SOLO"), accepted.size(), false),
                             I18n::t(QStringLiteral("Quem receber mais moedas vence.")), text));
    const QString versus = accepted.size() >= 4 ? I18n::t(QStringLiteral("2 contra 2")) : I18n::t(QStringLiteral("2 contra 1"));
    for (const QJsonObject &m : mates) {
        const QString key = QStringLiteral("with:") + member(m, u"liveId");
        answers.insert(key, teamsWith(member(m, u"liveId")));
        col->addWidget(choiceRow(key, kPeople, versus,
                                 I18n::t(QStringLiteral("Seu time: {0}"), {nicknameOf(Json::map(m, u"streamer"))}), text));
    }
    if (accepted.size() == 3) {
        QStringList names;
        for (const QJsonObject &m : mates)
            names.append(nicknameOf(Json::map(m, u"streamer")));
        answers.insert(QStringLiteral("alone"), teamsWith(std::nullopt));
        col->addWidget(choiceRow(QStringLiteral("alone"), Icons::person, versus,
                                 I18n::t(QStringLiteral("Você sozinho contra {0}"), {Guests::joinNames(names)}), text));
    }
    const QVariant chosen = co_await Sheet::open(context, box);
    if (!chosen.isValid() || !answers.contains(chosen.toString()))
        co_return std::nullopt;
    co_return answers.value(chosen.toString());
}

// The invite sheet.

QCoro::Task<std::optional<QJsonObject>> BattleInviteSheet::open(QWidget *context, QString liveId, bool pickOnly)
{
    auto *sheet = new BattleInviteSheet(liveId, pickOnly);
    detach(sheet->load());
    const QVariant chosen = co_await Sheet::open(context, sheet);
    if (chosen.typeId() != QMetaType::QJsonObject)
        co_return std::nullopt;
    co_return chosen.toJsonObject();
}

BattleInviteSheet::BattleInviteSheet(QString liveId, bool pickOnly, QWidget *parent)
    : UiView(parent), m_liveId(std::move(liveId)), m_pickOnly(pickOnly)
{
    setObjectName(QStringLiteral("BattleInviteSheet"));
    if (pickOnly)
        m_mode = QStringLiteral("battle");
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 18);
    lay->setSpacing(8);

    m_choice = new QWidget;
    auto *choice = new QVBoxLayout(m_choice);
    choice->setContentsMargins(20, 0, 20, 0);
    choice->setSpacing(10);
    choice->addWidget(new SafeText(I18n::t(QStringLiteral("Conectar com outras lives")), ZomlyTheme::display(18, ZomlyColors::text())));
    choice->addWidget(new SafeText(I18n::t(QStringLiteral("O que vocês querem fazer?")), ZomlyTheme::body(13, 400, ZomlyColors::muted())));
    const auto card = [this](const QString &key, Icon icon, const QString &title, const QString &text) {
        auto *b = new QPushButton;
        b->setObjectName(key);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:18px;background:%2;text-align:left;}")
                             .arg(ZomlyColors::border().name(QColor::HexArgb), ZomlyColors::surface2().name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(b);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        row->addWidget(iconLabel(icon, ZomlyPalette::primary, 26));
        auto *texts = new QVBoxLayout;
        auto *t = new SafeText(title, ZomlyTheme::body(15, 800, ZomlyColors::text()));
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *d = new SafeText(text, ZomlyTheme::body(12.5, 400, ZomlyColors::muted()));
        d->setWordWrap(true);
        d->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(t);
        texts->addWidget(d);
        row->addLayout(texts, 1);
        row->addWidget(iconLabel(kChevron, ZomlyColors::muted(), 22));
        b->setMinimumHeight(row->sizeHint().height());
        connect(b, &QPushButton::clicked, this, [this, key] { choose(key); });
        return b;
    };
    choice->addWidget(card(QStringLiteral("battle"), kBolt, I18n::t(QStringLiteral("Batalha")),
                           I18n::t(QStringLiteral("De 2 a 4 lives: 1 contra 1, cada um por si, 2 contra 1 ou 2 contra 2. Quem receber mais moedas em presentes vence."))));
    choice->addWidget(card(QStringLiteral("together"), kPeople, I18n::t(QStringLiteral("Live juntos")),
                           I18n::t(QStringLiteral("De 2 a 4 lives lado a lado conversando, sem placar. A batalha pode começar depois."))));
    lay->addWidget(m_choice);

    m_inviting = new QWidget;
    auto *inviting = new QVBoxLayout(m_inviting);
    inviting->setContentsMargins(20, 0, 20, 0);
    inviting->setSpacing(10);
    auto *head = new QHBoxLayout;
    if (!pickOnly) {
        auto *back = new IconButton(Icons::back, [this] {
            if (!m_busy) {
                m_mode.reset();
                _rebuild();
            }
        }, 20);
        back->setObjectName(QStringLiteral("back"));
        back->setToolTip(I18n::t(QStringLiteral("Voltar")));
        head->addWidget(back);
    }
    m_title = new SafeText({}, ZomlyTheme::display(18, ZomlyColors::text()));
    head->addWidget(m_title, 1);
    inviting->addLayout(head);
    m_help = new SafeText({}, ZomlyTheme::body(13, 400, ZomlyColors::muted()));
    m_help->setWordWrap(true);
    inviting->addWidget(m_help);
    m_random = new GradientButton({.onTap = [this] { detach(invite(std::nullopt)); }, .icon = kDice});
    m_random->setObjectName(QStringLiteral("random"));
    inviting->addWidget(m_random);
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    inviting->addLayout(m_list);
    lay->addWidget(m_inviting);
    _fillRows();
    _rebuild();
}

void BattleInviteSheet::choose(const QString &mode)
{
    if (m_busy)
        return;
    m_mode = mode;
    _rebuild();
}

void BattleInviteSheet::_rebuild()
{
    m_choice->setVisible(!m_mode);
    m_inviting->setVisible(bool(m_mode));
    const bool together = m_mode == u"together";
    m_title->setText(m_pickOnly ? I18n::t(QStringLiteral("Chamar outra pessoa"))
                     : together  ? I18n::t(QStringLiteral("Live juntos"))
                                 : I18n::t(QStringLiteral("Batalha")));
    m_help->setText(m_pickOnly ? I18n::t(QStringLiteral("Escolha quem entra na vaga aberta."))
                    : together ? I18n::t(QStringLiteral("Quem assiste as duas lives vê vocês lado a lado. A batalha pode começar quando os dois quiserem."))
                               : I18n::t(QStringLiteral("Quem receber mais moedas em presentes durante a batalha vence. Quem assiste as duas lives vê vocês lado a lado.")));
    GradientButton::Params p = m_random->params();
    p.label = together ? I18n::t(QStringLiteral("Sortear uma live")) : I18n::t(QStringLiteral("Sortear adversário"));
    p.busy = m_busy == u"random";
    p.onTap = m_busy ? std::function<void()>() : std::function<void()>([this] { detach(invite(std::nullopt)); });
    m_random->setParams(p);
    _fillRows();
}

void BattleInviteSheet::_fillRows()
{
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    if (!m_rows) {
        auto *loading = new QWidget;
        auto *centre = new QHBoxLayout(loading);
        centre->addWidget(new ToolSpinner, 0, Qt::AlignHCenter);
        m_rowWidgets.append(loading);
    } else if (m_rows->isEmpty()) {
        auto *none = new SafeText(m_mode == u"together" ? I18n::t(QStringLiteral("Ninguém disponível agora. Tente daqui a pouco."))
                                                        : I18n::t(QStringLiteral("Ninguém disponível para batalha agora. Tente daqui a pouco.")),
                                  ZomlyTheme::body(13, 400, ZomlyColors::muted()));
        none->setWordWrap(true);
        m_rowWidgets.append(none);
    } else {
        for (const QJsonObject &r : *m_rows) {
            const QJsonObject streamer = Json::map(r, u"streamer");
            const QString id = Battle::idText(streamer.value(QStringLiteral("id")));
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("opponent"));
            auto *row = new QHBoxLayout(w);
            row->setContentsMargins(0, 4, 0, 4);
            row->setSpacing(12);
            row->addWidget(new Avatar({.nickname = Json::str(streamer, u"nickname"),
                                       .pictureUrl = Json::str(streamer, u"pictureUrl"), .size = 42}));
            auto *texts = new QVBoxLayout;
            auto *name = new SafeText(Json::str(streamer, u"nickname"), ZomlyTheme::body(15, 700, ZomlyColors::text()));
            name->setMaxLines(1);
            name->setElide(true);
            texts->addWidget(name);
            const QString watching = Format::compact(r.value(QStringLiteral("viewers")).isDouble() ? r.value(QStringLiteral("viewers")) : QJsonValue(0));
            texts->addWidget(new SafeText(Json::isTrue(r, u"following")
                                              ? I18n::t(QStringLiteral("Você segue · {0} assistindo"), {watching})
                                              : I18n::t(QStringLiteral("{0} assistindo"), {watching}),
                                          ZomlyTheme::body(12.5, 400, ZomlyColors::muted())));
            row->addLayout(texts, 1);
            if (m_busy == id) {
                row->addWidget(new ToolSpinner(20));
            } else {
                QPushButton *call = textButton(I18n::t(QStringLiteral("Chamar")), ZomlyColors::yellow());
                call->setObjectName(QStringLiteral("call"));
                call->setEnabled(!m_busy);
                connect(call, &QPushButton::clicked, this, [this, id] { detach(invite(id)); });
                row->addWidget(call);
            }
            m_rowWidgets.append(w);
        }
    }
    for (QWidget *w : m_rowWidgets)
        m_list->addWidget(w);
}

QCoro::Task<void> BattleInviteSheet::load()
{
    QPointer<BattleInviteSheet> self(this);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::get(QStringLiteral("/live/battle/opponents")));
    if (!self || !Ui::mounted(self))
        co_return;
    m_rows = toolRows(reply);
    _rebuild();
}

QCoro::Task<void> BattleInviteSheet::invite(std::optional<QString> streamerId)
{
    if (m_busy)
        co_return;
    if (m_pickOnly) {
        Navigator::close(this, streamerId ? QJsonObject{{QStringLiteral("StreamerId"), *streamerId}}
                                          : QJsonObject{{QStringLiteral("random"), true}});
        co_return;
    }
    QPointer<BattleInviteSheet> self(this);
    m_busy = streamerId.value_or(QStringLiteral("random"));
    _rebuild();
    QJsonObject body;
    body.insert(QStringLiteral("LiveId"), m_liveId);
    body.insert(QStringLiteral("mode"), m_mode.value_or(QStringLiteral("battle")));
    if (streamerId)
        body.insert(QStringLiteral("StreamerId"), *streamerId);
    else
        body.insert(QStringLiteral("random"), true);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::post(QStringLiteral("/live/battle"), body));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy.reset();
    _rebuild();
    if (!reply)
        co_return;
    if (const std::optional<QJsonObject> r = Json::map(*reply))
        if (const std::optional<QJsonObject> b = Json::map(r->value(QStringLiteral("battle"))))
            Navigator::close(this, *b);
}
