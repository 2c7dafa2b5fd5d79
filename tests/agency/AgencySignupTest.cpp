// The agency sign-up on the real screen against the stand-in: opening, the company step and its lookup,
// creation, the contact dialog, documents, submission and the views after it.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/NewUser.h"
#include "activity/agencySignup/AgencyDocuments.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/agencySignup/AgencySignup.h"
#include "component/Ui.h"
#include "component/Ui/Field.h"
#include "support/PrintQString.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Browser.h"
#include "util/Session.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The log keeps headers as pairs, name at index 0 and value at index 1. Names are compared without
// regard to case, as HTTP requires, and the first match wins. A header that was not sent gives a
// null QString, which also compares equal to an empty one.
QString signupHeader(const QJsonValue &entry, const QString &name)
{
    for (const QJsonValue &h : entry["headers"].toArray())
        if (h[0].toString().compare(name, Qt::CaseInsensitive) == 0)
            return h[1].toString();
    return {};
}

// Both method and path must match exactly, so "/agency/504" does not pick up "/agency/504/submit".
// Entries keep the order of the log, so first() is the earliest match since the last clearLog(),
// and a count of 1 means the request was not repeated.
QJsonArray signupRequests(StandIn *s, const QString &method, const QString &path)
{
    QJsonArray out;
    for (const QJsonValue &r : s->log())
        if (r["method"].toString() == method && r["path"].toString() == path)
            out.append(r);
    return out;
}

class AgencySignupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        // A fatal failure here makes gtest skip the test body, so the tests can use service
        // without checking it again. TearDown still runs.
        ASSERT_TRUE(service);
        root.resize(560, 900);
        // An empty page at the bottom of the stack, so that popping or closing the sign-up leaves
        // a page beneath it.
        root.navigator()->push(new QWidget);
        root.show();
    }
    void TearDown() override
    {
        // The opener and the file dialog are globals that outlive the test. A lambda set by a test
        // may hold references to that test's locals, so both are dropped before anything else
        // runs.
        Browser::opener = nullptr;
        AgencyDocs::dialog = nullptr;
        // The pages are replaced while the session is still filled, and only then is the member
        // cleared.
        root.navigator()->replaceAll(new QWidget);
        test::await(Session::clear());
    }
    void signIn(const QByteArray &token)
    {
        // The token is set before the refresh so that the member's record is fetched under it. A
        // scripted reply for GET /user/me must therefore be in place before signIn() is called.
        // The log is cleared last, so later counts leave out this refresh.
        Api::securityToken = QString::fromLatin1(token);
        test::await(Session::refresh());
        service->clearLog();
    }
    // Without an id the page chooses for itself; with one it loads that agency. The call returns
    // while the load may still be running, so tests wait for a view before they look at its
    // widgets. The pointer holds only until the page is popped, closed or replaced.
    AgencySignup *open(std::optional<QString> id = std::nullopt)
    {
        auto *s = new AgencySignup(std::move(id));
        root.navigator()->push(s);
        return s;
    }
    QString notice() const { return test::noticeText(root); }
    // Narrow and wide: the column keeps its width limit.
    void shoot(const QString &name)
    {
        for (const auto &[width, suffix] : {std::pair{420, "-narrow"}, std::pair{1100, "-wide"}}) {
            root.resize(width, 900);
            // Lets the event loop run, so the new width is laid out before the picture is saved.
            QTest::qWait(60);
            test::saveShot(root, "agency", name + QString::fromLatin1(suffix));
        }
        // Back to the size from SetUp, so taking pictures does not change the layout the next
        // steps work on.
        root.resize(560, 900);
        QTest::qWait(20);
    }
    template<class T = QWidget>
    T *named(QWidget *in, const char *name)
    {
        // Gives null both when no child has the name and when the child with that name is not a T.
        return in->findChild<T *>(QString::fromLatin1(name));
    }

    StandIn *service = nullptr;
    RootHost root{false};
};

TEST_F(AgencySignupTest, OpensTheOwnUnfinishedAgencyOrTheCompanyStep)
{
    // Eva: an approved agency listed before her draft; the draft is the one that opens.
    service->scriptJson("GET", "/user/me", 200, QJsonObject{
        {"id", 8}, {"agencies", QJsonArray{QJsonObject{{"id", 501}, {"role", "OWNER"}, {"status", "APPROVED"}},
                                           QJsonObject{{"id", 502}, {"role", "MEMBER"}, {"status", "DRAFT"}},
                                           QJsonObject{{"id", 503}, {"role", "OWNER"}, {"status", "DRAFT"}}}}});
    signIn("demo-unverified-eva");
    AgencySignup *s = open();
    // The id is known as soon as the page is pushed, before its record has arrived. Only the view
    // has to be waited for.
    EXPECT_EQ(s->agencyId(), "503");
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::checklist; }));
    EXPECT_EQ(signupRequests(service, "GET", "/agency/503").size(), 1);
    EXPECT_TRUE(s->findChild<QWidget *>("checklist"));
    shoot("checklist-draft");

    // Diego owns only an approved one: a new registration.
    signIn("demo-agency-diego");
    s = open();
    EXPECT_FALSE(s->agencyId());
    EXPECT_EQ(s->view(), AgencySignup::View::company);
    // A request that should not happen cannot be waited for, so a short pause gives a stray one
    // time to reach the log.
    QTest::qWait(50);
    EXPECT_TRUE(service->log().isEmpty()) << "the company step asks nothing by itself";
    shoot("company-before");
}

TEST_F(AgencySignupTest, AFailedLoadOffersTryAgain)
{
    signIn("demo-unverified-eva");
    service->scriptJson("GET", "/agency/503", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}});
    AgencySignup *s = open(QString("503"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::retry; }));
    EXPECT_EQ(notice(), "Fora do ar.");
    test::await(s->load());
    EXPECT_EQ(s->view(), AgencySignup::View::checklist);
    // An id that cannot be a path segment shows the error and sends nothing.
    service->clearLog();
    // Put into the path as they are, the first three would address something else: ".." and "../x"
    // climb a level and "1/2" adds a segment. "5 " shows that a trailing space is refused and not
    // trimmed into a valid id.
    for (const QString &id : {QString(".."), QString("../x"), QString("1/2"), QString("5 ")}) {
        AgencySignup *bad = open(id);
        ASSERT_TRUE(test::waitUntil([&] { return bad->view() == AgencySignup::View::retry; }));
    }
    EXPECT_TRUE(service->log().isEmpty());
}

TEST_F(AgencySignupTest, BadRecordsNeverCrash)
{
    signIn("demo-unverified-eva");
    // 1 << 20 is 1,048,576 characters, enough to bring out any layout or painting that cannot cope
    // with very long text.
    const QString huge(1 << 20, QChar('Z'));
    // The first three are maps with fields of the wrong type, such as a number for the status or a
    // list for the id. The last two are not maps at all, though the reply still has status 200.
    const QList<QJsonValue> records = {
        QJsonObject{{"id", 503}, {"status", 5}, {"documents", QJsonArray{1}}, {"owner", "x"}, {"rejectReason", QJsonObject{}},
                    {"corporateName", huge}, {"partners", QJsonArray{"a", QJsonObject{{"name", 3}}}}, {"email", QJsonArray{}}},
        QJsonObject{{"id", QJsonArray{}}, {"status", "REJECTED"}, {"documents", QJsonObject{{"contract", "true"}}}},
        QJsonObject{{"id", 503}, {"status", "PENDING"}, {"submittedAt", 12}, {"tradeName", huge}},
        QJsonArray{QJsonObject{{"id", 503}}},
        QJsonValue("texto"),
    };
    for (const QJsonValue &r : records) {
        service->scriptJson("GET", "/agency/503", 200, r);
        AgencySignup *s = open(QString("503"));
        // These records may end in different views, so there is no single view to wait for and a
        // fixed pause is used.
        QTest::qWait(120);
        // Rendering the page runs the painting code over the bad values too, not only the code
        // that reads them.
        s->grab();
        EXPECT_FALSE(s->busy());
        root.navigator()->pop();
    }
}

TEST_F(AgencySignupTest, LookupCases)
{
    signIn("demo-member-ana");
    AgencySignup *s = open();
    // Too short: a notice and no request.
    s->cnpj()->setText("123");
    // Three digits where fourteen are needed: the check comes before the request, so the log stays
    // empty and no company is adopted.
    test::await(s->lookup());
    EXPECT_EQ(notice(), "Digite os 14 números do CNPJ");
    EXPECT_TRUE(service->log().isEmpty());
    EXPECT_FALSE(s->companyData());

    // The seeded company: block and contact fields.
    s->cnpj()->setText("12345678000195");
    test::await(s->lookup());
    ASSERT_TRUE(s->companyData());
    EXPECT_FALSE(s->busy());
    // The lookup itself fills in the trade name; nothing was typed there.
    EXPECT_EQ(s->tradeName()->text(), "Aurora Talentos");
    EXPECT_TRUE(named(s, "companyPanel"));
    shoot("company-after");
    // The brightness source is global and TearDown does not put it back. The check before the
    // reset below is an EXPECT, which does not leave the test early, so the reset is reached even
    // when it fails.
    ZomlyPalette::setBrightnessSource([] { return Brightness::light; });
    Ui::rebuildAll(&root);
    QTest::qWait(30);
    EXPECT_TRUE(named(s, "companyPanel"));
    ZomlyPalette::setBrightnessSource(nullptr);
    Ui::rebuildAll(&root);

    // Another error after it: everything stays.
    service->scriptJson("GET", "/agency/cnpj/11222333000181", 404, QJsonObject{{"$error", QJsonObject{{"msg", "Não achei."}}}});
    s->cnpj()->setText("11222333000181");
    test::await(s->lookup());
    EXPECT_EQ(notice(), "Não achei.");
    EXPECT_EQ(s->companyData()->value("cnpj").toString(), "12345678000195");
    EXPECT_EQ(s->tradeName()->text(), "Aurora Talentos");
    EXPECT_TRUE(named(s, "companyPanel"));

    // Replies of the wrong kind and a dropped connection change nothing; busy ends each time.
    service->scriptJson("GET", "/agency/cnpj/11222333000181", 200, QJsonArray{1, 2});
    test::await(s->lookup());
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(s->companyData()->value("cnpj").toString(), "12345678000195");
    service->scriptDrop("GET", "/agency/cnpj/11222333000181");
    test::await(s->lookup());
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(s->tradeName()->text(), "Aurora Talentos");

    // Inactive: warned, adopted all the same.
    test::await(s->lookup());
    EXPECT_EQ(notice(), "Atenção: este CNPJ não está ativo na Receita Federal.");
    EXPECT_EQ(s->companyData()->value("cnpj").toString(), "11222333000181");
    EXPECT_EQ(s->tradeName()->text(), "Vento Norte");
    shoot("company-inactive");
}

TEST_F(AgencySignupTest, RegistryDownContinuesWithTypedData)
{
    signIn("demo-member-ana");
    service->control("POST", "agencies/registry", QJsonObject{{"down", true}});
    AgencySignup *s = open();
    s->cnpj()->setText("12345678000195");
    test::await(s->lookup());
    EXPECT_EQ(notice(), "A consulta à Receita Federal está fora do ar. Preencha os dados da agência.");
    ASSERT_TRUE(s->companyData());
    // The whole map is compared, so any field beyond the number would fail the test. With the
    // registry down, the number typed is all that is known.
    EXPECT_EQ(*s->companyData(), (QJsonObject{{"cnpj", "12345678000195"}}));
    EXPECT_TRUE(s->tradeName()->text().isEmpty());
    EXPECT_FALSE(named(s, "companyPanel")) << "no company block without a corporate name";
    EXPECT_TRUE(named(s, "continue")->isVisibleTo(s));
    shoot("company-503");
    // The spaces at both ends are deliberate: the request body below must carry them unchanged.
    s->tradeName()->setText(" Minha Agência ");
    s->email()->setText("oi@minha.test");
    s->phone()->setText("(11) 99999-0000");
    test::await(s->start());
    const QJsonArray posts = signupRequests(service, "POST", "/agency");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = test::loggedBody(posts.first());
    // No lookup supplied a corporate name, so the trade name is sent in its place, spaces
    // included.
    EXPECT_EQ(body, (QJsonObject{{"cnpj", "12345678000195"}, {"corporateName", " Minha Agência "}, {"tradeName", " Minha Agência "},
                                 {"email", "oi@minha.test"}, {"phone", "(11) 99999-0000"}}));
    service->control("POST", "agencies/registry", QJsonObject{{"down", false}});
}

TEST_F(AgencySignupTest, ContinueShowsTheNewChecklistAndRefreshesTheMember)
{
    signIn("demo-member-ana");
    AgencySignup *s = open();
    s->cnpj()->setText("12345678000195");
    test::await(s->lookup());
    // Typed over the name from the lookup. The body checked below must then take its corporate
    // name from the registry and its trade name from the field.
    s->tradeName()->setText("Aurora Nova");
    // Drops the lookup's request, so that only what start() causes is counted.
    service->clearLog();
    test::await(s->start());
    ASSERT_EQ(s->view(), AgencySignup::View::checklist);
    const QString id = *s->agencyId();
    EXPECT_FALSE(id.isEmpty());
    // The refresh of the member may still be under way when start() finishes, so it is waited for
    // and not just counted.
    ASSERT_TRUE(test::waitUntil([&] { return signupRequests(service, "GET", "/user/me").size() == 1; }));
    EXPECT_TRUE(signupRequests(service, "GET", "/agency/" + id).isEmpty()) << "the reply is the record";
    const QJsonObject body = test::loggedBody(signupRequests(service, "POST", "/agency").first());
    EXPECT_EQ(body["corporateName"].toString(), "Aurora Produções Artísticas Ltda");
    EXPECT_EQ(body["tradeName"].toString(), "Aurora Nova");
    shoot("checklist-new");

    // A creation the service refuses keeps the step and its values (Diego asks for the CNPJ Ana registered).
    signIn("demo-agency-diego");
    AgencySignup *again = open();
    again->cnpj()->setText("12345678000195");
    test::await(again->lookup());
    test::await(again->start());
    EXPECT_EQ(notice(), "Este CNPJ já tem um cadastro de agência.");
    EXPECT_EQ(again->view(), AgencySignup::View::company);
    EXPECT_FALSE(again->busy());
    // The lookup's own name for this company, not the "Aurora Nova" that Ana registered.
    EXPECT_EQ(again->tradeName()->text(), "Aurora Talentos");
}

TEST_F(AgencySignupTest, ContactDialogSavesAsTypedAndCancelSendsNothing)
{
    signIn("demo-streamer-rafa");
    AgencySignup *s = open(QString("504"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::checklist; }));
    service->clearLog();
    // The task is started but not awaited yet, because it ends only when the dialog is answered.
    // Awaiting it before the click would leave nobody to press the button.
    auto editing = s->editContact();
    QWidget *box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = root.findChild<QWidget *>("contactDialog")) != nullptr; }));
    shoot("contact-dialog");
    named<QPushButton>(box, "cancel")->click();
    test::await(std::move(editing));
    EXPECT_TRUE(service->log().isEmpty());

    editing = s->editContact();
    ASSERT_TRUE(test::waitUntil([&] { return (box = root.findChild<QWidget *>("contactDialog")) != nullptr; }));
    auto *phone = named<Field>(box, "contactPhone");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->text(), "(41) 98888-0504");
    // Selecting everything first makes the typed keys replace the old number instead of adding to
    // it.
    phone->lineEdit()->selectAll();
    QTest::keyClicks(phone->lineEdit(), " (41) 97777-1234 ");
    named<Field>(box, "contactTrade")->lineEdit()->selectAll();
    QTest::keyClicks(named<Field>(box, "contactTrade")->lineEdit(), "Costa Live");
    named<QPushButton>(box, "save")->click();
    test::await(std::move(editing));
    const QJsonArray puts = signupRequests(service, "PUT", "/agency/504");
    ASSERT_EQ(puts.size(), 1);
    // The email was not touched, yet it is sent along with the two changed fields. The phone keeps
    // the spaces typed around it.
    EXPECT_EQ(test::loggedBody(puts.first()), (QJsonObject{{"tradeName", "Costa Live"}, {"email", "rafa@costastreams.test"},
                                                           {"phone", " (41) 97777-1234 "}}));
    auto *line = s->findChild<SafeText *>("contactLine");
    ASSERT_TRUE(line);
    // The line on the page shows the phone without its outer spaces, although the request carried
    // them.
    EXPECT_EQ(line->text(), "rafa@costastreams.test · (41) 97777-1234");
    auto *trade = s->findChild<SafeText *>("tradeName");
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->text(), "Costa Live");
}

TEST_F(AgencySignupTest, TheServiceRefusesOutsidersAndOthersUploads)
{
    const QJsonValue seen = service->call("GET", "/agency/503", {}, "demo-member-ana");
    EXPECT_EQ(seen["$error"]["msg"].toString(), "Sem acesso a esta agência.");
    const QJsonValue own = service->call("GET", "/agency/503", {}, "demo-unverified-eva");
    EXPECT_EQ(own["tradeName"].toString(), "Martins Digital");
    const QJsonValue upload = service->call("PUT", "/agency/504/document/contract", QJsonObject{}, "demo-member-ana");
    EXPECT_EQ(upload["$error"]["msg"].toString(), "Só quem cadastrou a agência envia os documentos.");
}

TEST_F(AgencySignupTest, DocumentsUploadViewAndSubmit)
{
    signIn("demo-streamer-rafa");
    AgencySignup *s = open(QString("504"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::checklist; }));
    auto *send = s->findChild<GradientButton *>("submit");
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->enabledForTap());
    EXPECT_EQ(s->findChild<SafeText *>("submitHint")->text(), "Anexe os dois documentos e faça a selfie para enviar.");

    QTemporaryDir dir;
    // The upper-case ending is deliberate: the upload must still be sent as application/pdf.
    const QString pdfPath = dir.filePath("Contrato.PDF");
    QFile pdf(pdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    const QByteArray pdfBytes = "%PDF-1.4\nconteudo do contrato\n%%EOF\n";
    pdf.write(pdfBytes);
    pdf.close();
    // Takes the place of the file chooser and answers at once with the path. The path is captured
    // by value, and the closure stays in AgencyDocs::dialog while its coroutine runs.
    AgencyDocs::dialog = [pdfPath](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return pdfPath; };
    service->clearLog();
    auto attaching = s->attach("contract");
    // uploading() has a value only while a document is on its way, so the checks that follow must
    // run inside this window. They come before shoot(), whose pauses run the event loop and may
    // let the upload finish.
    ASSERT_TRUE(test::waitUntil([&] { return s->uploading().has_value(); }));
    int shown = 0;
    for (auto *a : s->findChildren<AgencyUi::TextAction *>())
        if (a->objectName().startsWith("attach:") && a->isVisibleTo(s)) {
            ++shown;
            EXPECT_FALSE(a->enabledForTap()) << "every attach waits for the upload";
        }
    // Without this count the loop would also pass if it found no visible action at all. Hidden
    // ones are left out of it.
    EXPECT_EQ(shown, 3);
    shoot("checklist-uploading");
    test::await(std::move(attaching));
    const QJsonArray puts = signupRequests(service, "PUT", "/agency/504/document/contract");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first()["url"].toString(), "/agency/504/document/contract");
    // Size, body and content-length together show that the file goes out as its plain bytes, with
    // no form wrapping or encoding around them.
    EXPECT_EQ(puts.first()["size"].toInt(), pdfBytes.size());
    EXPECT_EQ(puts.first()["body"].toString().toUtf8(), pdfBytes);
    EXPECT_EQ(signupHeader(puts.first(), "content-type"), "application/pdf");
    EXPECT_EQ(signupHeader(puts.first(), "content-length"), QString::number(pdfBytes.size()));
    EXPECT_TRUE(AgencySignup::attached(*s->agency(), "contract"));

    // Pictures and a selfie, straight through upload().
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0');
    test::await(s->upload("cnpjCard", png, "image/png"));
    test::await(s->upload("selfie", png, "image/png", false));
    EXPECT_EQ(signupRequests(service, "PUT", "/agency/504/document/selfie").first()["url"].toString(),
              "/agency/504/document/selfie");
    ASSERT_TRUE(s->agency());
    // With the three documents attached the first three steps are done and the fourth is not. The
    // button checked next is enabled all the same, so the fourth step does not hold back sending.
    EXPECT_EQ(AgencySignup::checklistDone(*s->agency()), (QList<bool>{true, true, true, false}));
    // Looked up again instead of reusing the earlier pointer, since the page has changed with each
    // upload.
    send = s->findChild<GradientButton *>("submit");
    EXPECT_TRUE(send->enabledForTap());
    shoot("checklist-complete");

    // "Ver": the PDF through the one opener, a missing link as a notice.
    QList<QUrl> opened;
    // Records each address and reports success, so no real browser starts. It refers to the local
    // list, which is why TearDown has to drop it.
    Browser::opener = [&](const QUrl &u) {
        opened << u;
        return true;
    };
    test::await(openAgencyDocument(s, "504", "contract"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().path().startsWith("/agency-files/"));
    // Links passed in are used in place of the service's, which lets the test choose the
    // addresses: a local file, a script, and a value that is not a map. The count must stay at the
    // 1 from the real PDF.
    for (const QJsonObject &links : {QJsonObject{{"contract", QJsonObject{{"url", "file:///etc/passwd"}, {"image", false}}}},
                                     QJsonObject{{"contract", QJsonObject{{"url", "javascript:alert(1)"}}}},
                                     QJsonObject{{"contract", 5}}})
        test::await(openAgencyDocument(s, "504", "contract", links));
    EXPECT_EQ(opened.size(), 1) << "links of other kinds never reach the opener";
    test::await(openAgencyDocument(s, "504", "missing", QJsonObject{}));
    EXPECT_EQ(notice(), "Este documento ainda não foi anexado.");

    // The picture in the zoomable dialog.
    auto viewing = openAgencyDocument(s, "504", "cnpjCard");
    QWidget *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = root.findChild<QWidget *>("documentDialog")) != nullptr; }));
    EXPECT_TRUE(dialog->findChild<QWidget *>("documentZoom"));
    QTest::qWait(300);
    shoot("document-dialog");
    // shoot() resized the window and ran the event loop in between, so the dialog is found anew
    // before it is closed.
    dialog = root.findChild<QWidget *>("documentDialog");
    ASSERT_TRUE(dialog);
    Navigator::close(dialog);
    test::await(std::move(viewing));

    // Submit: the waiting view and a refresh of the member.
    service->clearLog();
    test::await(s->submit());
    EXPECT_EQ(s->view(), AgencySignup::View::waiting);
    EXPECT_EQ(signupRequests(service, "POST", "/agency/504/submit").size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return signupRequests(service, "GET", "/user/me").size() == 1; }));
    EXPECT_TRUE(s->findChild<SafeText *>("submittedAt"));
    shoot("waiting");

    // Approved by staff: F5 reloads into the approved view; its button refreshes, then opens the panel.
    service->control("POST", "agencies/status", QJsonObject{{"id", 504}, {"status", "APPROVED"}});
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    // The key goes to the widget with the focus, as a real press would. If no widget has it, the
    // root receives the key.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &root, Qt::Key_F5);
    EXPECT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::approved; })) << "F5 reloads";
    test::await(s->load());
    EXPECT_EQ(s->view(), AgencySignup::View::approved);
    shoot("approved");
    service->clearLog();
    // openPanel() ends with the sign-up gone, so s must not be used after it. The QPointer turns
    // null once the page is deleted, which may happen a little after the task ends.
    QPointer<AgencySignup> alive(s);
    test::await(s->openPanel());
    EXPECT_EQ(signupRequests(service, "GET", "/user/me").size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !alive; })) << "the sign-up closes";
    EXPECT_EQ(root.navigator()->top()->objectName(), "PanelShell") << "the agency panel opens in the panel frame";
}

TEST_F(AgencySignupTest, ThePictureDialogSurvivesBadPictures)
{
    signIn("demo-streamer-luna");
    AgencySignup *s = open(QString("505"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::waiting; }));
    // A header that claims 20000 x 20000 over no pixels, and a text served as a picture.
    const QByteArray huge = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0", 29) + QByteArray(64, '\0');
    for (const QByteArray &bytes : {huge, QByteArray("nada aqui")}) {
        const QJsonValue served = service->control("POST", "giftfx/file", QJsonObject{{"name", "doc.png"}, {"base64", QString::fromLatin1(bytes.toBase64())}});
        const QString url = served["url"].toString();
        ASSERT_FALSE(url.isEmpty());
        auto viewing = openAgencyDocument(s, "505", "cnpjCard", QJsonObject{{"cnpjCard", QJsonObject{{"url", url}, {"image", true}}}});
        SafeText *failed = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            failed = root.findChild<SafeText *>("documentFailed");
            // Being visible is part of the condition, so a label that exists but is still hidden
            // does not count as a failure shown.
            return failed && failed->isVisible();
        }));
        EXPECT_EQ(failed->text(), "Não deu para abrir a imagem.");
        Navigator::close(root.findChild<QWidget *>("documentDialog"));
        test::await(std::move(viewing));
    }
    // A picture address of another scheme never loads.
    auto viewing = openAgencyDocument(s, "505", "selfie", QJsonObject{{"selfie", QJsonObject{{"url", "file:///etc/hostname"}, {"image", true}}}});
    ASSERT_TRUE(test::waitUntil([&] {
        auto *failed = root.findChild<SafeText *>("documentFailed");
        return failed && failed->isVisible();
    }));
    Navigator::close(root.findChild<QWidget *>("documentDialog"));
    test::await(std::move(viewing));
}

TEST_F(AgencySignupTest, WaitingWithoutDateAndApprovedWithoutEntry)
{
    signIn("demo-streamer-luna");
    service->scriptJson("GET", "/agency/505", 200, QJsonObject{{"id", 505}, {"status", "PENDING"}, {"tradeName", "Lua"}});
    AgencySignup *s = open(QString("505"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::waiting; }));
    // The record has no submittedAt, so the label is left out altogether rather than shown empty.
    EXPECT_FALSE(s->findChild<SafeText *>("submittedAt"));
    // Approved, but the member's record has no entry for it: the button does nothing.
    service->scriptJson("GET", "/agency/505", 200, QJsonObject{{"id", 505}, {"status", "APPROVED"}});
    test::await(s->load());
    ASSERT_EQ(s->view(), AgencySignup::View::approved);
    // openPanel() refreshes the member first, and this reply lists no agencies. With no entry for
    // 505 there is no panel to open.
    service->scriptJson("GET", "/user/me", 200, QJsonObject{{"id", 5}, {"agencies", QJsonArray{}}});
    const int depth = root.navigator()->depth();
    test::await(s->openPanel());
    QTest::qWait(30);
    // Depth and top are both checked, because replacing the page with another would leave the
    // depth unchanged.
    EXPECT_EQ(root.navigator()->depth(), depth);
    EXPECT_EQ(root.navigator()->top(), s);
}

TEST_F(AgencySignupTest, RejectedNoticeAndTheEmailBanner)
{
    signIn("demo-streamer-mel");
    AgencySignup *s = open(QString("507"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::checklist; }));
    // A rejected agency returns to the checklist, where its documents can be attached again, with
    // the reason in a panel of its own. It does not get a separate view.
    ASSERT_TRUE(s->findChild<QWidget *>("rejected"));
    EXPECT_TRUE(s->findChild<SafeText *>("rejectReason")->text().startsWith("O cartão CNPJ está ilegível"));
    EXPECT_FALSE(s->findChild<QWidget *>("emailBanner"));
    shoot("checklist-rejected");

    // Eva's address is unconfirmed: the banner; its link resends, then the record loads again.
    signIn("demo-unverified-eva");
    s = open(QString("503"));
    ASSERT_TRUE(test::waitUntil([&] { return s->view() == AgencySignup::View::checklist; }));
    ASSERT_TRUE(s->findChild<QWidget *>("emailBanner"));
    // The scroll bar gets its range from the layout, so a pause is needed before maximum() can be
    // relied on.
    QTest::qWait(50);
    if (auto *scroll = s->findChild<QScrollArea *>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot("checklist-banner");
    service->clearLog();
    test::await(s->verifyEmail());
    const QJsonArray log = service->log();
    // Only the first and last requests are fixed, the resend and then the reload. Others may fall
    // between them.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.at(0)["path"].toString(), "/user/verify/send");
    EXPECT_EQ(log.last()["path"].toString(), "/agency/503");
}

TEST_F(AgencySignupTest, WelcomeStepsAndItsTwoWays)
{
    // The flag is global and TearDown leaves it alone, so this test sets it to false at the start,
    // between its two halves and at the end.
    AgencyIntent::pending = false;
    auto *welcome = new AgencyWelcome;
    // The task ends with the page's result, so it is kept until haveAccount() closes the page.
    auto pushing = root.navigator()->pushForResult(welcome);
    QTest::qWait(30);
    EXPECT_EQ(welcome->findChildren<QWidget *>("welcomeStep").size(), 4);
    QStringList titles;
    for (SafeText *t : welcome->findChildren<SafeText *>("stepTitle"))
        titles << t->text();
    EXPECT_EQ(titles, (QStringList{"Dados da empresa", "Documentos", "Selfie", "Análise"}));
    shoot("welcome");
    // The light theme: laid out again in its colours.
    ZomlyPalette::setBrightnessSource([] { return Brightness::light; });
    Ui::rebuildAll(&root);
    QTest::qWait(50);
    // Counts only the steps that are visible, so any left hidden by the rebuild are not counted
    // twice.
    int steps = 0;
    for (QWidget *w : welcome->findChildren<QWidget *>("welcomeStep"))
        steps += w->isVisibleTo(welcome);
    EXPECT_EQ(steps, 4);
    ZomlyPalette::setBrightnessSource(nullptr);
    Ui::rebuildAll(&root);
    root.resize(1100, 900);
    QTest::qWait(30);
    SafeText *heading = nullptr;
    for (SafeText *t : welcome->findChildren<SafeText *>("welcomeHeading"))
        if (t->isVisibleTo(welcome))
            heading = t;
    ASSERT_TRUE(heading);
    // At a window width of 1100 the heading must stay within 520, so its column does not stretch
    // with the window.
    EXPECT_LE(heading->width(), 520);
    welcome->haveAccount();
    EXPECT_EQ(test::await(std::move(pushing)), QVariant(true));
    EXPECT_TRUE(AgencyIntent::pending);

    AgencyIntent::pending = false;
    // haveAccount() closed the first page with its result, so the other way needs a page of its
    // own.
    welcome = new AgencyWelcome;
    root.navigator()->push(welcome);
    welcome->createAccount();
    EXPECT_TRUE(AgencyIntent::pending);
    EXPECT_TRUE(qobject_cast<NewUser *>(root.navigator()->top())) << "the welcome gave way to the registration";
    AgencyIntent::pending = false;
}

} // namespace
