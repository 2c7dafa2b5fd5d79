// The agency page: the access table, its texts and fields, and against the stand-in the team, the streamers,
// the split and the finance row with what each call sent; bad records, rows kept by id, and the pictures.
#include "activity/agency/AgencyDetail.h"
#include "activity/agency/AgencyRows.h"
#include "activity/walletAdmin/WalletAdmin.h"
#include "activity/dashboard/Dashboard.h"
#include "activity/statement/Statement.h"
#include "activity/withdraw/Withdraw.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "component/Ui/MoneyField.h"
#include "util/I18n.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "PanelSupport.h"
#include "support/PrintQString.h"

using paneltest::Host;

namespace {

const char *kCarla = "demo-admin-carla";
const char *kDiego = "demo-agency-diego";
const char *kRafa = "demo-streamer-rafa"; // Estrela Talentos' staff member with "canFinance" only

// A host signed in as the member of that token, with the member's own record (their agencies included).
std::unique_ptr<Host> signedIn(const char *token, QSize size = {1100, 900})
{
    // The refresh is awaited before the host is handed out, so a caller can push a page at once
    // without racing the loading of the member's record.
    auto h = std::make_unique<Host>(size, QJsonObject(), token);
    test::await(Session::refresh());
    return h;
}

// Pushes the page and returns a borrowed pointer: no test deletes it, and it must not be used once
// the host is gone. A load that never finishes is reported with EXPECT, since gtest's ASSERT
// macros cannot be used in a function that returns a value. The page then comes back without a
// record, and tests that dereference record() rely on it being there.
AgencyDetail *openPage(Host &h, const QString &id, std::optional<QString> section = std::nullopt)
{
    auto *page = new AgencyDetail(id, std::move(section));
    h.nav()->push(page);
    EXPECT_TRUE(test::waitUntil([&] { return page->record().has_value(); }));
    // Gives the event loop a moment after the record arrives, so that work queued by the load can
    // run before rows and texts are looked at.
    QTest::qWait(30);
    return page;
}

// The log keeps the body as text, so comparing it pins the order of the keys and the way numbers
// are written, not only the values. An entry without a body gives an empty string, which no
// expected body equals.
QString agencyRaw(const QJsonValue &entry) { return entry["body"].toString(); }

// Takes the second SafeText inside the named tile as its value. A missing tile, or one with fewer
// than two texts, gives an empty string, so the comparison in the test fails instead of reading
// past the list.
QString tileValue(QWidget *page, const QString &name)
{
    auto *tile = page->findChild<StatTile *>(name);
    if (!tile)
        return {};
    const auto texts = tile->findChildren<SafeText *>();
    return texts.size() > 1 ? texts.at(1)->text() : QString();
}

// Waits for the dialog before searching it, because the dialog is opened by a task that is still
// running. The result is null when the dialog never shows or holds no child of that name and type,
// so callers assert on it before use.
template<class T>
T *inDialog(Host &h, const QString &dialog, const QString &name)
{
    QWidget *box = h.waitShown<QWidget>(dialog);
    return box ? box->findChild<T *>(name) : nullptr;
}

// Sets the field's whole text through its controller, replacing any prefilled value rather than
// appending to it. The ASSERT leaves only this helper: after a missing field the calling test
// carries on with its next line.
void type(Host &h, const QString &dialog, const QString &field, const QString &text)
{
    auto *f = inDialog<Field>(h, dialog, field);
    ASSERT_TRUE(f) << field.toStdString();
    f->params().controller->setText(text);
}

// Searches for the row on each call instead of keeping a chip, because a member whose entry
// changed may get a new row widget and an older pointer would then be stale. Null means that the
// row or the chip is absent.
Chip *chipOf(AgencyDetail *page, const QString &member, const QString &flag)
{
    QWidget *row = page->row("members", member);
    return row ? row->findChild<Chip *>("flag:" + flag) : nullptr;
}

} // namespace

TEST(AgencyAccess, BlocksByRightsStateAndSection)
{
    const QJsonObject active{{"isActive", true}, {"owner", QJsonObject{{"nickname", "Diego"}}}};
    // This record differs from the active one in two ways: it is inactive and it names no owner.
    // The administrator therefore loses both review and invite with it, while the agency's owner,
    // who has no review to lose, loses only invite.
    const QJsonObject inactive{{"isActive", false}};
    const QJsonObject none;
    const QJsonObject finance{{"role", "STAFF"}, {"canFinance", true}};
    const QJsonObject streamers{{"role", "STAFF"}, {"canStreamers", true}};
    const QJsonObject withdraw{{"role", "STAFF"}, {"canWithdraw", true}};
    const QJsonObject owner{{"role", "OWNER"}};
    using S = std::optional<QString>;
    // Shown, in order: data review split finance adjust withdraw members add memberControls streamers invite
    // removeStreamer cancelInvite.
    const struct
    {
        const char *what;
        bool admin;
        QJsonObject access;
        QJsonObject record;
        S section;
        // One digit per block, in the order listed above. For "canFinance only", 1001001001000 has
        // ones at places 1, 4, 7 and 10: data, finance, members and streamers. For "canStreamers,
        // active", places 11 and 13 are also set but 12 is not, so that right covers inviting and
        // cancelling an invite but not removing a streamer.
        const char *shown;
    } cases[] = {
        {"outsider", false, none, active, S(), "1000001000000"},
        {"canFinance only", false, finance, active, S(), "1001001001000"},
        {"canWithdraw only", false, withdraw, active, S(), "1000011000000"},
        {"canStreamers, active", false, streamers, active, S(), "1000001001101"},
        {"canStreamers, inactive", false, streamers, inactive, S(), "1000001001001"},
        {"owner", false, owner, active, S(), "1001011111111"},
        {"owner, inactive", false, owner, inactive, S(), "1001011111011"},
        {"administrator", true, none, active, S(), "1111111111111"},
        {"administrator, no owner in the record", true, none, inactive, S(), "1011111111011"},
        {"administrator, data", true, none, active, S("data"), "1110100000000"},
        {"owner, data", false, owner, active, S("data"), "1000000000000"},
        {"owner, team", false, owner, active, S("team"), "0000001110000"},
        {"outsider, team", false, none, active, S("team"), "0000001000000"},
        {"canFinance, streamers", false, finance, active, S("streamers"), "0000000001000"},
        {"streamers without rights", false, withdraw, active, S("streamers"), "0000000000000"},
    };
    for (const auto &c : cases) {
        const AgencyBlocks b = AgencyBlocks::of(AgencyRights::of(c.admin, c.access), c.record, c.section);
        // The order here must match the digits of the table. A flag added or moved here means
        // changing the string of every case, or the comparison would pair a digit with the wrong
        // block.
        const bool flags[] = {b.data, b.review, b.adjustSplit, b.finance, b.adjustEarnings, b.withdraw, b.members,
                              b.addMember, b.memberControls, b.streamers, b.invite, b.removeStreamer, b.cancelInvite};
        // Joining the flags into one string lets a failed case print the full expected and actual
        // patterns, so the differing block can be read off by its position.
        QString shown;
        for (bool f : flags)
            shown += f ? u'1' : u'0';
        EXPECT_EQ(shown, QString(c.shown)) << c.what;
    }
    // Any flag other than exactly true is no right.
    EXPECT_FALSE(AgencyRights::of(false, {{"canFinance", "true"}, {"canWithdraw", 1}}).finance);
    EXPECT_FALSE(AgencyRights::of(false, {{"canWithdraw", 1}}).withdraw);
}

// Covers the page's static helpers alone. The split test further down relies on the same rules
// when it goes through the dialog.
TEST(AgencyAccess, TitlesFieldsAndShares)
{
    using S = std::optional<QString>;
    // The record has a trade name in the section checks too, which proves that a known section's
    // title wins over it. The trade name is used only without a section, and a missing record or a
    // name that is not text falls back to "Agência".
    const std::optional<QJsonObject> named = QJsonObject{{"tradeName", "Estrela Talentos"}};
    EXPECT_EQ(AgencyDetail::titleOf(S("team"), named), "Equipe");
    EXPECT_EQ(AgencyDetail::titleOf(S("streamers"), named), "Streamers");
    EXPECT_EQ(AgencyDetail::titleOf(S("data"), named), "Dados da agência");
    EXPECT_EQ(AgencyDetail::titleOf(S(), named), "Estrela Talentos");
    EXPECT_EQ(AgencyDetail::titleOf(S(), std::nullopt), "Agência");
    EXPECT_EQ(AgencyDetail::titleOf(S(), QJsonObject{{"tradeName", 7}}), "Agência");

    const struct
    {
        const char *text;
        // Two kinds of "nothing" are kept apart. A JSON null means the field was blank, which is a
        // valid entry that hands the share back; an empty optional means the text is no number,
        // which must stop the sending. So "   " reads as null while "12%" reads as nothing. "inf"
        // has to be refused explicitly because JSON cannot hold an infinite number.
        std::optional<QJsonValue> read;
    } reads[] = {{"12,5", QJsonValue(12.5)}, {"12.5", QJsonValue(12.5)}, {" 7 ", QJsonValue(7)},
                 {"", QJsonValue(QJsonValue::Null)}, {"   ", QJsonValue(QJsonValue::Null)}, {"abc", std::nullopt},
                 {"1,2,5", std::nullopt}, {"12%", std::nullopt}, {"inf", std::nullopt}};
    for (const auto &r : reads)
        EXPECT_EQ(AgencyDetail::read(r.text), r.read) << r.text;

    // The prefilled text uses a dot whatever the language, and read() accepts dot and comma alike,
    // so an untouched 12.5 reads back as the same number. A share stored as text, such as "30", is
    // treated as absent and leaves the field empty.
    EXPECT_EQ(AgencyDetail::prefill(30), "30");
    EXPECT_EQ(AgencyDetail::prefill(12.5), "12.5");
    EXPECT_EQ(AgencyDetail::prefill(QJsonValue::Null), "");
    EXPECT_EQ(AgencyDetail::prefill(QJsonValue()), "");
    EXPECT_EQ(AgencyDetail::prefill("30"), "");

    const QJsonValue null(QJsonValue::Null);
    // The agency's share comes first, the streamer's second. Both limits are inclusive: 100 and 0
    // pass, alone and as a sum. A null share is not checked, yet the other one still is, so 101
    // beside null is refused for its range. With 40 and 60.5 each share is in range and only the
    // sum, 100.5, is refused.
    EXPECT_EQ(AgencyDetail::splitRefusal(12.5, 70), std::nullopt);
    EXPECT_EQ(AgencyDetail::splitRefusal(null, null), std::nullopt);
    EXPECT_EQ(AgencyDetail::splitRefusal(100, 0), std::nullopt);
    EXPECT_EQ(AgencyDetail::splitRefusal(101, null), std::optional<QString>("Cada parte vai de 0 a 100%."));
    EXPECT_EQ(AgencyDetail::splitRefusal(null, -1), std::optional<QString>("Cada parte vai de 0 a 100%."));
    EXPECT_EQ(AgencyDetail::splitRefusal(40, 60.5), std::optional<QString>("A agência e o streamer somam mais de 100%."));

    // The body of the add-member call is compared as text further down with its flags in this same
    // order.
    const QStringList order{"canFinance", "canWithdraw", "canStreamers"};
    QStringList got;
    for (const auto &f : AgencyDetail::flagLabels())
        got << f.first;
    EXPECT_EQ(got, order);
}

// The steps build on each other and cannot be reordered freely. Members go from 2 to 3 and back to
// 2, invites from 1 to 2 to 1, and streamers from 40 to 39. Later steps pick entries by index,
// which holds only while the earlier ones succeeded.
TEST(AgencyPage, TheOwnersTeamAndStreamersAgainstTheService)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    auto h = signedIn(kDiego);
    AgencyDetail *page = openPage(*h, "501");
    const AgencyBlocks b = page->blocks();
    EXPECT_TRUE(b.finance && b.withdraw && b.addMember && b.invite && !b.review && !b.adjustEarnings);
    EXPECT_EQ(page->rowCount("members"), 2);
    EXPECT_EQ(page->rowCount("streamers"), 40);
    EXPECT_EQ(page->rowCount("invites"), 1);
    EXPECT_EQ(paneltest::texts(page, "memberLine").first(), "Proprietária");
    // The owner's row is found under "owner-501", whereas the other members' rows go by their
    // plain id, such as "1" or "2".
    EXPECT_FALSE(page->row("members", "owner-501")->findChild<Chip *>()) << "the owner's card has no chips";
    EXPECT_FALSE(page->row("members", "owner-501")->findChild<QWidget *>("memberRemove"));
    EXPECT_EQ(page->findChild<SectionTitle *>("streamersTitle")->findChild<SafeText *>()->text(), "Streamers (40)");

    // Adding: the login as typed, the flags in their order.
    s->clearLog();
    // The task is started but not awaited yet, because it finishes only once the dialog is
    // answered. The order is the same for every dialog here: start, fill in, press, then await;
    // awaiting first would leave nobody to press the button.
    auto adding = page->addMember();
    type(*h, "memberDialog", "memberLogin", " @ana ");
    auto *tick = inDialog<QAbstractButton>(*h, "memberDialog", "tick:canWithdraw");
    ASSERT_TRUE(tick);
    tick->click();
    EXPECT_TRUE(test::saveShot(*h->root, "agency", "dialog-add-member"));
    ASSERT_TRUE(h->press("Adicionar"));
    test::await(std::move(adding));
    const QJsonArray posts = paneltest::requests(s, "POST", "/agency/501/members");
    ASSERT_EQ(posts.size(), 1);
    // Flags that were not ticked are sent as false rather than left out. The login keeps its outer
    // blanks, unlike the invite below, whose login is trimmed before it is sent.
    EXPECT_EQ(agencyRaw(posts.first()), R"({"login":" @ana ","canFinance":false,"canWithdraw":true,"canStreamers":false})");
    ASSERT_EQ(page->rowCount("members"), 3);

    // A chip sends only its flag and moves with the reply; the other rows stay the same widgets.
    QWidget *rafaRow = page->row("members", "1");
    // Member "2" is the one just added, with canFinance unticked, so the chip has to start
    // unselected.
    Chip *chip = chipOf(page, "2", "canFinance");
    ASSERT_TRUE(chip && chip->isEnabled());
    EXPECT_FALSE(chip->selected());
    s->clearLog();
    // Index 2 is the new member: the owner is at 0 and member "1" at 1. Calling setMember
    // directly, instead of clicking the chip, gives a task to await, so the reply has been handled
    // before the checks.
    test::await(page->setMember(page->record()->value("members").toArray().at(2).toObject(), "canFinance", true));
    const QJsonArray puts = paneltest::requests(s, "PUT", "/agency/501/members/2");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(agencyRaw(puts.first()), R"({"canFinance":true})");
    EXPECT_TRUE(chipOf(page, "2", "canFinance")->selected());
    EXPECT_EQ(page->row("members", "1"), rafaRow) << "a row whose entry did not change is kept";

    // A failed chip leaves it as it was.
    s->scriptJson("PUT", "/agency/501/members/2", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}});
    test::await(page->setMember(page->record()->value("members").toArray().at(2).toObject(), "canFinance", false));
    EXPECT_TRUE(chipOf(page, "2", "canFinance")->selected());
    // The notice shows the service's own text, taken from "msg" inside the "$error" object.
    EXPECT_EQ(test::noticeText(*h->root), "Fora do ar.");

    // Inviting: trimmed; blank sends nothing.
    s->clearLog();
    auto blank = page->inviteStreamer();
    type(*h, "inviteDialog", "inviteLogin", "   ");
    ASSERT_TRUE(h->press("Convidar"));
    // Awaiting the task to its end comes before reading the log; otherwise an empty list could
    // just mean that the request had not gone out yet.
    test::await(std::move(blank));
    EXPECT_TRUE(paneltest::requests(s, "POST", "/agency/501/streamers").isEmpty());
    auto inviting = page->inviteStreamer();
    type(*h, "inviteDialog", "inviteLogin", "  eva@zomly.test ");
    EXPECT_TRUE(test::saveShot(*h->root, "agency", "dialog-invite"));
    ASSERT_TRUE(h->press("Convidar"));
    test::await(std::move(inviting));
    const QJsonArray invites = paneltest::requests(s, "POST", "/agency/501/streamers");
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(agencyRaw(invites.first()), R"({"login":"eva@zomly.test"})");
    EXPECT_EQ(page->rowCount("invites"), 2);
    EXPECT_EQ(test::noticeText(*h->root), "Convite enviado! Avisamos quando o streamer responder.");

    // Cancelling and removing ask first (no sends nothing).
    s->clearLog();
    // This is the invite sent a moment ago, at index 1 after the one that was there from the
    // start. The same copy serves both attempts, since the first is declined and leaves the list
    // as it was.
    const QJsonObject invite = page->record()->value("invites").toArray().at(1).toObject();
    auto cancelling = page->cancelInvite(invite);
    // The two labels are easy to mix up: "Cancelar" closes the question and keeps the invite,
    // "Cancelar convite" carries it out. Waiting for the longer one makes sure the question is up
    // before it is declined.
    ASSERT_TRUE(test::waitUntil([&] { return h->dialogShows("Cancelar convite"); }));
    ASSERT_TRUE(h->press("Cancelar"));
    test::await(std::move(cancelling));
    EXPECT_TRUE(paneltest::requests(s, "DELETE", "/agency/501/invites/inv-501-u8").isEmpty());
    cancelling = page->cancelInvite(invite);
    ASSERT_TRUE(h->press("Cancelar convite"));
    test::await(std::move(cancelling));
    EXPECT_EQ(paneltest::requests(s, "DELETE", "/agency/501/invites/inv-501-u8").size(), 1);
    EXPECT_EQ(page->rowCount("invites"), 1);
    auto removing = page->removeStreamer(page->record()->value("streamers").toArray().at(2).toObject());
    ASSERT_TRUE(h->press("Tirar"));
    test::await(std::move(removing));
    EXPECT_EQ(paneltest::requests(s, "DELETE", "/agency/501/streamers/9101").size(), 1);
    EXPECT_EQ(page->rowCount("streamers"), 39);
    auto leaving = page->removeMember(page->record()->value("members").toArray().at(2).toObject());
    ASSERT_TRUE(h->press("Remover"));
    test::await(std::move(leaving));
    // The DELETE carries an empty JSON object as its body, not an empty text.
    EXPECT_EQ(agencyRaw(paneltest::requests(s, "DELETE", "/agency/501/members/2").first()), "{}");
    EXPECT_EQ(page->rowCount("members"), 2);
}

TEST(AgencyPage, AStaffMemberSeesWhatTheRightsGiveAndTheServiceRefusesTheRest)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    auto h = signedIn(kRafa);
    AgencyDetail *page = openPage(*h, "501");
    const AgencyBlocks b = page->blocks();
    EXPECT_TRUE(b.finance && b.streamers && !b.withdraw && !b.invite && !b.cancelInvite && !b.removeStreamer);
    EXPECT_TRUE(page->findChild<QWidget *>("agencyFinance")->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("agencyWithdraw")->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("streamerInvite")->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("memberAdd")->isVisible());
    // A chip without the right to change it stays on the row but disabled, so the member's flags
    // can still be read.
    EXPECT_FALSE(chipOf(page, "1", "canFinance")->isEnabled()) << "others' chips only show the state";
    // Buttons that belong to a row are not created at all without the right, so the test looks for
    // an empty list. The page's own buttons above do exist and are merely hidden, which is why
    // those are checked with isVisible().
    EXPECT_TRUE(page->findChildren<QWidget *>("streamerRemove").isEmpty());
    EXPECT_TRUE(page->findChildren<QWidget *>("inviteCancel").isEmpty());

    // Hidden is not protection: each call straight from the staff member's token is refused.
    const struct
    {
        const char *verb;
        const char *path;
        QJsonObject body;
    } calls[] = {
        {"POST", "/agency/501/members", {{"login", "@ana"}, {"canFinance", true}}},
        {"PUT", "/agency/501/members/1", {{"canWithdraw", true}}},
        {"DELETE", "/agency/501/members/1", {}},
        {"POST", "/agency/501/streamers", {{"login", "@eva"}}},
        {"DELETE", "/agency/501/streamers/2", {}},
        {"DELETE", "/agency/501/invites/inv-501-mel", {}},
        {"PUT", "/agency/501/split", {{"agencyPercent", 50}, {"streamerPercent", 50}}},
        {"GET", "/wallet/admin/balance?AgencyId=501", {}},
        {"POST", "/wallet/admin/adjustment", {{"AgencyId", "501"}, {"amountCentavos", 100}, {"reason", "abc"}}},
        {"POST", "/wallet/admin/courtesy", {{"UserId", "6"}, {"coins", 5}}},
        {"POST", "/wallet/withdrawal", {{"ownerType", "AGENCY"}, {"AgencyId", 501}, {"amountCentavos", 2000}}},
    };
    // These calls bypass the page altogether. A reply counts as refused when it holds an "$error"
    // object, whatever its code or text.
    for (const auto &c : calls)
        EXPECT_TRUE(s->call(c.verb, c.path, c.body, kRafa)["$error"].isObject()) << c.verb << " " << c.path;
    // The owner may not change the split nor move money by hand.
    EXPECT_TRUE(s->call("PUT", "/agency/501/split", QJsonObject{{"agencyPercent", 10}}, kDiego)["$error"].isObject());
    EXPECT_TRUE(s->call("GET", "/wallet/admin/balance?AgencyId=501", {}, kDiego)["$error"].isObject());
    // What the right gives is served: the statement.
    EXPECT_TRUE(s->call("GET", "/wallet/agency/501/statement?limit=1", {}, kRafa)["rows"].isArray());
    // An outsider reads nothing of the agency.
    EXPECT_TRUE(s->call("GET", "/agency/501", {}, "demo-member-ana")["$error"].isObject());
    EXPECT_TRUE(test::saveShot(*h->root, "agency", "page-finance-staff"));
}

TEST(AgencyPage, TheAdministratorsSplitFinanceRowAndReloads)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    auto h = signedIn(kCarla);
    AgencyDetail *page = openPage(*h, "501");
    EXPECT_TRUE(page->findChild<QWidget *>("AgencyReview"));
    // The 20% is the platform's general share, as the note below it says, not one the agency owns.
    // That is why the tile shows a number while the editor's field opens empty.
    EXPECT_EQ(tileValue(page, "tile:agency"), "20%");
    EXPECT_EQ(paneltest::texts(page, "splitNote"), QStringList{"Segue o parâmetro geral da plataforma."});

    // The editor opens empty for shares the agency does not have; 12,5 and 70 go as numbers, agency first.
    s->clearLog();
    auto editing = page->editSplit();
    auto *agency = inDialog<Field>(*h, "splitDialog", "splitAgency");
    ASSERT_TRUE(agency);
    EXPECT_EQ(agency->text(), "");
    type(*h, "splitDialog", "splitAgency", "12,5");
    type(*h, "splitDialog", "splitStreamer", " 70 ");
    EXPECT_TRUE(test::saveShot(*h->root, "agency", "dialog-split"));
    ASSERT_TRUE(h->press("Salvar"));
    test::await(std::move(editing));
    QJsonArray puts = paneltest::requests(s, "PUT", "/agency/501/split");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(agencyRaw(puts.first()), R"({"agencyPercent":12.5,"streamerPercent":70})");
    EXPECT_EQ(tileValue(page, "tile:agency"), "12,5%");
    // The platform gets the remainder: 100 - 12.5 - 70 = 17.5, written with a comma in Portuguese.
    EXPECT_EQ(tileValue(page, "tile:platform"), "17,5%");
    EXPECT_EQ(paneltest::texts(page, "splitNote"), QStringList{"Percentual próprio desta agência."});
    // An open page has to follow a change of language, here in its decimal sign. Portuguese is set
    // again afterwards because the notices below are compared in that language.
    test::await(I18n::set("en"));
    QTest::qWait(30);
    EXPECT_EQ(tileValue(page, "tile:agency"), "12.5%");
    test::await(I18n::set("pt"));
    QTest::qWait(30);

    // The shares read back as the service sent them; out of range, or no number, sends nothing.
    const struct
    {
        const char *agency;
        const char *streamer;
        // Each row hits a different stop: 150 breaks the range, 40 + 70 = 110 breaks the sum, and
        // "doze" is not a number at all, so it ends in the general error notice instead of one
        // about shares.
        const char *notice;
    } refused[] = {{"150", "", "Cada parte vai de 0 a 100%."},
                   {"40", "70", "A agência e o streamer somam mais de 100%."},
                   {"doze", "70", "Opa, deu um erro inesperado. Tente de novo."}};
    for (const auto &r : refused) {
        s->clearLog();
        editing = page->editSplit();
        auto *again = inDialog<Field>(*h, "splitDialog", "splitAgency");
        ASSERT_TRUE(again);
        // The field shows 12.5 with a dot although the tile shows a comma. Since every turn opens
        // the editor anew, this also proves that the refused entry before it did not change the
        // stored share.
        EXPECT_EQ(again->text(), "12.5");
        type(*h, "splitDialog", "splitAgency", r.agency);
        type(*h, "splitDialog", "splitStreamer", r.streamer);
        ASSERT_TRUE(h->press("Salvar"));
        test::await(std::move(editing));
        EXPECT_TRUE(paneltest::requests(s, "PUT", "/agency/501/split").isEmpty()) << r.agency;
        EXPECT_EQ(test::noticeText(*h->root), QString(r.notice));
    }
    // Blanks hand both shares back.
    s->clearLog();
    editing = page->editSplit();
    type(*h, "splitDialog", "splitAgency", "  ");
    type(*h, "splitDialog", "splitStreamer", "");
    ASSERT_TRUE(h->press("Salvar"));
    test::await(std::move(editing));
    puts = paneltest::requests(s, "PUT", "/agency/501/split");
    ASSERT_EQ(puts.size(), 1);
    // Both keys are sent with an explicit null. A field with only blanks and an empty one come out
    // the same.
    EXPECT_EQ(agencyRaw(puts.first()), R"({"agencyPercent":null,"streamerPercent":null})");

    // Closing the statement, the dashboard or the withdrawal loads the agency once.
    for (const char *button : {"agencyStatement", "agencyDashboard", "agencyWithdraw"}) {
        s->clearLog();
        paneltest::click(page->findChild<QWidget *>(button));
        ASSERT_TRUE(test::waitUntil([&] { return h->nav()->top() != page; })) << button;
        QWidget *top = h->nav()->top();
        EXPECT_TRUE(qobject_cast<Statement *>(top) || qobject_cast<DashboardPage *>(top) || qobject_cast<Withdraw *>(top)) << button;
        // Waits before reading the log, so that a reload set off by merely opening the other page
        // would be noticed. The only load allowed is the one after pop().
        QTest::qWait(100);
        EXPECT_TRUE(paneltest::requests(s, "GET", "/agency/501").isEmpty());
        h->nav()->pop();
        ASSERT_TRUE(test::waitUntil([&] { return paneltest::requests(s, "GET", "/agency/501").size() == 1; })) << button;
        // waitUntil stops at the first request, so a second load right behind it would be missed
        // without this further wait and the count after it.
        QTest::qWait(100);
        EXPECT_EQ(paneltest::requests(s, "GET", "/agency/501").size(), 1) << button;
    }
    // The log was last cleared before the "agencyWithdraw" turn, so the statement request found
    // here belongs to that turn and not to the opening of the statement page.
    EXPECT_FALSE(paneltest::requests(s, "GET", "/wallet/agency/501/statement").isEmpty());
}

TEST(AgencyPage, BadRecordsNeverCrash)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    auto h = signedIn(kDiego);
    // Every field has the wrong type or an extreme value, and the lists mix maps with numbers,
    // text and null. The page must skip what it cannot read and still show the rest.
    const QJsonObject junk{{"tradeName", QJsonArray{1}},
                           {"status", 5},
                           {"isActive", "yes"},
                           {"streamerPercent", "12"},
                           {"agencyPercent", 1e300},
                           {"members", QJsonArray{QJsonObject{{"id", 1}}, 7, "x", QJsonObject{{"id", 1}, {"user", "ana"}},
                                                  QJsonObject{{"role", "OWNER"}, {"user", QJsonArray()}}}},
                           {"streamers", QJsonArray{2, "bruno", QJsonValue::Null, QJsonObject{{"nickname", 3}}}},
                           {"invites", QJsonObject{{"id", 1}}}};
    s->scriptJson("GET", "/agency/501", 200, junk);
    AgencyDetail *page = openPage(*h, "501");
    // Of the five entries the number and the text are dropped, which leaves three maps. Two of
    // them share the id 1 and still get a row each.
    EXPECT_EQ(page->rowCount("members"), 3) << "maps only, a repeated id kept apart";
    EXPECT_EQ(page->rowCount("streamers"), 1);
    // The invites come as a single map instead of a list, so there is nothing to show.
    EXPECT_EQ(page->rowCount("invites"), 0);
    EXPECT_EQ(tileValue(page, "tile:streamer"), "0%") << "a percent as text counts as none";
    EXPECT_EQ(page->title(), "Agência");
    // A member without an id cannot be changed: nothing is sent.
    s->clearLog();
    test::await(page->setMember(QJsonObject{{"role", "STAFF"}}, "canFinance", true));
    // GET is let through because reloading is harmless here; the point is that no request that
    // changes something was sent.
    for (const QJsonValue &e : s->log())
        EXPECT_EQ(e["method"].toString(), "GET") << e["path"].toString().toStdString();
    // A list where a map is expected keeps the shown record.
    s->scriptJson("GET", "/agency/501", 200, QJsonArray{1, 2});
    // The reply has status 200 but is a list, so it is not taken as a record. The three rows still
    // shown come from the junk record before it.
    test::await(page->load());
    EXPECT_EQ(page->rowCount("members"), 3);
    // A record without any percent: every tile reads 0 %.
    s->scriptJson("GET", "/agency/501", 200, QJsonObject{{"id", 501}, {"tradeName", "Estrela Talentos"}});
    test::await(page->load());
    // Tiles awaiting deletion still answer to the same object names, so findChild could return an
    // old one and its old text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the replaced tiles go
    // The platform's tile reads 0% here too, not the 100% that a plain remainder would give when
    // both shares are missing.
    for (const char *t : {"tile:streamer", "tile:agency", "tile:platform"})
        EXPECT_EQ(tileValue(page, t), "0%") << t;
}

// Lets a load start first and answer last, with a member change in between. The late record must
// be dropped whole, so both its changed name and its outdated flag are checked.
TEST(AgencyPage, AnOlderReplyNeverReplacesANewerOne)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    auto h = signedIn(kDiego);
    AgencyDetail *page = openPage(*h, "501");
    // A copy taken before the change, so it still holds the old canWithdraw. The altered trade
    // name makes it plain whether this copy ever reached the page.
    QJsonObject slow = *page->record();
    slow["tradeName"] = "Antiga";
    s->scriptJson("GET", "/agency/501", 200, slow, 600);
    auto loading = page->load();
    // Lets the GET go out before the PUT. Without the pause the load might not be the older
    // request, and the test would prove nothing.
    QTest::qWait(50);
    test::await(page->setMember(page->record()->value("members").toArray().at(1).toObject(), "canWithdraw", true));
    // Awaited only now, so the late reply has arrived before the checks; checking sooner would
    // pass even if it later replaced the record.
    test::await(std::move(loading));
    EXPECT_EQ(page->record()->value("tradeName").toString(), "Estrela Talentos");
    EXPECT_TRUE(chipOf(page, "1", "canWithdraw")->selected());
}

TEST(AgencyPage, Pictures)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    const struct
    {
        const char *token;
        const char *section;
        const char *name;
    } shots[] = {{kDiego, nullptr, "page-owner"}, {kCarla, nullptr, "page-admin"}, {kRafa, nullptr, "page-finance-staff"},
                 {kDiego, "data", "section-data"},
                 {kDiego, "team", "section-team"}, {kDiego, "streamers", "section-streamers"}};
    // Each picture gets a new host, because the token and the width are fixed when the host is
    // made. Six views in two widths give twelve pictures, plus one extra of the owner's wide page
    // scrolled down.
    for (const auto &shot : shots) {
        for (const auto &[width, suffix] : {std::pair{460, "-narrow"}, std::pair{1200, "-wide"}}) {
            auto h = signedIn(shot.token, {width, 900});
            std::optional<QString> section;
            // The check for null is needed: QString(nullptr) would make a section that is present
            // but empty, instead of no section.
            if (shot.section)
                section = QString(shot.section);
            AgencyDetail *page = openPage(*h, "501", section);
            QTest::qWait(300);
            EXPECT_TRUE(test::saveShot(*h->root, "agency", QString(shot.name) + suffix));
            if (QString(shot.name) == "page-owner" && width > 1000) {
                // Scrolls to 1400 pixels above the end to bring the lower part of the page into
                // the picture. On a shorter page the scroll bar limits the value to its own range.
                page->scroll()->verticalScrollBar()->setValue(page->scroll()->verticalScrollBar()->maximum() - 1400);
                QTest::qWait(100);
                EXPECT_TRUE(test::saveShot(*h->root, "agency", "page-owner-team-wide"));
            }
        }
    }
}

// Opens each dialog in a narrow window, takes its picture and cancels it. The lambdas capture the
// host and the page by reference, which works because they run inside this function only.
TEST(AgencyPage, DialogPicturesNarrow)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    auto h = signedIn(kCarla, {460, 900});
    AgencyDetail *page = openPage(*h, "501");
    // The courtesy dialog is opened by a free function that takes a widget as its context, so it
    // is given the page on top; the others are methods of the page.
    QWidget *ctx = h->nav()->top();
    const struct
    {
        const char *name;
        std::function<QCoro::Task<void>()> open;
        const char *dialog;
        std::function<void()> fill;
        const char *next; // a button pressed before the picture, then the one that closes
    } dialogs[] = {
        {"dialog-add-member-narrow", [&] { return page->addMember(); }, "memberDialog",
         [&] { type(*h, "memberDialog", "memberLogin", "@ana"); }, nullptr},
        {"dialog-invite-narrow", [&] { return page->inviteStreamer(); }, "inviteDialog",
         [&] { type(*h, "inviteDialog", "inviteLogin", "eva@zomly.test"); }, nullptr},
        {"dialog-split-narrow", [&] { return page->editSplit(); }, "splitDialog", [] {}, nullptr},
        {"dialog-adjust-refused-narrow", [&] { return page->adjust(); }, "adjustDialog",
         [&] {
             QWidget *box = h->waitShown<QWidget>("adjustDialog");
             // The dot sets this picture apart from the confirm one below, which uses "10,50" with
             // the same reason.
             box->findChild<MoneyField *>("adjustAmount")->controller()->setText("10.50");
             box->findChild<Field *>("adjustReason")->params().controller->setText("Bônus de dezembro");
         },
         nullptr},
        {"dialog-adjust-confirm-narrow", [&] { return page->adjust(); }, "adjustDialog",
         [&] {
             QWidget *box = h->waitShown<QWidget>("adjustDialog");
             box->findChild<MoneyField *>("adjustAmount")->controller()->setText("10,50");
             box->findChild<Field *>("adjustReason")->params().controller->setText("Bônus de dezembro");
         },
         "Salvar"},
        {"dialog-courtesy-narrow", [&] { return giveCourtesyCoins(ctx, QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}}); },
         "courtesyDialog",
         [&] { h->waitShown<QWidget>("courtesyDialog")->findChild<Field *>("courtesyCoins")->params().controller->setText("100"); },
         nullptr},
    };
    // Every turn must end with its dialog closed, since all of them share one page. The adjust
    // dialog comes up twice in a row, and one left open could be mistaken for the next.
    for (const auto &d : dialogs) {
        s->clearLog();
        auto running = d.open();
        ASSERT_TRUE(h->waitShown<QWidget>(d.dialog)) << d.name;
        d.fill();
        // Only the confirm case presses a button here. "Salvar" leads to a further step that
        // "Cancelar" can still leave, and the log check below shows that this first press has sent
        // nothing but reads.
        if (d.next) {
            ASSERT_TRUE(h->press(d.next)) << d.name;
        }
        QTest::qWait(300);
        EXPECT_TRUE(test::saveShot(*h->root, "agency", d.name));
        ASSERT_TRUE(h->press("Cancelar")) << d.name;
        // The cancelled task has to run to its end before the log is read, so that a request sent
        // while closing would be caught as well.
        test::await(std::move(running));
        for (const QJsonValue &e : s->log())
            EXPECT_EQ(e["method"].toString(), "GET") << d.name << " " << e["path"].toString().toStdString();
    }
}
