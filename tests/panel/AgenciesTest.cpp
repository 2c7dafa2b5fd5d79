// The panels' tables by rights, the agencies list against the stand-in (queries, chips, the switch, late and junk
// replies), the review block (what it shows by record, the documents, the decisions), and the service's own
// refusal of non-administrators.
#include "activity/admin/AdminAgencies.h"
#include "activity/agency/MyAgency.h"
#include "activity/agencySignup/AgencyReview.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/panel/Panel.h"
#include "activity/panel/Panels.h"
#include "activity/statement/Statement.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Browser.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/Realtime.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <memory>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;
using paneltest::queryOf;
using paneltest::texts;

namespace {

// Keeps the order of the entries, so the comparisons also check the order in which a panel lists
// them.
QStringList keys(const QList<PanelItem> &items)
{
    QStringList out;
    for (const PanelItem &i : items)
        out << i.key;
    return out;
}

// Returns once the first load is over, so callers can read cards and rows at once. The check is an
// EXPECT because gtest's fatal ASSERT works only in functions that return nothing.
AdminAgencies *openList(Host &h)
{
    auto *page = new AdminAgencies;
    h.nav()->push(page);
    EXPECT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    return page;
}

// Finds a card by its object name and gives null when there is none. The switch test looks its
// card up again after a reload instead of keeping the earlier pointer.
QWidget *card(AdminAgencies *page, const QString &id)
{
    for (QWidget *c : page->cards())
        if (c->objectName() == "agency:" + id)
            return c;
    return nullptr;
}

// A registration with sensible defaults: contract and selfie attached, CNPJ card missing, selfie
// not live. An undefined inCompany leaves the key out, while a null one is written as null.
QJsonObject record(const QString &status, const QJsonValue &inCompany, const QJsonObject &extra = {})
{
    QJsonObject r{{"id", 9}, {"tradeName", "Aurora"}, {"status", status}, {"cnpj", "12345678000195"},
                  {"owner", QJsonObject{{"name", "Ana Souza"}, {"username", "ana"}, {"email", "ana@zomly.test"},
                                        {"emailVerified", true}}},
                  {"documents", QJsonObject{{"contract", true}, {"cnpjCard", false}, {"selfie", true}}},
                  {"selfieLive", false}, {"selfieAt", "2026-12-14T11:30:00-03:00"}};
    if (!inCompany.isUndefined())
        r.insert("ownerInCompany", inCompany);
    // Comes last, so a key in extra also replaces a default.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace

TEST(Panels, EntriesFollowTheRightsReadOnce)
{
    Host h({1300, 860}, paneltest::diego(), "demo-agency-diego");
    struct Case
    {
        QJsonObject agency;
        // An owner has all five entries. A member starts from home and streamers; canFinance adds
        // finance and statement, canWithdraw adds withdraw. The rights must be JSON true: "true"
        // and 1 give nothing.
        QStringList items;
    } cases[] = {
        {{{"id", 501}, {"role", "OWNER"}, {"status", "APPROVED"}, {"tradeName", "Estrela Talentos"}},
         {"home", "finance", "streamers", "statement", "withdraw"}},
        {{{"id", 501}, {"role", "MEMBER"}}, {"home", "streamers"}},
        {{{"id", 501}, {"role", "MEMBER"}, {"canFinance", "true"}, {"canWithdraw", 1}}, {"home", "streamers"}},
        {{{"id", 501}, {"role", "MEMBER"}, {"canFinance", true}}, {"home", "finance", "streamers", "statement"}},
        {{{"id", 501}, {"role", "MEMBER"}, {"canWithdraw", true}}, {"home", "streamers", "withdraw"}},
    };
    // The settings are the same for each set of rights; just the entries change.
    for (const Case &c : cases) {
        const PanelShell::Params p = agencyPanel(c.agency);
        EXPECT_EQ(keys(p.items), c.items);
        EXPECT_EQ(keys(p.settings), QStringList({"data", "team"}));
        for (const PanelItem &i : p.items)
            EXPECT_EQ(i.framed, i.key == "home" || i.key == "finance") << i.key.toStdString();
    }
    EXPECT_EQ(agencyPanel({{"id", 1}}).subtitle, std::optional<QString>(QString())) << "no trade name: empty, not none";
    // An id no path may carry: the statement entry shows its error and asks the service nothing.
    for (const PanelItem &i : agencyPanel({{"id", ".."}, {"role", "OWNER"}}).items) {
        if (i.key != "statement")
            continue;
        // The page has no parent widget here, so the unique_ptr must delete it.
        std::unique_ptr<QWidget> page(i.builder());
        page->show(); // the frame takes its body in when first shown
        EXPECT_TRUE(test::waitUntil([&] { return page->findChild<QWidget *>("unreachableEntry") != nullptr; }));
        EXPECT_FALSE(qobject_cast<Statement *>(page.get()));
    }

    // Not approved: a member goes to the sign-up, an administrator to the full panel.
    const QJsonObject pending{{"id", 505}, {"role", "MEMBER"}, {"status", "PENDING"}};
    // Depths are compared, so a page pushed twice or not at all would show.
    const int depth = h.nav()->depth();
    openAgencyPanel(h.nav()->top(), pending);
    ASSERT_EQ(h.nav()->depth(), depth + 1);
    EXPECT_TRUE(qobject_cast<AgencySignup *>(h.nav()->top()));
    // The record's id is the number 505 and reaches the sign-up as text.
    EXPECT_EQ(static_cast<AgencySignup *>(h.nav()->top())->agencyId(), std::optional<QString>("505"));
    h.nav()->pop();
    // The platform panel opens for administrators only.
    openPlatformPanel(h.nav()->top());
    // Diego is no administrator, so the call pushes no page.
    EXPECT_EQ(h.nav()->depth(), depth);

    // The same pending record and MEMBER role now give all five entries, because the session's
    // user is an administrator.
    Session::instance().user = paneltest::carla();
    openAgencyPanel(h.nav()->top(), pending);
    auto *shell = qobject_cast<PanelShell *>(h.nav()->top());
    ASSERT_TRUE(shell);
    EXPECT_EQ(keys(shell->params().items).size(), 5);
    h.nav()->pop();

    // The platform panel's tables, with the two badges.
    const PanelShell::Params platform = platformPanel();
    EXPECT_EQ(keys(platform.items), QStringList({"home", "finance", "users", "agencies", "withdrawals", "reports", "inbox",
                                                 "statement", "withdraw"}));
    EXPECT_EQ(keys(platform.settings),
              QStringList({"general", "payments", "integrations", "comms", "videos", "catalog", "history"}));
    // The addresses are compared: an entry holds a pointer to the shared counter, so its badge can
    // follow later changes. Entry 3 is "agencies" and entry 6 is "inbox".
    EXPECT_EQ(platform.items.at(3).badge, &pendingAgencies());
    EXPECT_EQ(platform.items.at(6).badge, &Chat::instance().inbox);
    EXPECT_FALSE(platform.subtitle.has_value());
}

TEST(AdminAgencies, StartsOnTheCountAndSendsTheQueryAsTyped)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    // Set before the page is made, since the count decides which filter it opens on: above zero it
    // starts on the pending ones.
    pendingAgencies().set(2);
    s->clearLog();
    AdminAgencies *page = openList(h);
    EXPECT_EQ(page->statusFilter(), "PENDING");
    EXPECT_EQ(page->chips().first()->text(), "Aguardando análise (2)");
    EXPECT_TRUE(page->chips().first()->isChecked());
    QJsonArray lists = paneltest::requests(s, "GET", "/agency");
    ASSERT_EQ(lists.size(), 1);
    // An empty search is still sent as a key; compare "status", which is left out altogether for
    // "Todas".
    EXPECT_EQ(queryOf(lists.first()), QJsonObject({{"search", ""}, {"status", "PENDING"}}));
    EXPECT_EQ(page->rows().size(), 2);
    EXPECT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/agency/pending/count").isEmpty(); }))
        << "each load refreshes the count";

    // The chosen chip again: nothing. A search typed but not submitted goes with the next chip's load.
    s->clearLog();
    paneltest::click(page->chips().first());
    QTest::qWait(50);
    EXPECT_TRUE(paneltest::requests(s, "GET", "/agency").isEmpty());
    EXPECT_TRUE(page->chips().first()->isChecked()) << "a click on the chosen chip leaves it chosen";
    // Setting the text alone loads nothing; the field is read when the chip below starts its load.
    page->search()->setText("estrela");
    paneltest::click(page->chips().at(1));
    // Both conditions are needed. Right after the click the page may not be loading yet, and
    // loading() alone would let the test go on too early.
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading() && !paneltest::requests(s, "GET", "/agency").isEmpty(); }));
    EXPECT_EQ(queryOf(paneltest::requests(s, "GET", "/agency").first()),
              QJsonObject({{"search", "estrela"}, {"status", "APPROVED"}}));
    ASSERT_EQ(page->rows().size(), 1);
    // "Todas" sends no status.
    s->clearLog();
    page->search()->setText("");
    paneltest::click(page->chips().at(3));
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading() && !paneltest::requests(s, "GET", "/agency").isEmpty(); }));
    // The whole query is compared, so a "status" key with an empty value would fail as well.
    EXPECT_EQ(queryOf(paneltest::requests(s, "GET", "/agency").first()), QJsonObject({{"search", ""}}));
    EXPECT_EQ(page->rows().size(), 7);
    h.nav()->pop();

    // With nothing pending the list opens on "Todas" and the first chip has no count.
    pendingAgencies().set(0);
    // Each load asks for the count again. Without this reply the store's own pending agencies
    // would come back and bring the number back to the chip.
    s->script({{"method", "GET"}, {"path", "/agency/pending/count"}, {"status", 200}, {"json", QJsonObject{{"pending", 0}}}});
    AdminAgencies *all = openList(h);
    EXPECT_EQ(all->statusFilter(), "");
    EXPECT_EQ(all->chips().first()->text(), "Aguardando análise");
    EXPECT_TRUE(all->chips().last()->isChecked());
    // The chip follows the count live, the filter stays.
    pendingAgencies().set(3);
    // No reload is needed: the chip listens to the counter, while the filter chosen at opening
    // does not move.
    EXPECT_EQ(all->chips().first()->text(), "Aguardando análise (3)");
    EXPECT_EQ(all->statusFilter(), "");
    // The counter is shared by the whole program and outlives the page, so it goes back to zero
    // for the next test.
    pendingAgencies().set(0);
}

TEST(AdminAgencies, CardsAndTheSwitchThatWaitsForTheService)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    // With zero pending the page opens on "Todas", so a mix of statuses is a fitting reply.
    pendingAgencies().set(0);
    // Four kinds of row: one complete with its own split, one with most fields missing and markup
    // in its name, one pending with a readable date, and one rejected with a date that cannot be
    // read.
    const QJsonArray rows{
        QJsonObject{{"id", 1}, {"tradeName", "Própria"}, {"cnpj", "111"}, {"streamers", 4}, {"status", "APPROVED"},
                    {"streamerPercent", 65}, {"agencyPercent", 12.5}, {"customSplit", true}, {"isActive", true}},
        QJsonObject{{"id", 2}, {"tradeName", "<b>Geral</b>"}, {"cnpj", "222"}, {"status", "APPROVED"}},
        QJsonObject{{"id", 3}, {"tradeName", "Enviada"}, {"status", "PENDING"}, {"submittedAt", "2026-12-14T11:30:00-03:00"}},
        QJsonObject{{"id", 4}, {"tradeName", "Sem data"}, {"status", "REJECTED"}, {"submittedAt", "ontem"}},
    };
    // Two replies: one for the opening load and one for the reload after the switch.
    s->script({{"method", "GET"}, {"path", "/agency"}, {"status", 200}, {"json", rows}, {"times", 2}});
    AdminAgencies *page = openList(h);
    ASSERT_EQ(page->cards().size(), 4);
    QWidget *own = card(page, "1");
    EXPECT_EQ(texts(own, "agencyLine"), QStringList{"CNPJ 111 · 4 streamers"});
    // 12.5 is written with a decimal comma, and customSplit adds "(próprio)".
    EXPECT_EQ(texts(own, "agencySplit"), QStringList{"Streamer 65% · Agência 12,5% (próprio)"});
    QWidget *general = card(page, "2");
    // Missing percentages count as 0.
    EXPECT_EQ(texts(general, "agencySplit"), QStringList{"Streamer 0% · Agência 0%"});
    EXPECT_EQ(texts(general, "agencyName"), QStringList{"<b>Geral</b>"}) << "a trade name stays plain text";
    EXPECT_EQ(texts(card(page, "3"), "agencySubmitted").size(), 1);
    // The label stays and the date after it is empty.
    EXPECT_EQ(texts(card(page, "4"), "agencySubmitted"), QStringList{"Enviado em "});
    // An agency still waiting for its review has no switch, so null comes back.
    EXPECT_FALSE(AdminAgencies::switchOf(card(page, "3")));

    // The switch of an agency without "isActive" is off and asks for true; it moves only after the reload.
    Switch *sw = AdminAgencies::switchOf(general);
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->on());
    s->clearLog();
    // The delay keeps the request open long enough to look at the switch and click it again.
    s->script({{"method", "PUT"}, {"path", "/agency/2/active"}, {"status", 200}, {"json", QJsonObject{{"id", 2}}},
               {"delayMs", 300}});
    paneltest::click(sw);
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "PUT", "/agency/2/active").isEmpty(); }));
    EXPECT_FALSE(sw->on()) << "no move before the reply";
    paneltest::click(sw); // ignored while busy
    // The reload shows that the reply was taken in; before that the count of requests below would
    // prove little.
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/agency").isEmpty() && !page->loading(); }));
    const QJsonArray puts = paneltest::requests(s, "PUT", "/agency/2/active");
    // Two clicks, one request: the second came while the first was under way.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(paneltest::body(puts.first()), QJsonObject({{"isActive", true}}));

    // A refused switch reloads nothing and keeps the old state.
    s->clearLog();
    // The reload may have replaced the cards, so the test waits until agency 1 is found again.
    ASSERT_TRUE(test::waitUntil([&] { return card(page, "1") != nullptr; }));
    Switch *on = AdminAgencies::switchOf(card(page, "1"));
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->on());
    s->script({{"method", "PUT"}, {"path", "/agency/1/active"}, {"status", 500}, {"json", QJsonObject{}}});
    paneltest::click(on);
    ASSERT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "PUT", "/agency/1/active").isEmpty(); }));
    // A reload would start soon after the reply; this gives it time to show in the log.
    QTest::qWait(100);
    // The request carries the opposite of the state shown: on asks for false.
    EXPECT_EQ(paneltest::body(paneltest::requests(s, "PUT", "/agency/1/active").first()), QJsonObject({{"isActive", false}}));
    EXPECT_TRUE(paneltest::requests(s, "GET", "/agency").isEmpty());
    EXPECT_TRUE(on->on());
}

TEST(AdminAgencies, LateAndJunkRepliesNeitherWinNorCrash)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    pendingAgencies().set(0);
    AdminAgencies *page = openList(h);
    // The first of two loads answers last: the second's rows stay.
    s->script({{"method", "GET"}, {"path", "/agency"}, {"status", 200}, {"delayMs", 500},
               {"json", QJsonArray{QJsonObject{{"id", 1}, {"tradeName", "Antiga"}, {"status", "PENDING"}}}}});
    // Scripted replies are used in order, so the slow one goes to the first load and this quick
    // one to the second.
    s->script({{"method", "GET"}, {"path", "/agency"}, {"status", 200},
               {"json", QJsonArray{QJsonObject{{"id", 2}, {"tradeName", "Nova"}, {"status", "PENDING"}}}}});
    // QCoro tasks start running when called, so both requests are on their way before either is
    // awaited.
    auto first = page->load();
    auto second = page->load();
    test::await(std::move(second));
    // Waits for the slow reply as well. Without it the test could end before the old rows had
    // their chance to overwrite the new ones.
    test::await(std::move(first));
    ASSERT_EQ(page->rows().size(), 1);
    EXPECT_EQ(page->rows().first()["tradeName"].toString(), "Nova");

    // Rows of the wrong kinds, fields of the wrong kinds, a map where the list should be.
    s->script({{"method", "GET"}, {"path", "/agency"}, {"status", 200},
               {"json", QJsonArray{1, "x", QJsonValue::Null,
                                   QJsonObject{{"id", QJsonObject{}}, {"tradeName", 5}, {"status", 7}, {"streamers", "muitos"},
                                               {"customSplit", "sim"}, {"submittedAt", 3}},
                                   QJsonObject{{"id", "7"}, {"status", "APPROVED"}, {"streamerPercent", "60"}, {"isActive", "true"}}}}});
    // Five entries make two cards: the number, the text and the null are dropped, while both
    // objects stay, even the one whose fields all have the wrong kind.
    test::await(page->load());
    EXPECT_EQ(page->cards().size(), 2);
    Switch *sw = AdminAgencies::switchOf(card(page, "7"));
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->on()) << "only JSON true is on";
    // An object in place of the array counts as an empty list, so the cards of the load before
    // must go.
    s->script({{"method", "GET"}, {"path", "/agency"}, {"status", 200}, {"json", QJsonObject{{"rows", QJsonArray{}}}}});
    test::await(page->load());
    EXPECT_TRUE(page->cards().isEmpty());
    ASSERT_TRUE(page->emptyState());
    // A failed load leaves an empty list with the message of its filter.
    s->script({{"method", "GET"}, {"path", "/agency"}, {"status", 500}, {"json", QJsonObject{}}});
    // The click moves the filter to PENDING and the load it starts fails. The filter stays moved,
    // so the empty state speaks of agencies waiting for review.
    paneltest::click(page->chips().first());
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading() && page->statusFilter() == "PENDING"; }));
    ASSERT_TRUE(page->emptyState());
    EXPECT_TRUE(texts(page->emptyState(), QString()).contains("Nenhuma agência aguardando análise"));
}

TEST(AgencyReview, WhatItShowsByRecord)
{
    Host h({1300, 860});
    // Two fields decide what is compared here. The status gives the actions: both for PENDING,
    // approval alone for REJECTED, none for the others, unknown ones included. ownerInCompany
    // gives the first flag: true, false, or "could not compare" for anything else, such as null or
    // "sim".
    struct Case
    {
        QJsonObject agency;
        QString firstFlag;
        QStringList actions;
    } cases[] = {
        {record("PENDING", true), "O nome da conta aparece entre os sócios da empresa.", {"Recusar", "Aprovar agência"}},
        {record("REJECTED", false, {{"rejectReason", "Ilegível"}}),
         "O nome da conta não aparece entre os sócios na Receita. Confira no contrato social.", {"Aprovar agência"}},
        {record("DRAFT", QJsonValue()), "Não deu para comparar o nome da conta com os sócios.", {}},
        {record("APPROVED", "sim"), "Não deu para comparar o nome da conta com os sócios.", {}},
        {record("QUALQUER", true), "O nome da conta aparece entre os sócios da empresa.", {}},
    };
    for (const Case &c : cases) {
        auto *review = new AgencyReview(c.agency, nullptr);
        h.nav()->push(review);
        ASSERT_FALSE(review->flags().isEmpty());
        EXPECT_EQ(review->flags().first(), c.firstFlag);
        EXPECT_EQ(review->actions(), c.actions) << c.agency["status"].toString().toStdString();
        // The reason has a line of its own for a rejected record alone.
        EXPECT_EQ(review->findChildren<SafeText *>("rejectReason").size(), c.agency["status"] == "REJECTED" ? 1 : 0);
        h.nav()->pop();
    }
    // An unconfirmed e-mail, a simple selfie, and the rows before the links are loaded.
    QJsonObject unverified = record("PENDING", true);
    // toObject() returns a copy, so the changed owner must be put back into the record below.
    QJsonObject owner = unverified["owner"].toObject();
    owner["emailVerified"] = false;
    owner["name"] = "<img src=x>";
    unverified["owner"] = owner;
    auto *review = new AgencyReview(unverified, nullptr);
    h.nav()->push(review);
    EXPECT_TRUE(review->flags().contains("O e-mail da conta ainda não foi confirmado."));
    // Only the start is compared, because the date of the selfie follows in the bracket.
    EXPECT_TRUE(review->flags().last().startsWith("Selfie sem prova de vida: foto simples ("));
    // Whether a document is attached is known from the record itself, before its link has been
    // fetched.
    EXPECT_EQ(texts(review->findChild<QWidget *>("doc:contract"), "docState"), QStringList{"Anexado"});
    EXPECT_EQ(texts(review->findChild<QWidget *>("doc:cnpjCard"), "docState"), QStringList{"Não anexado"});
    EXPECT_EQ(texts(review, "ownerName"), QStringList{"<img src=x>"});
    EXPECT_EQ(texts(review, "ownerContact"), QStringList{"@ana · ana@zomly.test"});
    EXPECT_TRUE(review->findChild<QWidget *>("seeDocuments"));
    h.nav()->pop();
    // "documents" that is not a map, an owner that is not a map: nothing attached, empty lines.
    auto *junk = new AgencyReview(QJsonObject{{"id", 9}, {"status", 3}, {"documents", QJsonArray{true}}, {"owner", "x"}}, nullptr);
    h.nav()->push(junk);
    EXPECT_EQ(texts(junk->findChild<QWidget *>("doc:selfie"), "docState"), QStringList{"Não anexado"});
    // Name and e-mail are empty, and the fixed signs between them remain.
    EXPECT_EQ(texts(junk, "ownerContact"), QStringList{"@ · "});
    EXPECT_TRUE(junk->actions().isEmpty());
    h.nav()->pop();
}

TEST(AgencyReview, DocumentsAndDecisionsAgainstTheService)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    QList<QUrl> opened;
    // Takes the place of the real browser, so the test sees each address that would have been
    // opened. The function refers to the local list, which is why it is taken out again at the
    // end.
    Browser::opener = [&opened](const QUrl &u) {
        opened << u;
        return true;
    };
    // Fetched with the administrator's token, so the block starts from a record in the service's
    // own form.
    const QJsonObject lua = s->call("GET", "/agency/505", {}, "demo-admin-carla").toObject();
    ASSERT_EQ(lua["status"].toString(), "PENDING");
    QList<QJsonObject> changed;
    auto *review = new AgencyReview(lua, [&changed](const QJsonObject &r) { changed << r; });
    h.nav()->push(review);
    test::await(review->loadDocuments());
    ASSERT_TRUE(review->documentsLoaded());
    QTest::qWait(10);
    // Qt deletes a widget given to deleteLater() once the event loop gets to it, and until then
    // findChild would still find it. This forces those deletions before the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(review->findChild<QWidget *>("documentsNote")) << "the note goes with the button";
    // The contract is a PDF: a button that opens it outside; the card and the selfie are pictures.
    QWidget *contract = review->findChild<QWidget *>("doc:contract");
    auto *pdf = contract->findChild<QWidget *>("openPdf");
    ASSERT_TRUE(pdf);
    paneltest::click(pdf);
    ASSERT_EQ(opened.size(), 1);
    // The path alone is compared.
    EXPECT_TRUE(opened.first().path().startsWith("/agency-files/"));
    EXPECT_TRUE(review->findChild<QWidget *>("doc:cnpjCard")->findChild<QWidget *>("docPicture"));
    EXPECT_TRUE(review->findChild<QWidget *>("doc:selfie")->findChild<QWidget *>("docPicture"));

    // A reason of blanks is refused here; nothing is sent.
    s->clearLog();
    // askReason can be replaced, so the test gives the answer itself and no dialog has to be
    // driven. These blanks are an answer that trims to nothing, which differs from giving none.
    AgencyReview::askReason = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return QString("   \n "); };
    test::await(review->review(false));
    EXPECT_TRUE(paneltest::requests(s, "PUT", "/agency/505/review").isEmpty());
    EXPECT_EQ(test::noticeText(*h.root), "Informe o motivo da recusa");
    // Cancelled: nothing either.
    AgencyReview::askReason = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    test::await(review->review(false));
    EXPECT_TRUE(paneltest::requests(s, "PUT", "/agency/505/review").isEmpty());
    // Refused with a reason: trimmed, the count refreshed, the new record handed on.
    AgencyReview::askReason = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return QString("  Selfie escura. \n"); };
    // Here the text has something left after trimming, "Selfie escura.", so the request goes out.
    test::await(review->review(false));
    // Takes the test's answer out again, so it does not reach later reviews.
    AgencyReview::askReason = nullptr;
    QJsonArray puts = paneltest::requests(s, "PUT", "/agency/505/review");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(paneltest::body(puts.first()), QJsonObject({{"approve", false}, {"reason", "Selfie escura."}}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first()["status"].toString(), "REJECTED");
    // A rejected agency can still be approved, and that is the step the test goes on with.
    EXPECT_EQ(review->actions(), QStringList{"Aprovar agência"}) << "the block moves along with the new record";
    EXPECT_TRUE(test::waitUntil([&] { return !paneltest::requests(s, "GET", "/agency/pending/count").isEmpty(); }));
    EXPECT_EQ(test::noticeText(*h.root), "Cadastro recusado. A pessoa foi avisada.");

    // Approving asks first; cancelled sends nothing, confirmed sends exactly {"approve": true}.
    s->clearLog();
    // Started but not awaited: the task stops at the question, and awaiting it before the button
    // is pressed would block the test.
    auto cancelled = review->review(true);
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(cancelled));
    EXPECT_TRUE(paneltest::requests(s, "PUT", "/agency/505/review").isEmpty());
    auto approved = review->review(true);
    ASSERT_TRUE(h.press("Aprovar"));
    test::await(std::move(approved));
    puts = paneltest::requests(s, "PUT", "/agency/505/review");
    // The log was emptied before the cancelled try, so one request covers both tries.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(paneltest::body(puts.first()), QJsonObject({{"approve", true}}));
    EXPECT_EQ(changed.last()["status"].toString(), "APPROVED");
    // An approved registration is closed, so no action is left.
    EXPECT_TRUE(review->actions().isEmpty());
    // The owner's membership follows.
    const QJsonObject luna = s->call("GET", "/user/me", {}, "demo-streamer-luna").toObject();
    bool found = false;
    for (const QJsonValue &m : luna["agencies"].toArray())
        found = found || (m["id"].toInt() == 505 && m["status"].toString() == "APPROVED");
    EXPECT_TRUE(found);
    Browser::opener = nullptr;
}

TEST(StaffRoutes, RefuseEveryoneButAdministrators)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // Reads and writes alike, each made below with the token of an agency owner who is no
    // administrator.
    const struct
    {
        const char *verb;
        const char *path;
        QJsonObject body;
    } calls[] = {
        {"GET", "/agency", {}},
        {"GET", "/agency/pending/count", {}},
        {"GET", "/inbox/unread", {}},
        {"PUT", "/agency/501/active", {{"isActive", false}}},
        {"PUT", "/agency/505/review", {{"approve", true}}},
    };
    for (const auto &c : calls) {
        const QJsonObject reply = s->call(c.verb, c.path, c.body, "demo-agency-diego").toObject();
        // The helper hands a refusal back as an object under "$error"; a successful reply has no
        // such object.
        EXPECT_TRUE(reply["$error"].isObject()) << c.verb << " " << c.path;
    }
    // Nothing changed.
    EXPECT_EQ(s->call("GET", "/agency/505", {}, "demo-admin-carla")["status"].toString(), "PENDING");
    // Compared with false, so a record without the field passes too. What counts is that the
    // refused call did not switch the agency off.
    EXPECT_NE(s->call("GET", "/agency/501", {}, "demo-admin-carla")["isActive"], QJsonValue(false));
}

TEST(StaffRoutes, AReviewTellsTheOwner)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // Ends a connection left by an earlier test, so that the one below is opened with Bruno's
    // token.
    Realtime::close();
    // Bruno owns the waiting "Palco Lima".
    Api::securityToken = "demo-streamer-bruno";
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    QJsonObject heard;
    // The handler writes to a local variable, so its id is kept to remove it before the test
    // returns.
    const auto id = Realtime::on("agency:changed", [&heard](const QJsonValue &p) { heard = p.toObject(); });
    const QJsonObject reply = s->call("PUT", "/agency/506/review", QJsonObject{{"approve", true}}, "demo-admin-carla").toObject();
    EXPECT_EQ(reply["status"].toString(), "APPROVED");
    // The event travels over the realtime connection, apart from the reply to the review, and may
    // come later.
    EXPECT_TRUE(test::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard["agencyId"].toInt(), 506);
    EXPECT_EQ(heard["status"].toString(), "APPROVED");
    // A second decision on a closed registration is refused.
    EXPECT_TRUE(s->call("PUT", "/agency/506/review", QJsonObject{{"approve", false}, {"reason", "x"}}, "demo-admin-carla")["$error"].isObject());
    // Removed before the connection is closed and before "heard" goes out of scope.
    Realtime::off("agency:changed", id);
    Realtime::close();
    Api::securityToken.reset();
}

TEST(PendingAgencies, CountRules)
{
    struct Case
    {
        QJsonValue reply;
        // No value means the reply cannot be used, which is different from a count of zero.
        std::optional<int> count;
    } cases[] = {
        {QJsonObject{{"pending", 3.9}}, 3},
        {QJsonObject{{"pending", 2}}, 2},
        {QJsonArray{1, 2}, 0},
        {QJsonObject{}, 0},
        {QJsonObject{{"pending", QJsonValue::Null}}, 0},
        {QJsonObject{{"pending", "4"}}, std::nullopt},
        {QJsonObject{{"pending", true}}, std::nullopt},
        {QJsonObject{{"pending", -5}}, 0},
        {QJsonObject{{"pending", 1e300}}, 1'000'000},
    };
    // The reply is wrapped in an array for the message because a QJsonDocument holds an array or
    // an object, not a single value.
    for (const Case &c : cases)
        EXPECT_EQ(pendingCountOf(c.reply), c.count) << QJsonDocument(QJsonArray{c.reply}).toJson().toStdString();
}

TEST(PendingAgencies, OnlyTheLatestRefreshSetsTheCountAndMembersAskNothing)
{
    StandIn *s = test::signedOutService();
    ASSERT_TRUE(s);
    Session::instance().user = paneltest::carla();
    Api::securityToken = QStringLiteral("demo-admin-carla");
    // Different from both scripted replies, so the test can tell an untouched count from either of
    // them.
    pendingAgencies().set(7);
    // The first reply is slow and would say 1; the second says 4 and arrives first.
    s->script({{"method", "GET"}, {"path", "/agency/pending/count"}, {"status", 200}, {"json", QJsonObject{{"pending", 1}}}, {"delayMs", 600}});
    s->script({{"method", "GET"}, {"path", "/agency/pending/count"}, {"status", 200}, {"json", QJsonObject{{"pending", 4}}}});
    detach(refreshPendingAgencies());
    // Lets the first request go out, so that it takes the slow reply and the second takes the
    // quick one.
    QTest::qWait(50);
    detach(refreshPendingAgencies());
    ASSERT_TRUE(test::waitUntil([&] { return pendingAgencies().value() == 4; }));
    // Longer than the 600 ms delay, so the slow reply has certainly come before the count is read
    // again.
    QTest::qWait(900);
    EXPECT_EQ(pendingAgencies().value(), 4) << "the older reply came last and was dropped";
    // A failure keeps the count.
    s->scriptJson("GET", "/agency/pending/count", 500, QJsonObject{});
    test::await(refreshPendingAgencies());
    EXPECT_EQ(pendingAgencies().value(), 4);

    // The same refresh for a member: no request goes out and the count stays at 4 instead of
    // dropping to zero.
    Session::instance().user = QJsonObject{{"id", 1}, {"isAdmin", false}};
    s->clearLog();
    test::await(refreshPendingAgencies());
    EXPECT_TRUE(s->log("/agency/pending/count").isEmpty());
    EXPECT_EQ(pendingAgencies().value(), 4);
    // User, token and counter are shared by the whole program, so each is put back for the tests
    // that follow.
    Session::instance().user.reset();
    Api::securityToken.reset();
    pendingAgencies().set(0);
}
