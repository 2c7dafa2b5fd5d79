// The platform's settings in a real window, as an administrator: a split changed with the platform's share
// following, leaving asked about and refused, the save; boleto switched on, the provider's certificate through the
// file dialog and its test; a media-service token typed and another erased; the inbox webhook's token copied; the
// change history. The typed secret never reaches the program's output.
#include "Walk.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

const QString kTypedSecret = QStringLiteral("sfu-secret-walk-7f3a91");

} // namespace

class SettingsWalk : public Walk
{
protected:
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 15000) { return client->waitFor(pred, ms).ok; }
    // Brings a control of the page's column into view and clicks it.
    bool reachAndClick(const QString &name, const QString &scroll)
    {
        const auto c = scrollIntoView(desktop, *client, name, scroll);
        if (!c)
            return false;
        desktop.click(c->center());
        return true;
    }
    bool replace(const QString &name, const QString &scroll, const QString &text)
    {
        const auto c = scrollIntoView(desktop, *client, name, scroll);
        if (!c)
            return false;
        desktop.click(c->center());
        desktop.key("ctrl+a");
        desktop.type(text);
        return true;
    }
    // Wheels the column back up until a control near its top shows; the reach above only looks downwards.
    bool backUpTo(const QString &name, const QString &scroll)
    {
        for (int i = 0; i < 30; ++i) {
            const Screen s = client->screen();
            const auto area = s.named(scroll);
            if (!area)
                return false;
            if (s.named(name))
                return true;
            desktop.wheel(area->shown.center(), 4);
            QThread::msleep(120);
        }
        return false;
    }
    QString textOf(const QString &name)
    {
        const auto c = client->screen().named(name);
        return c ? c->text : QString();
    }
};

TEST_F(SettingsWalk, PlatformSettingsFromSplitToHistory)
{
    // Boleto starts off, so that the walk switches it on.
    ASSERT_TRUE(service.call("PUT", "/param", QJsonObject{{"efiBoleto", false}}, "demo-admin-carla")["efiBoleto"] == false);
    const QString certificate = QDir(artifacts()).filePath("homologacao.p12");
    {
        QFile f(certificate);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x30\x82\x09\xfd", 4) + QByteArray(2557, '\x11'));
    }
    const int before = requests("PUT", "/param").size(); // the walk's own reset above
    ASSERT_TRUE(signIn(*client, "carla@zomly.test"));
    ASSERT_TRUE(desktop.resizeWindowsOf(client->pid(), QSize(1300, 860)));
    ASSERT_TRUE(client->clickText("Painel administrativo", 15000));
    ASSERT_TRUE(client->waitNamed("panelMenu", 15000));
    ASSERT_TRUE(client->clickText("Configurações"));

    // General: the platform's share follows the streamer's.
    ASSERT_TRUE(client->waitNamed("param:streamerPercent", 15000));
    ASSERT_TRUE(until([&](const Screen &s) { const auto l = s.named("platformShare"); return l && l->text.endsWith("10%"); }));
    ASSERT_TRUE(replace("param:streamerPercent", "paramsScroll", "65"));
    EXPECT_TRUE(until([&](const Screen &s) {
        const auto l = s.named("platformShare");
        return l && l->text == QStringLiteral("Plataforma fica com 15%");
    })) << textOf("platformShare").toStdString();
    shot("general-edited");

    // Leaving the edited tab asks; staying keeps the edit.
    ASSERT_TRUE(client->clickNamed("tab:payments"));
    ASSERT_TRUE(client->waitText("Sair sem salvar?", 5000));
    shot("leave-question");
    ASSERT_TRUE(client->clickNamed("cancel", 5000));
    ASSERT_TRUE(client->waitGone("Sair sem salvar?", 5000));
    EXPECT_TRUE(client->screen().named("param:streamerPercent"));
    ASSERT_TRUE(reachAndClick("paramsSave", "paramsScroll"));
    ASSERT_TRUE(client->waitText("Parâmetros salvos!", 10000));
    QJsonArray saved = requests("PUT", "/param");
    ASSERT_EQ(saved.size(), before + 1);
    const QJsonObject general = bodyOf(saved.last());
    EXPECT_EQ(general["streamerPercent"].toDouble(), 65);
    EXPECT_EQ(general.size(), 15) << "only the general keys";
    EXPECT_FALSE(general.contains("coinPriceCentavos"));

    // Payments: boleto on shows its field; saved; then the certificate through the file dialog, and the test.
    ASSERT_TRUE(client->clickNamed("tab:payments"));
    ASSERT_TRUE(client->waitNamed("param:coinPriceCentavos", 15000));
    EXPECT_FALSE(client->screen().named("param:efiBoletoMinCentavos"));
    ASSERT_TRUE(reachAndClick("switch:efiBoleto", "paramsScroll"));
    ASSERT_TRUE(scrollIntoView(desktop, *client, "param:efiBoletoMinCentavos", "paramsScroll")) << "no boleto field";
    shot("boleto-on");
    ASSERT_TRUE(reachAndClick("paramsSave", "paramsScroll"));
    ASSERT_TRUE(client->waitText("Parâmetros salvos!", 10000));
    saved = requests("PUT", "/param");
    ASSERT_EQ(saved.size(), before + 2);
    EXPECT_EQ(bodyOf(saved.last())["efiBoleto"], true);
    EXPECT_EQ(bodyOf(saved.last())["efiBoletoMinCentavos"], 500);
    EXPECT_FALSE(bodyOf(saved.last()).contains("streamerPercent")) << "only the payment keys";
    EXPECT_TRUE(until([](const Screen &s) {
        const auto b = s.named("efiWebhook");
        return b && !b->enabled;
    })) << "the Pix notice waits for a certificate";
    ASSERT_TRUE(reachAndClick("certificateSend", "paramsScroll"));
    ASSERT_TRUE(until([](const Screen &s) { return s.named("fileNameEdit").has_value(); }, 15000)) << "no file dialog";
    QThread::msleep(400);
    shot("certificate-dialog");
    desktop.type(certificate);
    desktop.key("Return");
    ASSERT_TRUE(client->waitText("Certificado enviado", 15000));
    EXPECT_TRUE(until([](const Screen &s) {
        const auto t = s.named("certificateText");
        const auto b = s.named("efiWebhook");
        return t && t->text == QStringLiteral("Certificado: homologacao.p12") && b && b->enabled;
    })) << "the card and the Pix notice do not follow the reply";
    const QJsonArray uploads = requests("POST", "/param/efi/certificate");
    ASSERT_EQ(uploads.size(), 1);
    const QJsonObject upload = bodyOf(uploads.first());
    EXPECT_EQ(upload.keys(), QStringList({"file", "name"}));
    EXPECT_EQ(upload["name"], "homologacao.p12");
    QFile cert(certificate);
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly));
    EXPECT_EQ(upload["file"].toString(), QString::fromLatin1(cert.readAll().toBase64()));
    shot("certificate-sent");
    ASSERT_TRUE(reachAndClick("testEfi", "paramsScroll"));
    ASSERT_TRUE(client->waitText("Conexão com o Efí (homologação) funcionando.", 10000));
    EXPECT_EQ(requests("POST", "/param/efi/test").size(), 1);

    // Integrations: a token typed and saved, another one erased.
    ASSERT_TRUE(client->clickNamed("tab:integrations"));
    ASSERT_TRUE(client->waitNamed("param:cfRealtimeAppToken", 15000));
    const auto token = scrollIntoView(desktop, *client, "param:cfRealtimeAppToken", "integrationsScroll");
    ASSERT_TRUE(token);
    desktop.click(token->center());
    desktop.type(kTypedSecret);
    shot("token-typed");
    ASSERT_TRUE(reachAndClick("integrationsSave", "integrationsScroll"));
    ASSERT_TRUE(client->waitText("Integrações salvas!", 10000));
    saved = requests("PUT", "/param");
    ASSERT_EQ(saved.size(), before + 3);
    EXPECT_EQ(bodyOf(saved.last())["cfRealtimeAppToken"], kTypedSecret);
    EXPECT_TRUE(until([](const Screen &s) {
        const auto st = s.named("status:cloudflare");
        return st && st->text == QStringLiteral("Transmissão pronta");
    }, 10000));
    ASSERT_TRUE(backUpTo("param:cfTurnKeyId", "integrationsScroll"));
    ASSERT_TRUE(reachAndClick("erase:cfTurnKeyToken", "integrationsScroll"));
    ASSERT_TRUE(client->waitText("API Token do TURN deixa de valer agora. Continuar?", 5000));
    shot("erase-question");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(until([](const Screen &s) { return !s.named("erase:cfTurnKeyToken"); })) << "the erased key still shows";
    saved = requests("PUT", "/param");
    ASSERT_EQ(saved.size(), before + 4);
    EXPECT_EQ(bodyOf(saved.last()), QJsonObject({{"cfTurnKeyToken", QJsonValue::Null}}));
    shot("token-erased");

    // Communication: the webhook's token copied, and pasted back to show what the clipboard holds.
    ASSERT_TRUE(client->clickNamed("tab:comms"));
    ASSERT_TRUE(client->waitNamed("param:mailSmtp", 15000));
    ASSERT_TRUE(scrollIntoView(desktop, *client, "InboxWebhookBox", "paramsScroll")) << "no webhook box";
    const auto box = client->screen().named("InboxWebhookBox");
    ASSERT_TRUE(box);
    std::optional<Control> copy;
    for (const Control &c : client->screen().controls)
        if (c.cls == "IconButton" && c.text == QStringLiteral("Copiar") && box->shown.contains(c.shown.center()) &&
            (!copy || c.shown.top() > copy->shown.top()))
            copy = c; // the lower of the two: the token's
    ASSERT_TRUE(copy) << "no copy button for the token";
    desktop.click(copy->center());
    ASSERT_TRUE(client->waitText("Token de verificação copiado", 5000));
    shot("token-copied");
    const QString verify = service.call("GET", "/param", {}, "demo-admin-carla")["inboxWebhook"]["verifyToken"].toString();
    ASSERT_FALSE(verify.isEmpty());
    ASSERT_TRUE(backUpTo("param:instagramUserId", "paramsScroll"));
    ASSERT_TRUE(replace("param:instagramUserId", "paramsScroll", QString()));
    desktop.key("ctrl+v");
    EXPECT_TRUE(until([&](const Screen &s) {
        for (const Control &c : s.controls)
            if (c.cls == "QLineEdit" && c.text == verify)
                return true;
        return false;
    }, 5000)) << "the clipboard does not hold the token";
    desktop.key("ctrl+a");
    desktop.key("BackSpace");

    // History: the changes just made, newest first.
    ASSERT_TRUE(client->clickNamed("tab:history"));
    ASSERT_TRUE(client->waitNamed("ParamHistory", 15000));
    ASSERT_TRUE(client->waitText("API Token do TURN", 10000)) << "the erase is not the newest change";
    EXPECT_TRUE(client->screen().withText("Carla Mendes (@carla)"));
    EXPECT_TRUE(client->screen().withText("% streamer"));
    shot("history");
    ASSERT_TRUE(client->clickNamed("view:1"));
    ASSERT_TRUE(client->waitText("Começou a gravar · @bruno", 10000));
    shot("invisible-entries");
    // Narrow: the settings through the drawer, the history pushed over the list of tabs.
    ASSERT_TRUE(desktop.resizeWindowsOf(client->pid(), QSize(700, 860)));
    ASSERT_TRUE(client->waitNamed("panelMenuButton", 15000));
    ASSERT_TRUE(client->clickNamed("panelMenuButton"));
    ASSERT_TRUE(client->waitNamed("panelDrawer", 5000));
    ASSERT_TRUE(client->clickText("Configurações", 5000));
    ASSERT_TRUE(client->clickNamed("tab:history", 10000));
    ASSERT_TRUE(client->waitText("API Token do TURN", 10000)) << "no history in a narrow window";
    shot("narrow-history");

    // The typed secret is in no line the program wrote.
    QFile log(client->logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains(kTypedSecret.toUtf8())) << "the secret reached the program's output";
}

} // namespace e2e
