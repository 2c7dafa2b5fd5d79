// Agency registration in the real window: from the login screen's "Sou agência" to a new draft and its
// contact, a streamer answering an agency's invite, and a draft's documents, selfie, submission and approval.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

namespace e2e {

namespace {

// The log keeps a request's body as text. Text that is not a JSON object gives an empty object
// here, whose fields then read as empty strings, so the comparisons in the tests fail rather than
// crash.
QJsonObject agencyBodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

} // namespace

class AgencyWalk : public Walk
{
protected:
    // Wheels the page under `over` until the named control shows whole and nothing covers it.
    std::optional<Control> scrollTo(const QString &name, const QString &over, int down = -3)
    {
        // Twenty-five rounds with a pause of 250 ms give the page a little over six seconds to
        // bring the control into view.
        for (int i = 0; i < 25; ++i) {
            const Screen s = client->screen();
            const auto c = s.named(name);
            // A control cut by the edge of the page is not enough: its shown height must reach its
            // full height, so that its centre is a fit place to click.
            if (c && c->reachable && c->shown.height() >= c->full.height())
                return c;
            const auto page = s.named(over);
            if (!page)
                return std::nullopt;
            // The default of -3 wheels down; a caller passes a positive number to go up.
            desktop.wheel(page->center(), down);
            QThread::msleep(250);
        }
        return std::nullopt;
    }
    // Clicks the position found in the last snapshot, once the control shows whole. When it never
    // does, nothing is clicked and the false lets the test stop at that step.
    bool clickScrolled(const QString &name, const QString &over)
    {
        const auto c = scrollTo(name, over);
        if (!c)
            return false;
        desktop.click(c->center());
        return true;
    }
};

TEST_F(AgencyWalk, AgencySignUpFromTheLoginScreen)
{
    ASSERT_TRUE(client->clickNamed("agency", 30000)) << "no \"Sou agência\" on the login screen";
    ASSERT_TRUE(client->waitNamed("AgencyWelcome"));
    shot("welcome");
    ASSERT_TRUE(clickScrolled("haveAccount", "AgencyWelcome"));
    // Signing in: the home screen starts and the sign-up opens over it at once.
    const auto login = client->waitNamed("login", 15000);
    ASSERT_TRUE(login);
    typeInto(*login, "ana@zomly.test");
    // Tab takes the focus from the login to the password, and Return sends the form.
    desktop.key("Tab");
    desktop.type("zomly123");
    desktop.key("Return");
    ASSERT_TRUE(client->waitNamed("AgencySignup", 30000)) << "the sign-up does not open after the login";
    // The wait above ends with the first sign-up. This pause gives a second one time to open
    // before they are counted.
    QThread::msleep(1500);
    EXPECT_EQ(client->screen().ofClass("AgencySignup").size(), 1) << "the sign-up opens once";
    shot("company-step");

    const auto cnpj = client->waitNamed("cnpjField");
    ASSERT_TRUE(cnpj);
    typeInto(*cnpj, "12345678000195");
    ASSERT_TRUE(client->clickNamed("cnpjLookup"));
    ASSERT_TRUE(client->waitNamed("companyPanel", 15000)) << "no company block after the lookup";
    shot("company-found");
    EXPECT_EQ(requests("GET", "/agency/cnpj/12345678000195").size(), 1);
    // The lookup puts the company block on the page, so the field is brought into view before its
    // text is replaced.
    const auto trade = scrollTo("tradeField", "AgencySignup");
    ASSERT_TRUE(trade);
    typeOver("tradeField", "Aurora Ao Vivo");
    ASSERT_TRUE(clickScrolled("continue", "AgencySignup"));
    ASSERT_TRUE(client->waitNamed("checklist", 15000)) << "no checklist after \"Continuar\"";
    shot("checklist");
    const QJsonArray posts = requests("POST", "/agency");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = agencyBodyOf(posts.first());
    EXPECT_EQ(body["cnpj"].toString(), "12345678000195");
    EXPECT_EQ(body["tradeName"].toString(), "Aurora Ao Vivo");
    // This name was never typed in the test: it has to come from the lookup of the CNPJ and be
    // carried into the new draft.
    EXPECT_EQ(body["corporateName"].toString(), "Aurora Produções Artísticas Ltda");
    // One read of the user can come from the login alone, so a second is needed to show that the
    // creation caused a refresh.
    EXPECT_TRUE(pollUntil([&] { return requests("GET", "/user/me").size() >= 2; })) << "no refresh after the creation";
    // Still the single lookup counted before: continuing to the checklist does not ask for the
    // company again.
    EXPECT_EQ(requests("GET", "/agency/cnpj/12345678000195").size(), 1);

    ASSERT_TRUE(clickScrolled("editContact", "AgencySignup"));
    ASSERT_TRUE(client->waitNamed("contactDialog"));
    typeOver("contactPhone", "(11) 95555-1234");
    shot("contact-dialog");
    ASSERT_TRUE(client->clickNamed("save"));
    // Only the phone was typed. The address in the same line shows that saving it left the rest of
    // the contact in place.
    ASSERT_TRUE(client->waitText("contato@auroratalentos.test · (11) 95555-1234", 15000)) << "the contact line is not new";
    shot("contact-saved");
    // The draft's id is not known to the test, so PUTs are taken whatever their path and the start
    // of the path is checked below.
    const QJsonArray puts = requests("PUT", QString());
    ASSERT_EQ(puts.size(), 1);
    EXPECT_TRUE(puts.first()["path"].toString().startsWith("/agency/"));
    EXPECT_EQ(agencyBodyOf(puts.first())["phone"].toString(), "(11) 95555-1234");
}

TEST_F(AgencyWalk, AStreamerAcceptsAnAgencysInvite)
{
    ASSERT_TRUE(signIn(*client, "mel@zomly.test"));
    const QString profile = client->screen().named("tab3") ? "tab3" : "menu:action0";
    ASSERT_TRUE(client->clickNamed(profile));
    ASSERT_TRUE(client->waitNamed("Profile", 15000));
    ASSERT_TRUE(clickScrolled("myAgency", "Profile")) << "no \"Minha agência\" on the profile";
    ASSERT_TRUE(client->waitNamed("invite", 15000));
    shot("invites");
    ASSERT_TRUE(client->clickNamed("accept"));
    ASSERT_TRUE(client->waitText("Aceitar o convite de Estrela Talentos?", 10000)) << "no confirmation";
    shot("confirm");
    ASSERT_TRUE(client->clickNamed("ok"));
    EXPECT_TRUE(client->waitText("Pronto! Agora você faz parte de Estrela Talentos.", 15000));
    ASSERT_TRUE(client->waitNamed("currentAgency", 15000));
    shot("current");
    EXPECT_EQ(requests("POST", "/user/me/agency/invites/inv-501-mel/accept").size(), 1);

    // Counted before the event is pushed, so that only a load that comes after it can end the
    // wait.
    const int loads = int(requests("GET", "/user/me/agency").size());
    service.control("POST", "realtime/emit", QJsonObject{{"to", QJsonObject{{"userId", 7}}}, {"event", "agency:changed"},
                                                         {"args", QJsonArray{QJsonObject{{"agencyId", 501}}}}});
    EXPECT_TRUE(pollUntil([&] { return requests("GET", "/user/me/agency").size() > loads; })) << "no reload on agency:changed";
}

TEST_F(AgencyWalk, DocumentsSelfieSubmissionAndApproval)
{
    // The folder and its files go when this object does. It has to last to the end of the test,
    // where the sizes of the files are read again.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("contrato.pdf");
    {
        // The inner block closes the file, which writes its contents to disk before the client
        // opens it.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n% contrato social\n%%EOF\n");
    }
    const QString png = dir.filePath("cartao.png");
    {
        QImage card(480, 300, QImage::Format_RGB32);
        card.fill(QColor(235, 240, 250));
        ASSERT_TRUE(card.save(png, "PNG"));
    }

    ASSERT_TRUE(signIn(*client, "rafa@zomly.test"));
    ASSERT_TRUE(client->clickText("Cadastro da agência", 15000)) << "the rail does not offer the sign-up";
    ASSERT_TRUE(client->waitNamed("checklist", 15000));
    shot("checklist-empty");

    // The file dialog is driven by keys: the path is typed and Return accepts it. The "attach:"
    // control giving way to a "view:" one for the same kind is the sign that the document arrived.
    const auto attachFile = [&](const QString &kind, const QString &path) {
        ASSERT_TRUE(clickScrolled("attach:" + kind, "AgencySignup"));
        ASSERT_TRUE(client->waitNamed("fileNameEdit", 15000)) << "no file dialog";
        // The keys go to whatever has the focus, not to a named field, so the dialog gets a moment
        // to settle first.
        QThread::msleep(400);
        desktop.type(path);
        desktop.key("Return");
        ASSERT_TRUE(client->waitNamed("view:" + kind, 15000)) << kind.toStdString() << " not attached";
    };
    attachFile("contract", pdf);
    attachFile("cnpjCard", png);
    shot("documents");

    ASSERT_TRUE(clickScrolled("view:cnpjCard", "AgencySignup"));
    ASSERT_TRUE(client->waitNamed("documentZoom", 15000)) << "no picture dialog";
    QThread::msleep(500);
    shot("document-dialog");
    ASSERT_TRUE(client->clickNamed("documentClose"));
    ASSERT_TRUE(client->waitGone("documentZoom", 10000) || !client->screen().named("documentZoom"));

    ASSERT_TRUE(clickScrolled("attach:selfie", "AgencySignup"));
    ASSERT_TRUE(client->waitNamed("shutter", 20000)) << "the test camera does not open";
    // Gives the camera picture time to come up before the shutter is used.
    QThread::msleep(800);
    shot("selfie-guide");
    ASSERT_TRUE(client->clickNamed("shutter"));
    ASSERT_TRUE(client->waitNamed("selfieUse", 15000));
    shot("selfie-shot");
    ASSERT_TRUE(client->clickNamed("selfieUse"));
    ASSERT_TRUE(client->waitNamed("view:selfie", 15000)) << "the selfie is not attached";

    ASSERT_TRUE(clickScrolled("submit", "AgencySignup"));
    ASSERT_TRUE(client->waitNamed("waiting", 15000)) << "no waiting view";
    shot("waiting");
    QJsonArray puts;
    // Other PUTs are left out by their path. What remains keeps the order of the log: contract,
    // card, selfie, as they were attached.
    for (const QJsonValue &r : requests("PUT", QString()))
        if (r["path"].toString().startsWith("/agency/504/document/"))
            puts.append(r);
    ASSERT_EQ(puts.size(), 3);
    EXPECT_EQ(puts.at(0)["url"].toString(), "/agency/504/document/contract");
    EXPECT_EQ(puts.at(1)["url"].toString(), "/agency/504/document/cnpjCard");
    // The filter above looks at "path" but this compares "url", which would also carry a query.
    EXPECT_EQ(puts.at(2)["url"].toString(), "/agency/504/document/selfie") << "a plain selfie goes without ?live=1";
    // The size received must equal that of the file on disk. The selfie has no such check, as it
    // comes from the camera and has no file here to compare with.
    EXPECT_EQ(puts.at(0)["size"].toInt(), QFile(pdf).size());
    EXPECT_EQ(puts.at(1)["size"].toInt(), QFile(png).size());
    EXPECT_EQ(requests("POST", "/agency/504/submit").size(), 1);

    // The review as carla's own call: the decision the panel's review sends.
    const QJsonObject decided =
        service.call("PUT", "/agency/504/review", QJsonObject{{"approve", true}}, "demo-admin-carla").toObject();
    ASSERT_EQ(decided["status"].toString(), "APPROVED");
    // The decision was made on the service and not in this window, so the page is told to load
    // again. The status is asserted first, so a failure here lies with the reload and not with the
    // review.
    desktop.key("F5");
    ASSERT_TRUE(client->waitNamed("approved", 15000)) << "F5 does not reload into the approved view";
    shot("approved");
    ASSERT_TRUE(clickScrolled("openPanel", "AgencySignup"));
    EXPECT_TRUE(client->waitNamed("PanelShell", 15000)) << "the agency panel does not open";
    shot("panel");
}

} // namespace e2e
