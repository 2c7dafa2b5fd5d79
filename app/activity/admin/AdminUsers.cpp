/*
 * Lets staff find members and change their access level, agency and review mark. load() asks for
 * at most 50 matches of the search text, and a tap on a card runs edit(), which fetches the
 * agencies, opens a dialog and gathers the picks in a Choices object shared with the dialog's
 * callbacks. changes() compares the picks with the member as loaded, and save() sends only the
 * differences, one request each, before it reloads. The two wallet buttons close the dialog and
 * lead to flows of their own, without saving the picks.
 */
#include "activity/admin/AdminUsers.h"

#include "Navigator.h"
#include "activity/walletAdmin/WalletAdmin.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "component/ToolParts.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

const QColor kUsersRed = QColor::fromRgba(0xFFFF2D3D);
constexpr Icon kUsersGift = 0xe8f6; // card_giftcard
constexpr Icon kUsersTune = 0xe429; // tune

// The last word of the path is put in unescaped, unlike the id, so it must be a fixed word such as
// the ones changes() produces.
QCoro::Task<void> putUser(QString id, QString what, QJsonObject body)
{
    const QString path = QStringLiteral("/user/admin/") + Api::seg(id) + QStringLiteral("/") + what;
    auto call = Api::put(path, body);
    co_await std::move(call);
}

// Runs the changes one after the other; the first failure ends the chain (the guard reports it).
QCoro::Task<void> putChanges(QString id, QList<QPair<QString, QJsonObject>> changes)
{
    // The list belongs to the coroutine, so the reference to each entry stays valid through the
    // waits. Changes sent before a failure stay in force; those after it are never sent.
    for (const auto &c : changes) {
        auto one = putUser(id, c.first, c.second);
        co_await std::move(one);
    }
}

// True only for the numbers listed in levels(): 1 is known, 2 is not. edit() uses it to decide
// whether the drop-down can show the member's level.
bool knownLevel(int level)
{
    for (const auto &l : AdminUsers::levels())
        if (l.first == level)
            return true;
    return false;
}

} // namespace

// The one table of levels, read by the card labels, the drop-down and knownLevel(). A level added
// here appears in all three. It is made on each call, so the labels are translated at that moment.
QList<QPair<int, QString>> AdminUsers::levels()
{
    return {{0, I18n::t(QStringLiteral("Usuário"))},
            {1, I18n::t(QStringLiteral("Streamer"))},
            {3, I18n::t(QStringLiteral("Administrador"))},
            {-2, I18n::t(QStringLiteral("Bloqueado"))}};
}

// A level outside the table, such as 2, gives an empty label, as does a value that isn't an
// integer.
QString AdminUsers::levelLabel(const QJsonValue &permission)
{
    const std::optional<qint64> n = Json::integer(permission);
    if (!n)
        return {};
    for (const auto &l : levels())
        if (l.first == *n)
            return l.second;
    return {};
}

// Puts the member's fields into the form the dialog edits, so that changes() compares like with
// like. A missing permission counts as 0.
AdminUsers::Choices AdminUsers::choicesOf(const QJsonObject &user)
{
    Choices c;
    c.level = int(Json::integer(user, u"permission", 0));
    const QJsonValue agency = user.value(u"AgencyId");
    // A numeric id becomes text, because the drop-down also deals in text ids; otherwise the
    // number 7 and the text "7" would count as a change. No agency is always null here, the same
    // value the dialog stores for it.
    c.agencyId = agency.isString() || agency.isDouble() ? QJsonValue(staffId(agency)) : QJsonValue(QJsonValue::Null);
    c.review = Json::isTrue(user, u"reviewAccount");
    return c;
}

// Lists what to send, each entry being the last word of the path and the body. The order is the
// order of sending: permission, agency, review. A member at level 0 with no agency who is set to
// level 1 and agency "7" gives two entries; equal choices give an empty list.
QList<QPair<QString, QJsonObject>> AdminUsers::changes(const QJsonObject &user, const Choices &chosen)
{
    const Choices was = choicesOf(user);
    QList<QPair<QString, QJsonObject>> out;
    if (chosen.level != was.level)
        out << qMakePair(QStringLiteral("permission"), Json::kv("permission", chosen.level));
    // QJsonValue compares kind and value, so null against "7" is a change and null against null is
    // not.
    if (chosen.agencyId != was.agencyId)
        out << qMakePair(QStringLiteral("agency"), Json::kv("AgencyId", chosen.agencyId));
    if (chosen.review != was.review)
        out << qMakePair(QStringLiteral("review"), Json::kv("reviewAccount", chosen.review));
    return out;
}

AdminUsers::AdminUsers(QWidget *parent) : StaffList(I18n::t(QStringLiteral("Usuários")), parent)
{
    setObjectName(QStringLiteral("AdminUsers"));
    QPointer<AdminUsers> self(this);
    m_search = new TextController(QString(), this);
    auto *field = new Field({.controller = m_search,
                             .label = I18n::t(QStringLiteral("Buscar por nome, @, e-mail ou telefone")),
                             .icon = Icons::search,
                             .onSubmitted = [self](const QString &) {
                                 if (self)
                                     self->load();
                             },
                             .action = QStringLiteral("search")});
    field->setObjectName(QStringLiteral("userSearch"));
    head()->addWidget(field);
    load();
}

QCoro::Task<void> AdminUsers::load()
{
    // Numbers this search, so that a slow reply to an earlier text can't replace the rows of a
    // later one.
    const int mine = startLoad();
    QPointer<AdminUsers> self(this);
    QJsonObject query = Json::kv("search", m_search->text(), "limit", 50);
    auto call = Message::guard(this, Api::get(QStringLiteral("/user/admin"), query));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !latest(mine))
        co_return;
    m_rows = toolRows(reply);
    QList<QWidget *> cards;
    for (const QJsonObject &u : m_rows)
        cards << _card(u);
    showCards(cards, Icons::person, QString());
}

QWidget *AdminUsers::_card(const QJsonObject &u)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new Avatar({.nickname = Json::str(u, u"nickname"), .pictureUrl = Json::str(u, u"pictureUrl"), .size = 40, .ring = 0}));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(staffLine(Json::str(u, u"nickname") + QStringLiteral("  @") + Json::str(u, u"username"),
                               ZomlyTheme::body(14, 800, pal.text), QStringLiteral("userName")));
    // The agency's name is added only when the member carries an agency object; otherwise the line
    // is the e-mail alone.
    QString second = Json::str(u, u"email");
    if (const std::optional<QJsonObject> agency = Json::map(u.value(u"agency")))
        second += QStringLiteral(" · ") + Json::str(*agency, u"tradeName");
    texts->addWidget(staffLine(second, ZomlyTheme::body(12.5, 500, pal.muted), QStringLiteral("userLine")));
    row->addLayout(texts, 1);
    if (Json::isTrue(u, u"reviewAccount"))
        row->addWidget(staffTag(I18n::t(QStringLiteral("Revisão")), ZomlyTheme::body(12, 600, pal.muted), QStringLiteral("userReview")));
    // An empty optional never equals -2, so a member without a readable level isn't drawn in red.
    const bool blocked = Json::integer(u.value(u"permission")) == -2;
    row->addWidget(staffTag(levelLabel(u.value(u"permission")), ZomlyTheme::body(13, 800, blocked ? kUsersRed : pal.yellow),
                            QStringLiteral("userLevel")));
    QPointer<AdminUsers> self(this);
    // The callback keeps its own copy of the member, so edit() works on the data this card shows.
    auto *card = new Panel({.child = inner, .inset = {14, 12, 14, 12}, .onTap = [self, u] {
                                if (self)
                                    self->edit(u);
                            }});
    card->setObjectName(QStringLiteral("user:") + Json::str(u, u"username"));
    return card;
}

// Runs the whole dialog from opening to saving. The agencies are fetched first because the
// drop-down needs them, and if that fails no dialog opens.
QCoro::Task<void> AdminUsers::edit(QJsonObject user)
{
    QPointer<AdminUsers> self(this);
    auto agenciesCall = Message::guard(this, Api::get(QStringLiteral("/agency")));
    const std::optional<QJsonValue> agencies = co_await std::move(agenciesCall);
    if (!self || !agencies || !Ui::mounted(self))
        co_return;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // Shared with the callbacks, since the picks are read after the dialog has closed, when its
    // widgets may be gone. The same holds for side and picked below.
    auto chosen = std::make_shared<Choices>(choicesOf(user));
    if (!knownLevel(chosen->level))
        chosen->level = 0; // shown as "Usuário"; sent only when picked
    // The level as the server sent it, kept because chosen->level may just have been replaced by 0
    // for display.
    const int startLevel = int(Json::integer(user, u"permission", 0));

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(staffLine(QStringLiteral("@") + Json::str(user, u"username") + QStringLiteral(" · ") + Json::str(user, u"email"),
                             ZomlyTheme::body(13, 500, pal.muted)));
    // "side": what the two wallet buttons ask for once the dialog is closed.
    auto side = std::make_shared<int>(0);
    auto *coins = new GhostButton({.label = I18n::t(QStringLiteral("Dar moedas de cortesia")),
                                   .onTap = [content, side] {
                                       *side = 1;
                                       // side is set before the close, because edit() reads it
                                       // once the dialog has answered. Closing with false keeps
                                       // the answer from counting as a save.
                                       Navigator::close(content, false);
                                   },
                                   .icon = kUsersGift});
    coins->setObjectName(QStringLiteral("giveCoins"));
    auto *adjust = new GhostButton({.label = I18n::t(QStringLiteral("Ajustar ganhos")),
                                    .onTap = [content, side] {
                                        *side = 2;
                                        Navigator::close(content, false);
                                    },
                                    .icon = kUsersTune});
    adjust->setObjectName(QStringLiteral("adjustEarnings"));
    col->addWidget(coins);
    col->addWidget(adjust);
    QList<QPair<QVariant, QString>> levelChoices;
    for (const auto &l : levels())
        levelChoices << qMakePair(QVariant(l.first), l.second);
    auto *level = new DropDown(I18n::t(QStringLiteral("Nível de acesso")), levelChoices, chosen->level);
    level->setObjectName(QStringLiteral("userLevelPick"));
    // An invalid QVariant stands for no agency; the agency's onPick turns it back into JSON null.
    QList<QPair<QVariant, QString>> agencyChoices{{QVariant(), I18n::t(QStringLiteral("Sem agência"))}};
    for (const QJsonObject &a : Json::maps(agencies->toArray()))
        agencyChoices << qMakePair(QVariant(staffId(a.value(u"id"))), Json::str(a, u"tradeName"));
    auto *agency = new DropDown(I18n::t(QStringLiteral("Agência do streamer")), agencyChoices,
                                chosen->agencyId.isString() ? QVariant(chosen->agencyId.toString()) : QVariant());
    agency->setObjectName(QStringLiteral("userAgencyPick"));
    // An agency can be picked only for level 1. Disabling the box doesn't touch chosen->agencyId,
    // so moving away from level 1 and back keeps the pick.
    agency->setEnabled(chosen->level == 1);
    // Tells a level the staff chose from the 0 that merely stands in for an unknown one.
    auto picked = std::make_shared<bool>(false);
    level->onPick = [chosen, agency, picked](const QVariant &v) {
        chosen->level = v.toInt();
        *picked = true;
        agency->setEnabled(chosen->level == 1);
    };
    agency->onPick = [chosen](const QVariant &v) {
        chosen->agencyId = v.isValid() ? QJsonValue(v.toString()) : QJsonValue(QJsonValue::Null);
    };
    col->addWidget(level);
    col->addWidget(agency);
    auto *reviewRow = new QHBoxLayout;
    auto *reviewTexts = new QVBoxLayout;
    reviewTexts->addWidget(staffLine(I18n::t(QStringLiteral("Conta de revisão das lojas")), ZomlyTheme::body(14, 700, pal.text)));
    reviewTexts->addWidget(staffLine(I18n::t(QStringLiteral("Compras pela Google/Apple viram moedas de teste e os presentes dela "
                                                            "não valem dinheiro")),
                                     ZomlyTheme::body(12, 500, pal.muted)));
    reviewRow->addLayout(reviewTexts, 1);
    auto *review = new Switch(chosen->review);
    review->setObjectName(QStringLiteral("userReviewSwitch"));
    // The switch is moved by hand through setOn(). It can move at once, as nothing is sent until
    // the dialog is saved.
    review->onChange = [chosen, review](bool on) {
        chosen->review = on;
        review->setOn(on);
    };
    reviewRow->addWidget(review, 0, Qt::AlignVCenter);
    col->addLayout(reviewRow);

    // From here on only the shared values are read and no longer the widgets, which belong to the
    // dialog.
    auto asking = StaffDialog::ask(this, Json::str(user, u"nickname"), content, I18n::t(QStringLiteral("Salvar")), false,
                                   QStringLiteral("userDialog"));
    const bool ok = co_await std::move(asking);
    if (!self || !Ui::mounted(self))
        co_return;
    // Tested before ok, because the wallet buttons close the dialog with false and would otherwise
    // look like a cancel.
    if (*side == 1) {
        auto give = giveCourtesyCoins(this, user);
        co_await std::move(give);
        co_return;
    }
    if (*side == 2) {
        const QString label = Json::str(user, u"nickname") + QStringLiteral(" (@") + Json::str(user, u"username") + QStringLiteral(")");
        const std::optional<QString> member = staffId(user.value(u"id"));
        auto run = adjustEarnings(this, label, member);
        co_await std::move(run);
        co_return;
    }
    if (!ok)
        co_return;
    // Take a member at level 2: the box shows level 0, but without a pick the result goes back to
    // 2, so changes() sees no difference and sends no permission. Once a level has been picked,
    // that one is sent.
    Choices result = *chosen;
    if (!*picked)
        result.level = startLevel; // an unknown level stays as it is unless one was picked
    auto saving = save(user, result);
    co_await std::move(saving);
}

// Asks where needed, sends the differences and reloads. The list is worked out once, before the
// first wait, so what is confirmed is also what is sent.
QCoro::Task<void> AdminUsers::save(QJsonObject user, Choices chosen)
{
    QPointer<AdminUsers> self(this);
    const QList<QPair<QString, QJsonObject>> list = changes(user, chosen);
    const int from = int(Json::integer(user, u"permission", 0));
    // Raising to administrator and blocking are asked first.
    for (const auto &c : list) {
        // changes() gives at most one permission entry, so at most one question is asked.
        if (c.first != QLatin1String("permission"))
            continue;
        const int to = c.second.value(u"permission").toInt();
        // Other moves need no question: going from 3 down to 1, or from -2 back to 0, is sent
        // straight away.
        if (to == from || (to != 3 && to != -2))
            continue;
        const QString name = Json::str(user, u"username");
        auto asking = to == 3 ? Message::confirm(this, I18n::t(QStringLiteral("Tornar administrador")),
                                                 I18n::t(QStringLiteral("@{0} passa a ver e mudar tudo no painel administrativo."), {name}),
                                                 I18n::t(QStringLiteral("Tornar administrador")))
                              : Message::confirm(this, I18n::t(QStringLiteral("Bloquear conta")),
                                                 I18n::t(QStringLiteral("@{0} sai de todos os aparelhos e não consegue mais entrar."), {name}),
                                                 I18n::t(QStringLiteral("Bloquear")), true);
        const bool ok = co_await std::move(asking);
        if (!self)
            co_return;
        // Refusing gives up the whole save: an agency or review change in the same list isn't sent
        // either.
        if (!ok) {
            auto reload = load();
            co_await std::move(reload);
            co_return;
        }
    }
    // One guard covers the whole chain, so a failure is reported once. Its result isn't looked at,
    // because the reload below is wanted either way: after a failure, earlier changes may already
    // be in force.
    if (!list.isEmpty()) {
        auto call = Message::guard(this, putChanges(staffId(user.value(u"id")), list));
        co_await std::move(call);
        if (!self)
            co_return;
    }
    if (!Ui::mounted(self))
        co_return;
    // Also reached when nothing differed, so saving an unchanged member simply refreshes the list.
    auto reload = load();
    co_await std::move(reload);
}
