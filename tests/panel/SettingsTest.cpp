// The platform's settings: parameter labels, reading fields by kind, the three parameter tabs (bodies, remainders,
// secrets, the certificate and the provider's actions), integrations (bodies, estimates, erasing a secret), the
// change histories, and the service's refusal of everyone but administrators.
#include "activity/inbox/InboxWebhookBox.h"
#include "activity/panel/PanelShell.h"
#include "activity/panel/Panels.h"
#include "activity/settings/FieldLabel.h"
#include "activity/settings/Histories.h"
#include "activity/settings/Integrations.h"
#include "activity/settings/Params.h"
#include "activity/settings/SettingsParts.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "component/Ui/MoneyField.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;

namespace {

// Hands back the page it was given, with its concrete type, so a test can build, push and wait in
// one line. A page that doesn't load is recorded as a failure but still returned, and the test
// goes on with it.
template<class T>
T *openLoaded(Host &h, T *page)
{
    h.nav()->push(page);
    EXPECT_TRUE(test::waitUntil([&] { return page->loaded(); })) << "the page never loaded";
    return page;
}

QJsonArray puts(StandIn *s) { return paneltest::requests(s, "PUT", "/param"); }

// Empty when nothing was PUT, which looks the same as an empty body; tests that need to prove
// silence check puts() itself.
QJsonObject lastPut(StandIn *s)
{
    const QJsonArray all = puts(s);
    return all.isEmpty() ? QJsonObject() : paneltest::body(all.last());
}

QStringList keysOf(const QJsonObject &o) { return o.keys(); }

// Sorted because QJsonObject::keys() comes back in alphabetical order, so the two overloads can be
// compared with ==.
QStringList keysOf(const QList<ParamKey> &keys)
{
    QStringList out;
    for (const ParamKey &k : keys)
        out << k.key;
    out.sort();
    return out;
}

void type(ParamForm *form, const char *key, const QString &text) { form->ctl(QString::fromLatin1(key))->setText(text); }

// A certificate's first bytes: one DER sequence.
QString writeCertificate(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    // Needs a size of at least 2, since the first two bytes are overwritten. The QFile closes as
    // it goes out of scope, so the file is complete by the time the caller has its path.
    QByteArray bytes(size, '\x5a');
    bytes[0] = '\x30';
    bytes[1] = '\x82';
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Answers the file picker for as long as it lives: a path stands for a chosen file, nullopt for a
// cancelled dialog. Its scope has to cover the whole await of sendCertificate, as the coroutine
// reads file from the closure held in the hook. The old picker is saved in the initializer list,
// before the body replaces it.
struct PickCertificate
{
    explicit PickCertificate(std::optional<QString> file) : old(Params::pickCertificate)
    {
        Params::pickCertificate = [file](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return file; };
    }
    ~PickCertificate() { Params::pickCertificate = old; }
    std::function<QCoro::Task<std::optional<QString>>(QWidget *)> old;
};

} // namespace

TEST(FieldLabel, TableLanguagesAndUnknownKeys)
{
    EXPECT_EQ(fieldLabels().size(), 52);
    EXPECT_EQ(fieldLabel("battleSeconds"), "Duração da batalha (segundos)");
    // minAge has no row in this table and comes back as its own key. The change history prints it
    // raw for the same reason.
    EXPECT_EQ(fieldLabel("minAge"), "minAge");
    EXPECT_EQ(fieldLabel(""), "");
    EXPECT_EQ(fieldLabel("BattleSeconds"), "BattleSeconds") << "exact, case-sensitive";
    // The language is shared by the whole process. It goes back to pt below because the later
    // tests compare Portuguese texts and decimal commas.
    test::await(I18n::set("en"));
    EXPECT_EQ(fieldLabel("battleSeconds"), "Battle length (seconds)");
    EXPECT_EQ(fieldLabel("efiWebhook"), "Pix notice at Efí");
    test::await(I18n::set("pt"));
    EXPECT_EQ(fieldLabel("efiWebhook"), "Aviso do Pix no Efí");
    // Every label has its row in the tables.
    for (const auto &row : fieldLabels())
        EXPECT_TRUE(I18n::lookup(row.second)) << row.second.toStdString();
}

// Takes the form through its three jobs: text to value (read), value to text (shown), and the
// comparison of the current body with the loaded one that drives the shared unsaved-edit flag.
TEST(ParamForm, ReadsAndFillsByKind)
{
    using V = std::optional<std::optional<QJsonValue>>;
    const V absent = std::optional<QJsonValue>();
    const auto value = [](const QJsonValue &v) { return V(std::optional<QJsonValue>(v)); };
    // Money is typed in units and read in centavos: "1,50" gives 150. A grouped "1.234,5" is
    // refused instead of guessed at, and so is a whole number of twenty digits, too big for 64
    // bits. For text, the true after the kind asks for trimming: without it " a " keeps its
    // blanks, with it three blanks become "".
    const struct
    {
        ParamKey key;
        QString text;
        V read;
    } reads[] = {
        {{"n", ParamKind::number}, "12,5", value(12.5)},
        {{"n", ParamKind::number}, " 12 ", value(12)},
        {{"n", ParamKind::number}, "  ", absent},
        {{"n", ParamKind::number}, "abc", std::nullopt},
        {{"n", ParamKind::number}, "1.234,5", std::nullopt},
        {{"n", ParamKind::number}, "inf", std::nullopt},
        {{"c", ParamKind::centavos}, "1,50", value(150)},
        {{"c", ParamKind::centavos}, "1.50", std::nullopt},
        {{"c", ParamKind::centavos}, "", absent},
        {{"i", ParamKind::integer, true}, " 7 ", value(7)},
        {{"i", ParamKind::integer, true}, "99999999999999999999", std::nullopt},
        {{"t", ParamKind::text}, " a ", value(" a ")},
        {{"t", ParamKind::text}, "", value("")},
        {{"t", ParamKind::text, true}, "   ", value("")},
        {{"s", ParamKind::secret}, "", absent},
        {{"s", ParamKind::secret, true}, " tok ", value("tok")},
    };
    for (const auto &r : reads)
        EXPECT_EQ(ParamForm::read(r.key, r.text), r.read) << r.key.key.toStdString() << " '" << r.text.toStdString() << "'";

    // Values of the wrong kind must still show something. A word in a number field shows blank,
    // while in a money field it shows "0,00"; a text field turns 42 into "42" but leaves true
    // blank.
    const struct
    {
        ParamKind kind;
        QJsonValue value;
        QString shown;
    } fills[] = {
        {ParamKind::number, 12.0, "12"},       {ParamKind::number, 12.5, "12.5"},
        {ParamKind::number, 5000000, "5000000"}, {ParamKind::number, "setenta", ""},
        {ParamKind::number, QJsonValue(), ""},  {ParamKind::centavos, 150, "1,50"},
        {ParamKind::centavos, QJsonValue(), "0,00"}, {ParamKind::centavos, "x", "0,00"},
        {ParamKind::text, "a", "a"},           {ParamKind::text, 42, "42"},
        {ParamKind::text, true, ""},
    };
    for (const auto &f : fills)
        EXPECT_EQ(ParamForm::shown(f.kind, f.value), f.shown) << f.value.toVariant().toString().toStdString();
    test::await(I18n::set("en"));
    // The same "1.50" that was refused above reads as 150 here, because the decimal mark follows
    // the current language.
    EXPECT_EQ(ParamForm::shown(ParamKind::centavos, 150), "1.50");
    EXPECT_EQ(ParamForm::read({"c", ParamKind::centavos}, "1.50"), value(150));
    test::await(I18n::set("pt"));

    // Bodies compare as JSON values: a field loaded from 12.0 shows 12 and is not an edit; typing back clears.
    ParamForm form({{"streamerPercent", ParamKind::number}, {"supportEmail", ParamKind::text},
                    {"mailPassword", ParamKind::secret}, {"efiBoleto", ParamKind::flag}});
    // Raised by hand first, so the check after fill proves that filling clears the flag and not
    // just that it was down already.
    Ui::panelDirty().set(true);
    form.fill({{"streamerPercent", 12.0}, {"supportEmail", "a@b"}, {"mailPasswordSet", true}});
    EXPECT_FALSE(Ui::panelDirty().value());
    EXPECT_EQ(form.ctl("streamerPercent")->text(), "12");
    // efiBoleto wasn't in the reply and still goes out, as false. mailPassword is missing because
    // an empty secret counts as nothing to send.
    EXPECT_EQ(form.body().body, QJsonObject({{"streamerPercent", 12}, {"supportEmail", "a@b"}, {"efiBoleto", false}}));
    form.ctl("streamerPercent")->setText("12,5");
    EXPECT_TRUE(Ui::panelDirty().value());
    form.ctl("streamerPercent")->setText("12");
    EXPECT_FALSE(Ui::panelDirty().value());
    form.setFlag("efiBoleto", true);
    EXPECT_TRUE(Ui::panelDirty().value());
    form.setFlag("efiBoleto", false);
    EXPECT_FALSE(Ui::panelDirty().value());
    form.ctl("mailPassword")->setText("novo");
    EXPECT_EQ(form.body().body.value("mailPassword"), "novo");
    form.ctl("streamerPercent")->setText("doze");
    // Text that doesn't read puts its key in refused, the list that save relies on to stop before
    // sending.
    EXPECT_EQ(form.body().refused, QStringList{"streamerPercent"});
}

TEST(Params, SectionsTitlesAndRemainders)
{
    // 15 + 22 + 15 makes the 52, so a key added to one section has to be counted here twice: in
    // its section and in the total.
    EXPECT_EQ(Params::allKeys().size(), 52);
    EXPECT_EQ(Params::sectionKeys("general").size(), 15);
    EXPECT_EQ(Params::sectionKeys("payments").size(), 22);
    EXPECT_EQ(Params::sectionKeys("comms").size(), 15);
    // An unknown section name falls back to the general one, for its keys and its title alike.
    EXPECT_EQ(keysOf(Params::sectionKeys("outra")), keysOf(Params::sectionKeys("general")));
    EXPECT_EQ(Params::titleOf("outra"), "Parâmetros gerais");
    for (const ParamKey &k : Params::sectionKeys("general"))
        EXPECT_EQ(k.kind, ParamKind::number) << k.key.toStdString();

    // What is left of 100 after the shares: 100 - 70 - 20 gives 10%, and 100 - 70 - 35 gives -5%,
    // in red. Blank or unreadable text counts as 0, so "70,5" with a blank leaves 29,5%. Two
    // decimals are kept: 100 - 33,333 - 33,333 = 33,334 shows as 33,33%. Red marks a result on
    // either side of the 0 to 100 range, hence also the 101% that a share of -1 leaves.
    const struct
    {
        Params::Remainder got, want;
    } shares[] = {
        {Params::platformShare("70", "20"), {"10%", false}},
        {Params::platformShare("70", "35"), {"-5%", true}},
        {Params::platformShare("70,5", ""), {"29,5%", false}},
        {Params::platformShare("33,333", "33,333"), {"33,33%", false}},
        {Params::ownerShare("120"), {"-20%", true}},
        {Params::ownerShare("0"), {"100%", false}},
        {Params::ownerShare("-1"), {"101%", true}},
        {Params::ownerShare("abc"), {"100%", false}},
    };
    for (const auto &s : shares) {
        EXPECT_EQ(s.got.text, s.want.text);
        EXPECT_EQ(s.got.red, s.want.red) << s.want.text.toStdString();
    }
}

// Walks one page through load, edit, refusal, save and reload. The order matters: the request
// counts and the body's keys depend on what was typed and sent in the steps before.
TEST(Params, GeneralSavesItsOwnSectionAndRefusesWhatDoesNotRead)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    // Cleared before the page is opened, so the log holds this page's own requests and the count
    // of GETs further down starts from its first load.
    s->clearLog();
    auto *page = openLoaded(h, new Params("general"));
    ParamForm *form = page->form();
    EXPECT_EQ(form->ctl("streamerPercent")->text(), "70");
    EXPECT_EQ(page->platformLine()->text(), "Plataforma fica com 10%");
    EXPECT_EQ(page->ownerLine()->text(), "Dono da live fica com 50%");

    // The remainder follows the typing, and an edit marks the tab.
    type(form, "agencyPercent", "35");
    // 100 - 70 - 35, worked out from the typed text before anything is saved.
    EXPECT_EQ(page->platformLine()->text(), "Plataforma fica com -5%");
    EXPECT_TRUE(Ui::panelDirty().value());
    type(form, "agencyPercent", "20");
    EXPECT_FALSE(Ui::panelDirty().value()) << "typing the loaded text back is no edit";

    // Unreadable text is refused and named; nothing goes out.
    type(form, "minAge", "18a");
    test::await(page->save());
    EXPECT_TRUE(puts(s).isEmpty());
    EXPECT_TRUE(page->marked("minAge"));
    // The refusal has to reach the field's own error state as well as the page's list of marked
    // keys.
    EXPECT_TRUE(qobject_cast<Field *>(page->fieldOf("minAge"))->params().error);
    EXPECT_EQ(test::noticeText(*h.root), "Confira o valor em Idade mínima para criar conta.");

    // Blank is "not sent"; a decimal comma reads; only the general keys go.
    type(form, "minAge", "");
    // Changing the text takes the mark away at once, without waiting for the next save.
    EXPECT_FALSE(page->marked("minAge"));
    type(form, "streamerPercent", "12,5");
    test::await(page->save());
    const QJsonObject body = lastPut(s);
    QStringList general = keysOf(Params::sectionKeys("general"));
    general.removeAll("minAge");
    // Blank minAge drops out and the other 14 keys go, whether or not they were edited.
    EXPECT_EQ(keysOf(body), general);
    EXPECT_EQ(body.value("streamerPercent"), 12.5);
    EXPECT_EQ(test::noticeText(*h.root), "Parâmetros salvos!");
    // One GET from opening the page and one from the reload after the save. It is waited for,
    // since the reload may still be running when save returns.
    ASSERT_TRUE(test::waitUntil([&] { return paneltest::requests(s, "GET", "/param").size() == 2; })) << "reloaded";
    // The field was blank when saved, so seeing 18 again shows both that the blank left the stored
    // value alone and that the reload refilled the form.
    EXPECT_TRUE(test::waitUntil([&] { return form->ctl("minAge")->text() == "18"; })) << "the service kept its value";
    EXPECT_FALSE(Ui::panelDirty().value());
    // Logged with who and which keys changed.
    const QJsonArray log = s->call("GET", "/param/log", {}, "demo-admin-carla").toArray();
    EXPECT_EQ(log.first()["user"]["username"], "carla");
    // 14 keys were sent but one is logged: the service records the keys whose value changed, not
    // the ones it received.
    EXPECT_EQ(log.first()["fields"].toArray(), QJsonArray({"streamerPercent"}));
}

// Three stretches on one page: the money and switch fields up to a save, the certificate upload,
// then the provider's actions. The later ones need the earlier ones, as the Pix notice can be
// turned on once a certificate has been accepted.
TEST(Params, PaymentsCentavosBoletoCertificateAndTheCoinShop)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    s->clearLog();
    auto *page = openLoaded(h, new Params("payments"));
    ParamForm *form = page->form();
    // Centavos shown as money: 5 reads 0,05 and 2000 reads 20,00.
    EXPECT_EQ(form->ctl("coinPriceCentavos")->text(), "0,05");
    EXPECT_EQ(form->ctl("minWithdrawalCentavos")->text(), "20,00");
    QWidget *boleto = page->fieldOf("efiBoletoMinCentavos");
    ASSERT_TRUE(boleto);
    EXPECT_TRUE(boleto->isVisible());
    EXPECT_FALSE(page->webhookEnabled()) << "no certificate yet";
    EXPECT_EQ(page->certificateText(), "Certificado não enviado");
    EXPECT_EQ(page->certificateAction(), "Enviar .p12");

    // Boleto off: the field goes at once, stays in the body, and the tab holds an edit.
    page->switchOf("efiBoleto")->control()->click();
    EXPECT_FALSE(boleto->isVisible());
    EXPECT_TRUE(Ui::panelDirty().value());
    // Hiding the field doesn't drop its key: the stored minimum of 500 is still sent with boleto
    // off.
    EXPECT_EQ(form->body().body.value("efiBoletoMinCentavos"), 500);
    page->switchOf("efiBoleto")->control()->click();
    EXPECT_FALSE(Ui::panelDirty().value());

    // Money in the language's marks, read beside the field; the other language's marks are refused.
    auto *price = qobject_cast<MoneyField *>(page->fieldOf("coinPriceCentavos"));
    ASSERT_TRUE(price);
    // In Portuguese the point is not the decimal mark. The field says so while typing, and the
    // save below stops before any request.
    type(form, "coinPriceCentavos", "1.50");
    EXPECT_EQ(price->readingLine()->text(), MoneyField::refusal("pt"));
    test::await(page->save());
    EXPECT_TRUE(puts(s).isEmpty());
    EXPECT_TRUE(page->marked("coinPriceCentavos"));
    type(form, "coinPriceCentavos", "1,50");
    EXPECT_EQ(price->readingLine()->text(), Format::money(150));
    test::await(page->save());
    const QJsonObject body = lastPut(s);
    QStringList payments = keysOf(Params::sectionKeys("payments"));
    // The section's 22 keys minus the untouched secret: 21 are expected in the body.
    payments.removeAll("efiClientSecret");
    EXPECT_EQ(keysOf(body), payments) << "the secret left empty is the only key out";
    EXPECT_EQ(body.value("coinPriceCentavos"), 150);
    // Switches must go out as JSON booleans even when they are off; a missing key would not tell
    // the service that one was turned off.
    for (const char *flag : {"sitePurchaseAndroid", "sitePurchaseIos", "sitePurchaseMacos", "sitePurchaseWindows",
                             "sitePurchaseWeb", "efiBoleto", "efiSandbox"})
        EXPECT_TRUE(body.value(flag).isBool()) << flag;
    // The coin shop sells the free amount at the new price.
    const QJsonObject shop = s->call("GET", "/wallet/packages", {}, "demo-member-ana").toObject();
    EXPECT_EQ(shop["custom"]["coinPriceCentavos"], 150);
    // Lets the reload that follows the save finish first. A GET arriving late would spoil the
    // count taken below, which is there to show that the upload reloads nothing.
    ASSERT_TRUE(test::waitUntil([&] { return !Ui::panelDirty().value() && page->loaded() && !page->busy(); }));

    // The certificate: nothing picked sends nothing; a file too big is refused before it is read; a .p12 goes as
    // {name, file} in padded Base64 and the reply turns the Pix notice on without a reload.
    QTemporaryDir dir;
    const int gets = paneltest::requests(s, "GET", "/param").size();
    {
        // Each picker lives in its own block, so the real one is back before the next is
        // installed.
        PickCertificate none(std::nullopt);
        test::await(page->sendCertificate());
    }
    {
        // 5 MiB, well over the limit of 1 MB that the notice names.
        PickCertificate big(writeCertificate(dir, "grande.p12", 5 * 1024 * 1024));
        test::await(page->sendCertificate());
        EXPECT_EQ(test::noticeText(*h.root), "Esse arquivo passa de 1 MB: não é um certificado.");
    }
    // Covers both attempts above: neither the cancelled picker nor the big file may reach the
    // service.
    EXPECT_TRUE(paneltest::requests(s, "POST", "/param/efi/certificate").isEmpty());
    // The size is chosen for its padding: 2501 = 3 × 833 + 2, and two bytes left over make Base64
    // end in one "=". A multiple of 3 would have no padding to check.
    const QString p12 = writeCertificate(dir, "homolog.p12", 2501);
    {
        PickCertificate one(p12);
        test::await(page->sendCertificate());
    }
    const QJsonArray sent = paneltest::requests(s, "POST", "/param/efi/certificate");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject cert = paneltest::body(sent.first());
    EXPECT_EQ(keysOf(cert), QStringList({"file", "name"}));
    EXPECT_EQ(cert["name"], "homolog.p12");
    QFile f(p12);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared with the bytes on disk, encoded afresh, so a cut or altered upload would show.
    EXPECT_EQ(cert["file"].toString(), QString::fromLatin1(f.readAll().toBase64()));
    EXPECT_TRUE(cert["file"].toString().endsWith("="));
    EXPECT_EQ(page->certificateText(), "Certificado: homolog.p12");
    EXPECT_EQ(page->certificateAction(), "Trocar");
    EXPECT_TRUE(page->webhookEnabled());
    EXPECT_EQ(paneltest::requests(s, "GET", "/param").size(), gets) << "no reload";
    EXPECT_FALSE(Ui::panelDirty().value()) << "the upload is no edit";
    EXPECT_EQ(test::noticeText(*h.root), "Certificado enviado");

    // The provider's actions answer with their own notices.
    test::await(page->testEfi());
    EXPECT_EQ(test::noticeText(*h.root), "Conexão com o Efí (homologação) funcionando.");
    test::await(page->efiWebhook());
    EXPECT_EQ(test::noticeText(*h.root), "Aviso do Pix ativado.");
    // The service's own message must win: the notice repeats the msg found under $error and not a
    // general text about a 502.
    s->scriptJson("POST", "/param/efi/test", 502, QJsonObject{{"$error", QJsonObject{{"msg", "Efí fora do ar."}}}});
    test::await(page->testEfi());
    EXPECT_EQ(test::noticeText(*h.root), "Efí fora do ar.");
}

// Text, secrets and saved state behave differently here: a cleared text is sent as "", an empty
// secret is left out, and the IMAP button looks at what the service holds and not at the field.
TEST(Params, CommsSecretsImapAndTheWebhookBox)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    s->clearLog();
    auto *page = openLoaded(h, new Params("comms"));
    ParamForm *form = page->form();
    SecretField *password = page->secretOf("mailPassword");
    ASSERT_TRUE(password);
    // The form knows from a yes-or-no key that a password is stored and shows that as a hint; the
    // password itself is not in the reply.
    EXPECT_TRUE(password->held());
    EXPECT_EQ(password->field()->params().hint, "Configurado. Digite para trocar.");
    EXPECT_EQ(password->field()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->secretOf("whatsappToken")->field()->params().hint, "Não configurado");
    ASSERT_TRUE(page->webhookBox());
    // The expected address and token are read from the service instead of being written here, so
    // the test doesn't depend on their values.
    const QJsonObject param = s->call("GET", "/param", {}, "demo-admin-carla").toObject();
    EXPECT_EQ(page->webhookBox()->url(), param["inboxWebhook"]["url"].toString());
    EXPECT_EQ(page->webhookBox()->verifyToken(), param["inboxWebhook"]["verifyToken"].toString());

    // The IMAP test waits for a saved server; typed text does not count.
    EXPECT_FALSE(page->imapEnabled());
    type(form, "mailImap", "imap.zomly.test");
    EXPECT_FALSE(page->imapEnabled());
    type(form, "supportEmail", "");
    type(form, "whatsappToken", "wa-typed-token");
    test::await(page->save());
    const QJsonObject body = lastPut(s);
    EXPECT_EQ(body.value("supportEmail"), "") << "a cleared text is sent empty";
    EXPECT_EQ(body.value("whatsappToken"), "wa-typed-token");
    EXPECT_FALSE(body.contains("mailPassword")) << "an empty secret keeps the stored one";
    // Typing alone left the button off; it comes on when the reload brings the saved server back.
    ASSERT_TRUE(test::waitUntil([&] { return page->imapEnabled(); })) << "enabled once saved and reloaded";
    EXPECT_EQ(form->ctl("whatsappToken")->text(), "") << "emptied after the save";
    EXPECT_TRUE(page->secretOf("whatsappToken")->held());
    test::await(page->testImap());
    EXPECT_EQ(test::noticeText(*h.root), "Caixa imap.zomly.test lida: nenhum e-mail novo.");
}

// Feeds the pages replies of the wrong shape: a word for a number, an array for an object, strings
// and numbers for booleans. Each page must still finish loading, with defaults in the fields and
// no edit pending.
TEST(Params, BadRepliesNeverCrash)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    s->scriptJson("GET", "/param", 200,
                  QJsonObject{{"streamerPercent", "setenta"}, {"coinPriceCentavos", "x"}, {"efiBoleto", "yes"},
                              {"inboxWebhook", QJsonArray{1}}, {"mailPasswordSet", "true"}, {"mailImap", 7},
                              {"efiCertificateSet", 1}, {"efiReady", "true"}});
    for (const char *section : {"general", "payments", "comms"}) {
        // The general section meets the reply full of wrong kinds above; the other two meet a
        // reply that isn't an object at all.
        if (QString(section) != "general")
            s->scriptJson("GET", "/param", 200, QJsonArray{1, 2});
        openLoaded(h, new Params(section));
        // The defaults put in place of bad values must count as the loaded state, or the page
        // would open with an edit the user never made.
        EXPECT_FALSE(Ui::panelDirty().value());
        h.nav()->pop();
    }
    s->scriptJson("GET", "/param", 200, QJsonObject{{"streamerPercent", "setenta"}, {"efiBoleto", "yes"},
                                                    {"efiCertificateSet", 1}, {"efiReady", "true"}});
    auto *payments = openLoaded(h, new Params("payments"));
    // The values are checked strictly: "yes" is not true, so boleto is off and its minimum is
    // hidden, and 1 and "true" are not enough to count as a certificate sent and ready.
    EXPECT_EQ(payments->form()->ctl("coinPriceCentavos")->text(), "0,00");
    EXPECT_FALSE(payments->fieldOf("efiBoletoMinCentavos")->isVisible());
    EXPECT_FALSE(payments->webhookEnabled());
    EXPECT_EQ(payments->certificateText(), "Certificado não enviado");
    h.nav()->pop();
    // A failed load stays on its spinner with the service's message.
    s->scriptJson("GET", "/param", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Banco fora do ar."}}}});
    // Pushed by hand because openLoaded waits for loaded(), which a failed load must leave false.
    // The notice is what shows that the reply has arrived.
    auto *failed = new Params("general");
    h.nav()->push(failed);
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*h.root) == "Banco fora do ar."; }));
    EXPECT_FALSE(failed->loaded());
}

TEST(Integrations, EstimatesBodiesAndErasingASecret)
{
    // The wanted figures fit kbps × 0.00045, which is 3600 seconds / 8 bits / 1,000,000: 800 gives
    // 0.36, and 1500 gives 0.675, shown as 0.68. Blank and unreadable texts such as "x" and "-"
    // both fall back to the built-in defaults, so the last row equals the first.
    const struct
    {
        Integrations::Estimates got;
        QStringList want;
    } estimates[] = {
        {Integrations::estimates("", "", "", ""), {"0.36", "0.62", "0.58", "0.13"}},
        {Integrations::estimates("1500", "", "", ""), {"0.68", "0.62", "0.89", "0.13"}},
        {Integrations::estimates("800", "180", "32", "12"), {"0.36", "0.86", "0.66", "0.19"}},
        {Integrations::estimates(" 800 ", "x", "", "-"), {"0.36", "0.62", "0.58", "0.13"}},
    };
    for (const auto &e : estimates)
        EXPECT_EQ(QStringList({e.got.viewer, e.got.grid, e.got.highlight, e.got.talk}), e.want);

    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    s->clearLog();
    // Pushed on its own and not inside the settings, which is why it is expected to offer the
    // history itself.
    auto *page = openLoaded(h, new Integrations);
    ASSERT_TRUE(test::waitUntil([&] { return page->historyAction(); })) << "a page of its own offers the history";
    ParamForm *form = page->form();
    EXPECT_TRUE(page->statusOf("turn")->ready());
    EXPECT_FALSE(page->statusOf("cloudflare")->ready());
    EXPECT_EQ(page->statusOf("cloudflare")->text(), "Transmissão desligada: falta o App ID e o token");
    EXPECT_TRUE(page->copyLineOf("googleRtdnUrl")->isVisible());

    // The estimates follow the typing.
    type(form, "liveVideoKbps", "1500");
    EXPECT_TRUE(page->viewerEstimate().contains("0.68 GB"));
    // Higher than the 0.89 in the table, where the small size was blank. The figure fits (1500 + 3
    // × 180 + 4 × 32) × 0.00045 = 0.9756, shown as 0.98.
    EXPECT_TRUE(page->sizesEstimate().contains("0.98 GB")) << "the service's small windows are 180 kbps";
    type(form, "liveVideoKbps", "800");
    EXPECT_FALSE(Ui::panelDirty().value());

    // The switch and back is no edit.
    page->beautySwitch()->control()->click();
    EXPECT_TRUE(Ui::panelDirty().value());
    page->beautySwitch()->control()->click();
    EXPECT_FALSE(Ui::panelDirty().value());

    // Erasing with unsaved edits asks first; staying sends nothing.
    type(form, "cfRealtimeAppId", "   ");
    // Held, not awaited, because the answer comes from press on the next line; press itself waits
    // for the dialog to appear.
    auto refused = page->remove("cfTurnKeyToken", fieldLabel("cfTurnKeyToken"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(refused));
    EXPECT_TRUE(puts(s).isEmpty());

    // IDs always (blank as ""), integers when they read, a secret only when typed, the switch always.
    type(form, "liveHalfKbps", "");
    type(form, "cfRealtimeAppToken", "  sfu-token  ");
    test::await(page->save());
    // Compared as a whole object, so one key too many fails as well. liveHalfKbps was blanked and
    // is left out, the typed token has lost its blanks, and the untouched cfTurnKeyToken is
    // missing.
    EXPECT_EQ(lastPut(s), QJsonObject({{"cfRealtimeAppId", ""}, {"cfTurnKeyId", "turn-demo-key"},
                                       {"cfRealtimeAppToken", "sfu-token"}, {"liveVideoKbps", 800},
                                       {"liveQuadKbps", 300}, {"liveSmallKbps", 180}, {"liveAudioKbps", 32},
                                       {"liveVideoGuests", 8}, {"liveTalkSeats", 8}, {"beautyGpupixel", false}}));
    EXPECT_EQ(test::noticeText(*h.root), "Integrações salvas!");
    ASSERT_TRUE(test::waitUntil([&] { return page->secretOf("cfRealtimeAppToken")->held(); }));

    // Erasing: a danger question, then only that key as null, then a reload.
    SecretField *turn = page->secretOf("cfTurnKeyToken");
    ASSERT_TRUE(turn->eraser()->isVisible());
    // Cleared so that the count below sees the erasing request and not the save before it.
    s->clearLog();
    auto erase = page->remove("cfTurnKeyToken", fieldLabel("cfTurnKeyToken"));
    ASSERT_TRUE(test::waitUntil([&] { return h.dialogShows("Apagar"); }));
    ASSERT_TRUE(h.press("Apagar"));
    test::await(std::move(erase));
    ASSERT_EQ(puts(s).size(), 1);
    // Null is what erases: a key left out keeps its stored value, as the save above did with this
    // same token.
    EXPECT_EQ(lastPut(s), QJsonObject({{"cfTurnKeyToken", QJsonValue::Null}}));
    // The reload refills the same widgets, so turn stays valid across it.
    ASSERT_TRUE(test::waitUntil([&] { return !turn->held(); }));
    EXPECT_FALSE(turn->eraser()->isVisible());
    // The key's ID is still stored; without its token the service no longer counts as ready.
    EXPECT_FALSE(page->statusOf("turn")->ready());

    // A missing address hides its line; the test still answers.
    s->scriptJson("GET", "/param", 200, QJsonObject{{"appleNotificationUrl", "https://x.test/apple"}});
    test::await(page->load());
    EXPECT_FALSE(page->copyLineOf("googleRtdnUrl")->isVisible());
    page->copyLineOf("appleNotificationUrl")->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "https://x.test/apple");
    EXPECT_EQ(test::noticeText(*h.root), "Endereço das notificações da App Store (versão 2) copiado");
    test::await(page->test("/param/google/test"));
    EXPECT_EQ(test::noticeText(*h.root), "Compras pela Google desligadas: falta a conta de serviço no servidor.");
}

TEST(Histories, LinesAndLogsThatAreNotLists)
{
    const QJsonObject carla{{"nickname", "Carla Mendes"}, {"username", "carla"}};
    // A null user means something different in each log: here the system made the change, while in
    // the invisible log below it stands for a deleted account.
    EXPECT_EQ(ParamHistory::who({{"user", QJsonValue::Null}}), "Sistema");
    EXPECT_EQ(ParamHistory::who({{"user", carla}}), "Carla Mendes (@carla)");
    EXPECT_EQ(ParamHistory::fields({}), "");
    EXPECT_EQ(ParamHistory::fields({{"fields", QJsonArray{"battleSeconds", "minAge", "efiCertificate"}}}),
              "Duração da batalha (segundos) · minAge · Certificado do Efí");
    // Null and missing accounts read alike, as the last row shows by leaving both out. An action
    // that isn't a known text, such as 3, falls back to the entry for joining invisibly, headline
    // and icon together.
    const struct
    {
        QJsonObject entry;
        QString headline, by;
        Icon icon;
    } ghosts[] = {
        {{{"action", "RECORD_START"}, {"streamer", QJsonObject{{"username", "bruno"}}}, {"user", carla}},
         "Começou a gravar · @bruno", "Carla Mendes (@carla)", SettingsIcons::recording},
        {{{"action", "RECORD_STOP"}, {"streamer", QJsonValue::Null}, {"user", QJsonValue::Null}},
         "Parou de gravar · Conta excluída", "Conta excluída", SettingsIcons::stopped},
        {{{"action", "GHOST_JOIN"}, {"streamer", QJsonObject{{"username", "luna"}}}, {"user", carla}},
         "Entrou invisível · @luna", "Carla Mendes (@carla)", SettingsIcons::invisible},
        {{{"action", 3}}, "Entrou invisível · Conta excluída", "Conta excluída", SettingsIcons::invisible},
    };
    for (const auto &g : ghosts) {
        EXPECT_EQ(GhostHistory::headline(g.entry), g.headline);
        EXPECT_EQ(GhostHistory::byWhom(g.entry), g.by);
        EXPECT_EQ(GhostHistory::iconOf(g.entry), g.icon);
    }

    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    // Against the seed: one card an entry, in the reply's order.
    auto *changes = new ParamHistory;
    h.nav()->push(changes);
    ASSERT_TRUE(test::waitUntil([&] { return changes->entries().has_value(); }));
    // The fresh service starts with one entry in its log, made by the system.
    ASSERT_EQ(changes->cards().size(), 1);
    EXPECT_EQ(paneltest::texts(changes->cards().first(), "logWho"), QStringList{"Sistema"});
    h.nav()->pop();
    // A log that is not a list, a list of junk, and a failure: the empty state, no crash.
    const QJsonValue replies[] = {QJsonObject{{"rows", QJsonArray{}}}, QJsonArray{1, "x", QJsonArray{}}};
    for (const QJsonValue &r : replies) {
        s->scriptJson("GET", "/live/admin/log", 200, r);
        auto *ghosts = new GhostHistory;
        h.nav()->push(ghosts);
        ASSERT_TRUE(test::waitUntil([&] { return ghosts->entries().has_value(); }));
        EXPECT_TRUE(ghosts->cards().isEmpty());
        EXPECT_TRUE(ghosts->emptyState());
        h.nav()->pop();
    }
    s->scriptJson("GET", "/param/log", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Sem log."}}}});
    auto *failed = new ParamHistory;
    h.nav()->push(failed);
    // A failure also gives entries a value, so the page ends on its empty state. The parameter
    // pages differ: there a failed load stays unloaded.
    ASSERT_TRUE(test::waitUntil([&] { return failed->entries().has_value(); }));
    EXPECT_TRUE(failed->emptyState());
    EXPECT_EQ(test::noticeText(*h.root), "Sem log.");
}

// Tests the settings as a whole inside the shell: which page each tab shows, and how the shared
// unsaved-edit flag guards a change of tab.
TEST(Settings, TheTabsAreRealPagesAndLeavingAnEditAsks)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    auto *shell = new PanelShell(platformPanel());
    h.nav()->push(shell);
    test::await(shell->go("settings:general"));
    auto *settings = h.waitShown<SettingsPage>();
    ASSERT_TRUE(settings);
    auto *general = h.waitShown<Params>();
    ASSERT_TRUE(general && test::waitUntil([&] { return general->loaded(); }));
    type(general->form(), "streamerPercent", "71");
    ASSERT_TRUE(Ui::panelDirty().value());
    // Asked twice over the same edit. Cancelling must keep both the tab and the edit, or the
    // second select would have no question to answer and press would time out.
    auto stay = settings->select("payments");
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(stay));
    EXPECT_EQ(settings->tab(), "general");
    auto leave = settings->select("payments");
    ASSERT_TRUE(h.press("Sair sem salvar"));
    test::await(std::move(leave));
    EXPECT_EQ(settings->tab(), "payments");
    // Leaving without saving drops the edit, so the flag must not follow the user to the new tab.
    EXPECT_FALSE(Ui::panelDirty().value());
    // Looked up afresh: general belongs to the tab that was left and isn't used from here on.
    auto *payments = h.waitShown<Params>();
    ASSERT_TRUE(payments && test::waitUntil([&] { return payments->loaded(); }));
    EXPECT_EQ(payments->section(), "payments");
    // Inside the settings the integrations page offers no history of its own: the history tab is there.
    test::await(settings->select("integrations"));
    auto *integrations = h.waitShown<Integrations>();
    ASSERT_TRUE(integrations && test::waitUntil([&] { return integrations->loaded(); }));
    EXPECT_FALSE(integrations->historyAction());
    test::await(settings->select("history"));
    auto *views = h.waitShown<TwoViews>();
    ASSERT_TRUE(views);
    EXPECT_TRUE(qobject_cast<ParamHistory *>(views->view()));
    views->choose(1);
    EXPECT_TRUE(qobject_cast<GhostHistory *>(views->view()));
    // No stale flag after the tabs closed.
    QTest::qWait(20);
    EXPECT_FALSE(Ui::panelDirty().value());
}

TEST(SettingsRoutes, RefuseEveryoneButAdministrators)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // Every route the settings use is called with a token that isn't an administrator's. The PUT
    // carries a value unlike the stored one, 21 against 18, so a refusal that still wrote would be
    // seen below.
    const struct
    {
        const char *verb;
        const char *path;
        QJsonObject body;
    } calls[] = {
        {"GET", "/param", {}},
        {"PUT", "/param", {{"minAge", 21}}},
        {"POST", "/param/efi/certificate", {{"name", "a.p12"}, {"file", "MIIB"}}},
        {"POST", "/param/efi/test", {}},
        {"POST", "/param/efi/webhook", {}},
        {"POST", "/param/cloudflare/test", {}},
        {"POST", "/param/google/test", {}},
        {"POST", "/param/apple/test", {}},
        {"GET", "/param/log", {}},
        {"GET", "/live/admin/log", {}},
        {"POST", "/inbox/email/test", {}},
    };
    // Goes by the $error object in the reply, the same place the pages take their notices from.
    for (const auto &c : calls)
        EXPECT_TRUE(s->call(c.verb, c.path, c.body, "demo-agency-diego")["$error"].isObject())
            << c.verb << " " << c.path;
    EXPECT_EQ(s->call("GET", "/param", {}, "demo-admin-carla")["minAge"], 18) << "refused calls changed nothing";
    // Members still read the withdrawal limits.
    EXPECT_EQ(s->call("GET", "/param/public", {}, "demo-agency-diego")["minWithdrawalCentavos"], 2000);

    // The service checks kinds before it keeps anything, never reports a secret, and refuses a huge certificate.
    const QJsonObject wrong = s->call("PUT", "/param", QJsonObject{{"minAge", 30}, {"battleSeconds", "x"}}, "demo-admin-carla").toObject();
    EXPECT_TRUE(wrong["$error"].isObject());
    const QJsonObject now = s->call("GET", "/param", {}, "demo-admin-carla").toObject();
    EXPECT_EQ(now["minAge"], 18);
    EXPECT_FALSE(now.contains("mailPassword"));
    EXPECT_EQ(now["mailPasswordSet"], true);
    // 7 MiB of Base64 text stands for 5.25 MiB of file. The page has its own size check, so
    // calling the service directly is what puts the service's limit to the test.
    const QString big(7 * 1024 * 1024, 'A');
    EXPECT_TRUE(s->call("POST", "/param/efi/certificate", QJsonObject{{"name", "a.p12"}, {"file", big}}, "demo-admin-carla")["$error"]
                    .isObject());
}
