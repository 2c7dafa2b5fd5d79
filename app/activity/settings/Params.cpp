/*
 * Builds one of three settings sections (general, payments, comms) out of a shared key list, and
 * saves just the keys of that section. The constructor lays out the section's fields, then the
 * base class loads the map, and each change of the map comes back through _rebuild(), which
 * updates the existing widgets in place. Texts flow through the form's controllers, while
 * switches, stored-secret marks and the certificate card are drawn from the loaded map. Widgets of
 * the other sections stay null, so code shared by the sections tests for them first. The test,
 * webhook and certificate calls go straight to the server, apart from the save.
 */
#include "activity/settings/Params.h"

#include "activity/inbox/InboxWebhookBox.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "component/Ui/IconView.h"
#include "component/Ui/MoneyField.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Alpha comes first (0xAARRGGBB), so this red is fully opaque; it has to be read with fromRgba(),
// as _remainders() does, to keep that byte.
constexpr QRgb kParamsRed = 0xFFFF2D3D;

// The trimmed option keeps its default of false, so texts and secrets built here are sent with
// their outer white space.
QList<ParamKey> paramsOfKind(ParamKind kind, std::initializer_list<const char *> keys)
{
    QList<ParamKey> out;
    for (const char *k : keys)
        out.append({QString::fromLatin1(k), kind});
    return out;
}

// Says which keys belong to the payments section, not their kinds. A new payment key must be added
// here and in allKeys(); with the second alone it would fall into the general section.
const QStringList &paymentKeys()
{
    static const QStringList k{
        "coinPriceCentavos", "convertBonusPercent", "minWithdrawalCentavos", "withdrawalDailyStreamerCentavos",
        "withdrawalDailyAgencyCentavos", "sitePurchaseAndroid", "sitePurchaseIos", "sitePurchaseMacos",
        "sitePurchaseWindows", "sitePurchaseWeb", "googleFeePercent", "appleFeePercent", "siteDiscountPercent",
        "siteMinCoins", "siteMaxCoins", "efiBoleto", "efiBoletoMinCentavos", "efiClientId", "efiClientSecret",
        "efiPixKey", "efiAccountId", "efiSandbox"};
    return k;
}

// The same rule as for paymentKeys() holds here: a key in neither of the two lists counts as
// general.
const QStringList &commsKeys()
{
    static const QStringList k{"mailSmtp", "mailPort", "mailFrom", "mailPassword", "mailImap",
                               "mailImapPort", "whatsappPhoneNumberId", "whatsappToken", "whatsappCodeTemplate",
                               "instagramUsername", "instagramUserId", "instagramToken", "metaAppSecret",
                               "instagramAppSecret", "supportEmail"};
    return k;
}

QCoro::Task<std::optional<QString>> certificateDialog(QWidget *context)
{
    // The dialog runs its own event loop and returns an empty name when it is cancelled, which
    // becomes none below.
    const QString file = QFileDialog::getOpenFileName(context, QString(), QString(),
                                                      I18n::t(QStringLiteral("Certificado")) +
                                                          QStringLiteral(" (*.p12 *.pfx)"));
    co_return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

// A remainder as shown: rounded to two decimals, then written as a percentage.
QString shareText(double x) { return Format::percent(std::round(x * 100) / 100); }

} // namespace

// sendCertificate() asks for its file through this variable, so another picker can be put in place
// of the dialog. A picker answers with a path, or with none when no file was chosen.
std::function<QCoro::Task<std::optional<QString>>(QWidget *)> Params::pickCertificate = certificateDialog;

// An unknown or empty name opens the general section, so callers may pass whatever section name
// they were given.
QString Params::sectionOf(const QString &section)
{
    if (section == QLatin1String("payments") || section == QLatin1String("comms"))
        return section;
    return QStringLiteral("general");
}

// Built once, grouped by kind. This order also decides which refused field a save names: an
// unreadable "googleFeePercent" is named before an unreadable "coinPriceCentavos", although the
// price stands higher on the page.
const QList<ParamKey> &Params::allKeys()
{
    static const QList<ParamKey> keys = [] {
        QList<ParamKey> k;
        k << paramsOfKind(ParamKind::number,
                          {"streamerPercent", "agencyPercent", "siteDiscountPercent", "googleFeePercent",
                           "appleFeePercent", "minAge", "mailPort", "mailImapPort", "announceGiftCoins",
                           "gifterLevelTopCoins", "entryNoticeLevel", "memberTopPoints", "memberTaskPoints",
                           "memberEntryLevel", "memberIdleDays", "memberDecayPercent", "battleSeconds",
                           "battleAfterSeconds", "siteMinCoins", "siteMaxCoins", "guestSharePercent",
                           "convertBonusPercent", "awayMinutes"});
        k << paramsOfKind(ParamKind::centavos,
                          {"coinPriceCentavos", "minWithdrawalCentavos", "withdrawalDailyStreamerCentavos",
                           "withdrawalDailyAgencyCentavos", "efiBoletoMinCentavos"});
        k << paramsOfKind(ParamKind::text, {"mailSmtp", "mailFrom", "mailImap", "whatsappPhoneNumberId",
                                            "whatsappCodeTemplate", "instagramUserId", "instagramUsername",
                                            "supportEmail", "efiClientId", "efiPixKey", "efiAccountId"});
        k << paramsOfKind(ParamKind::secret, {"mailPassword", "whatsappToken", "instagramToken", "efiClientSecret",
                                              "metaAppSecret", "instagramAppSecret"});
        k << paramsOfKind(ParamKind::flag, {"sitePurchaseAndroid", "sitePurchaseIos", "sitePurchaseMacos",
                                            "sitePurchaseWindows", "sitePurchaseWeb", "efiSandbox", "efiBoleto"});
        return k;
    }();
    return keys;
}

// General has no list of its own: it takes what the other two leave, so a key falls into one
// section as long as the two lists do not overlap.
bool Params::mine(const QString &section, const QString &key)
{
    const QString s = sectionOf(section);
    if (s == QLatin1String("payments"))
        return paymentKeys().contains(key);
    if (s == QLatin1String("comms"))
        return commsKeys().contains(key);
    return !paymentKeys().contains(key) && !commsKeys().contains(key);
}

// The result becomes the form's key list and so sets the limit of a save: the payments page cannot
// overwrite a mail setting, because that key never enters its body.
QList<ParamKey> Params::sectionKeys(const QString &section)
{
    QList<ParamKey> out;
    for (const ParamKey &k : allKeys())
        if (mine(section, k.key))
            out << k;
    return out;
}

QString Params::titleOf(const QString &section)
{
    const QString s = sectionOf(section);
    if (s == QLatin1String("payments"))
        return I18n::t(QStringLiteral("Pagamentos"));
    if (s == QLatin1String("comms"))
        return I18n::t(QStringLiteral("Comunicação"));
    return I18n::t(QStringLiteral("Parâmetros gerais"));
}

Params::Remainder Params::platformShare(const QString &streamer, const QString &agency)
{
    // Blank or unreadable text counts as 0, so the line keeps working while a number is half
    // typed. With "60" and "45,5" the result is 100 - 60 - 45.5 = -5.5, shown in red; with
    // "33,333" and a blank it is 66.667, shown as 66.67.
    const double x = 100 - ParamForm::typedNumber(streamer).value_or(0) - ParamForm::typedNumber(agency).value_or(0);
    // The warning looks at the unrounded number, so a sum a hair over 100 turns red even when the
    // rounded text shows zero.
    return {shareText(x), x < 0};
}

Params::Remainder Params::ownerShare(const QString &guest)
{
    const double g = ParamForm::typedNumber(guest).value_or(0);
    // Both ends are tested because a share outside 0 to 100 makes no sense for either side: "120"
    // would leave -20 and "-5" would leave 105. Exactly 0 and exactly 100 are accepted.
    return {shareText(100 - g), g < 0 || g > 100};
}

Params::Params(const QString &section, QWidget *parent)
    : ParamPage(sectionKeys(section), parent), m_section(sectionOf(section))
{
    setObjectName(QStringLiteral("Params"));
    m_body = SettingsBody::build(640);
    m_body.content->setObjectName(QStringLiteral("paramsContent"));
    m_body.scroll->setObjectName(QStringLiteral("paramsScroll"));
    // Uses the normalised name, so the layout matches the keys handed to the base class even when
    // the given section was unknown.
    if (m_section == QLatin1String("payments"))
        _payments();
    else if (m_section == QLatin1String("comms"))
        _comms();
    else
        _general();
    // The task is dropped, which does not stop it: a QCoro coroutine runs on to its end. A second
    // tap during a save returns at once, because save() checks the busy state.
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar")), .onTap = [this] {
                                     auto t = save();
                                     Q_UNUSED(t);
                                 }});
    m_save->setObjectName(QStringLiteral("paramsSave"));
    m_body.column->addSpacing(8);
    _add(m_save);
    m_body.column->addStretch(1);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = titleOf(m_section), .body = m_body.body}));
    // Has to stay last: it calls _rebuild() straight away, which uses the save button and the
    // section's widgets without testing the button.
    _start();
}

QString Params::_savedNotice() const { return I18n::t(QStringLiteral("Parâmetros salvos!")); }

// ---- content

QWidget *Params::_add(QWidget *w)
{
    m_body.column->addWidget(w);
    return w;
}

// With translate false the text is shown as given, as for "Instagram", which needs no entry in the
// translations.
QWidget *Params::_heading(const QString &text, bool translate)
{
    return _add(new SectionTitle(translate ? I18n::t(text) : text));
}

SettingsNote *Params::_note(const QString &text)
{
    auto *n = new SettingsNote(I18n::t(text));
    _add(n);
    return n;
}

// Makes the field without placing it, so that two of them can share a row through sideBySide();
// the caller passes the result to _add(). The translated label is also kept for the message that
// names a refused value.
Field *Params::_field(const QString &key, const QString &label, Entry entry)
{
    Field::Params p;
    p.controller = m_form->ctl(key);
    p.label = I18n::t(label);
    p.maxLines = 1;
    if (entry == Entry::digits) {
        p.keyboard = QStringLiteral("number");
        // This kind of entry filters what can be typed. The decimal and numeric ones just suggest
        // a keyboard, so unreadable text can stay in those fields until a save refuses and marks
        // it.
        p.formatters = {Field::filtering(settingsDigits)};
    } else if (entry == Entry::decimal) {
        p.keyboard = QStringLiteral("decimal");
    } else if (entry == Entry::numeric) {
        p.keyboard = QStringLiteral("number");
    }
    auto *f = new Field(p);
    f->setObjectName(QStringLiteral("param:") + key);
    _hold(key, f, p.label);
    return f;
}

// Like _field(), returns the field unplaced. The text is in the member's language while the body
// carries whole centavos; the form converts both ways by the key's kind.
MoneyField *Params::_money(const QString &key, const QString &label)
{
    auto *m = new MoneyField(I18n::t(label));
    m->setObjectName(QStringLiteral("param:") + key);
    m->edit()->setObjectName(QStringLiteral("param:") + key + QStringLiteral(":edit"));
    // Must come before _hold(), which asks the form for the key's controller. In the other order
    // the form would make a second, empty controller, and typing in this field would no longer
    // clear its mark.
    m_form->adopt(key, m->controller());
    _hold(key, m, I18n::t(label));
    return m;
}

// Not registered with _hold(): a secret has no unreadable form, so a save can never refuse or mark
// it. It is listed in m_secrets instead, from where _rebuild() shows whether the server holds a
// value. Unlike _field(), it places itself on the page.
SecretField *Params::_secret(const QString &key, const QString &label)
{
    auto *s = new SecretField(m_form->ctl(key), I18n::t(label));
    s->setObjectName(QStringLiteral("param:") + key);
    m_secrets.insert(key, s);
    _add(s);
    return s;
}

SettingsSwitch *Params::_switch(const QString &key, const QString &label, const QString &subtitle)
{
    QPointer<Params> self(this);
    // The tap goes to the form's map, whose change signal brings it back through _rebuild() to all
    // the switches of the page. Before the first load there is no map and setFlag() ignores the
    // tap.
    auto *s = new SettingsSwitch(I18n::t(label), subtitle.isEmpty() ? QString() : I18n::t(subtitle), [self, key](bool on) {
        if (self)
            self->m_form->setFlag(key, on);
    });
    s->setObjectName(QStringLiteral("param:") + key);
    s->control()->setObjectName(QStringLiteral("switch:") + key);
    // The map key doubles as the parameter key, which lets _rebuild() set a switch without knowing
    // which one it is.
    m_switches.insert(key, s);
    _add(s);
    return s;
}

void Params::_general()
{
    _heading(QStringLiteral("Divisão de cada presente"));
    _note(QStringLiteral("Vale para todas as agências sem percentual próprio. Streamer sem agência: a parte da agência "
                         "fica com a plataforma."));
    _add(sideBySide(_field(QStringLiteral("streamerPercent"), QStringLiteral("% streamer"), Entry::decimal),
                    _field(QStringLiteral("agencyPercent"), QStringLiteral("% agência"), Entry::decimal)));
    // Left empty here; _remainders() writes the text and the colour.
    m_platformLine = new SettingsNote(QString(), SettingsNote::Tone::strong);
    m_platformLine->setObjectName(QStringLiteral("platformShare"));
    _add(m_platformLine);
    _heading(QStringLiteral("Presente para quem está na janelinha"));
    _note(QStringLiteral("Fora da batalha. O valor é dividido entre a pessoa da janelinha e o streamer dono da live; cada "
                         "parte segue a divisão acima. Na batalha, só o dono da live recebe."));
    _add(_field(QStringLiteral("guestSharePercent"), QStringLiteral("% para quem está na janelinha"), Entry::decimal));
    // _remainders() tests just the platform line for null before it uses both, so the two lines
    // have to be made together.
    m_ownerLine = new SettingsNote(QString(), SettingsNote::Tone::strong);
    m_ownerLine->setObjectName(QStringLiteral("ownerShare"));
    _add(m_ownerLine);
    // Recomputes both lines while the member types, before anything is saved. A load changes these
    // texts too, so the lines then follow the loaded values.
    for (const char *key : {"streamerPercent", "agencyPercent", "guestSharePercent"})
        connect(m_form->ctl(QString::fromLatin1(key)), &TextController::changed, this, [this] { _remainders(); });

    _heading(QStringLiteral("Conta e avisos"));
    _add(_field(QStringLiteral("minAge"), QStringLiteral("Idade mínima para criar conta"), Entry::digits));
    _add(_field(QStringLiteral("announceGiftCoins"), QStringLiteral("Aviso em todas as lives a partir de (moedas)"),
                Entry::digits));
    _heading(QStringLiteral("Nível de quem presenteia"));
    // The level figures in this note are fixed text; they describe the default and do not move
    // with the value typed below.
    _note(QStringLiteral("O primeiro nível é barato e cada faixa de 5 níveis custa pelo menos o dobro da anterior. "
                         "Mudando as moedas do nível 50, a curva toda acompanha. Padrão: nível 10 = 16.383 moedas, "
                         "nível 25 = 503.069 e nível 50 = 28.571.430 (≈ R$ 2 milhões)."));
    _add(_field(QStringLiteral("gifterLevelTopCoins"), QStringLiteral("Moedas para o nível 50"), Entry::digits));
    _add(_field(QStringLiteral("entryNoticeLevel"), QStringLiteral("Aviso de entrada na live a partir do nível"),
                Entry::digits));
    _heading(QStringLiteral("Membro da live"));
    // As with the gift levels, the figures are fixed text for the default value and have to be
    // edited by hand if that default changes.
    _note(QStringLiteral("Quem manda o presente de membro vira membro do streamer. Cada moeda em presente para ele vale 1 "
                         "ponto e as tarefas do dia (assistir 5 minutos, mensagem, curtida e compartilhar) valem os "
                         "pontos abaixo, uma vez por dia cada. Padrão: nível 10 = 2.867 pontos, nível 20 = 33.143 e "
                         "nível 50 = 5.000.000."));
    _add(_field(QStringLiteral("memberTopPoints"), QStringLiteral("Pontos para o nível 50 de membro"), Entry::digits));
    _add(_field(QStringLiteral("memberTaskPoints"), QStringLiteral("Pontos de cada tarefa do dia"), Entry::digits));
    _add(_field(QStringLiteral("memberEntryLevel"), QStringLiteral("Aviso de entrada de membro a partir do nível"),
                Entry::digits));
    _add(_field(QStringLiteral("memberIdleDays"), QStringLiteral("Dias parado antes de perder pontos"), Entry::digits));
    _add(_field(QStringLiteral("memberDecayPercent"), QStringLiteral("Pontos perdidos por dia parado (%)"),
                Entry::digits));
    _heading(QStringLiteral("Batalhas"));
    _add(_field(QStringLiteral("battleSeconds"), QStringLiteral("Duração da batalha (segundos)"), Entry::digits));
    _add(_field(QStringLiteral("battleAfterSeconds"), QStringLiteral("Resultado na tela (segundos)"), Entry::digits));
    _heading(QStringLiteral("Volta logo"));
    _add(_field(QStringLiteral("awayMinutes"), QStringLiteral("Minutos no volta logo (1 a 60)"), Entry::digits));
    _note(QStringLiteral("Quanto tempo a live e a janelinha esperam quem saiu do app ou da tela da live. Depois disso, a "
                         "live acaba ou a pessoa sai da janelinha."));
    // Gives both lines a first text before the load: with blank fields each share counts as 0 and
    // each line starts at 100. It must come after both lines have been made.
    _remainders();
}

// The order of the calls is the order on the page. The certificate card and the two buttons at the
// end are made here in their idle state and take their real state in _rebuild().
void Params::_payments()
{
    // The button callbacks test this pointer, so a tap delivered after the page is gone does
    // nothing.
    QPointer<Params> self(this);
    _heading(QStringLiteral("Moedas e saque"));
    _add(_money(QStringLiteral("coinPriceCentavos"), QStringLiteral("Preço de 1 moeda (R$)")));
    _add(_field(QStringLiteral("convertBonusPercent"), QStringLiteral("% de bônus na troca de ganhos por moedas"),
                Entry::decimal));
    _note(QStringLiteral("Quem não é streamer não saca: troca os ganhos por moedas pelo preço de 1 moeda. O bônus sai da "
                         "plataforma."));
    _add(_money(QStringLiteral("minWithdrawalCentavos"), QStringLiteral("Saque mínimo (R$)")));
    _add(sideBySide(_money(QStringLiteral("withdrawalDailyStreamerCentavos"), QStringLiteral("Limite por dia do streamer (R$)")),
                    _money(QStringLiteral("withdrawalDailyAgencyCentavos"), QStringLiteral("Limite por dia da agência (R$)"))));
    _note(QStringLiteral("Todo saque espera autorização em Autorizar saques. O limite soma os pedidos do dia que não foram "
                         "recusados."));
    _heading(QStringLiteral("Comprar pela Zomly (Efí)"));
    _note(QStringLiteral("Escolha onde a compra pela Zomly (Pix, cartão e boleto) aparece. No Android e no iPhone, "
                         "desligado: só os pacotes fixos da Google/Apple; ligado: aparece também a compra pela Zomly, com "
                         "desconto e quantidade livre de moedas. No Mac, no Windows e no navegador não há loja: desligado, "
                         "ninguém compra moedas por ali."));
    _switch(QStringLiteral("sitePurchaseAndroid"), QStringLiteral("Mostrar no Android"));
    _switch(QStringLiteral("sitePurchaseIos"), QStringLiteral("Mostrar no iPhone"));
    _switch(QStringLiteral("sitePurchaseMacos"), QStringLiteral("Mostrar no Mac"));
    _switch(QStringLiteral("sitePurchaseWindows"), QStringLiteral("Mostrar no Windows"));
    _switch(QStringLiteral("sitePurchaseWeb"), QStringLiteral("Mostrar no navegador"));
    _add(_field(QStringLiteral("googleFeePercent"), QStringLiteral("Taxa da Google (%): desconto no Android"), Entry::decimal));
    _add(_field(QStringLiteral("appleFeePercent"), QStringLiteral("Taxa da Apple (%): desconto no iPhone"), Entry::decimal));
    _add(_field(QStringLiteral("siteDiscountPercent"), QStringLiteral("% de desconto no Mac, no Windows e no navegador"),
                Entry::decimal));
    _note(QStringLiteral("A Google e a Apple não informam a taxa por sistema: confira no Play Console e no App Store "
                         "Connect. Hoje é 15% nas duas até US$ 1 milhão por ano (na Apple, com o Small Business Program)."));
    _add(_field(QStringLiteral("siteMinCoins"), QStringLiteral("Mínimo de moedas por compra no site"), Entry::digits));
    _add(_field(QStringLiteral("siteMaxCoins"), QStringLiteral("Máximo de moedas por compra no site"), Entry::digits));
    // Also decides whether the minimum amount below is visible. The tap changes the map, and the
    // rebuild that follows shows or hides that field.
    _switch(QStringLiteral("efiBoleto"), QStringLiteral("Aceitar boleto"),
            QStringLiteral("Pix e cartão à vista sempre aparecem. O boleto tem tarifa fixa e o crédito só entra quando ele "
                           "compensa."));
    // While hidden the field keeps its controller, so its amount still takes part in the body and
    // in the dirty flag.
    _add(_money(QStringLiteral("efiBoletoMinCentavos"), QStringLiteral("Boleto a partir de (R$)")));
    _heading(QStringLiteral("Efí (Pix, cartão, boleto e Pix dos saques)"));
    _note(QStringLiteral("Na conta Efí, crie uma aplicação com a API Pix (com envio de Pix e webhook) e a API de Emissões "
                         "ligadas, gere o certificado e cadastre a chave Pix. Aqui: preencha, salve, envie o certificado, "
                         "teste a conexão e ative o aviso do Pix."));
    _add(_field(QStringLiteral("efiClientId"), QStringLiteral("Client ID"), Entry::plain));
    _secret(QStringLiteral("efiClientSecret"), QStringLiteral("Client Secret"));
    _add(_field(QStringLiteral("efiPixKey"), QStringLiteral("Chave Pix da conta Efí"), Entry::plain));
    _add(_field(QStringLiteral("efiAccountId"), QStringLiteral("Identificador de conta do Efí"), Entry::plain));
    _note(QStringLiteral("Para o cartão de crédito dentro do app. Fica na conta Efí em API > Introdução > Identificador de "
                         "Conta. Sem ele, o cartão não aparece."));
    _switch(QStringLiteral("efiSandbox"), QStringLiteral("Ambiente de testes (homologação)"),
            QStringLiteral("Use as credenciais e o certificado de homologação. Desligue para cobrar de verdade."));

    // The certificate card: its state and the upload.
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Starts as missing, which is what the card shows until a loaded map says that a certificate
    // is stored.
    m_certIcon = new IconView(SettingsIcons::missing, 22, ZomlyColors::yellow());
    row->addWidget(m_certIcon, 0, Qt::AlignVCenter);
    m_certText = new SafeText;
    m_certText->setObjectName(QStringLiteral("certificateText"));
    m_certText->setMaxLines(1);
    m_certText->setElide(true);
    row->addWidget(m_certText, 1, Qt::AlignVCenter);
    // Made without a label: the wording depends on whether a certificate is stored, so _rebuild()
    // sets it, the first time from within the constructor.
    m_certAction = new TextAction(QString(), [self] {
        if (self) {
            auto t = self->sendCertificate();
            Q_UNUSED(t);
        }
    });
    m_certAction->setObjectName(QStringLiteral("certificateSend"));
    row->addWidget(m_certAction, 0, Qt::AlignVCenter);
    auto *card = new Panel({.child = inner, .inset = {16, 10, 10, 10}});
    card->setObjectName(QStringLiteral("certificateCard"));
    _add(card);

    m_efiTest = new GhostButton({.label = I18n::t(QStringLiteral("Testar conexão")), .onTap = [self] {
                                     if (self) {
                                         auto t = self->testEfi();
                                         Q_UNUSED(t);
                                     }
                                 }});
    m_efiTest->setObjectName(QStringLiteral("testEfi"));
    // Made without a tap action. _rebuild() adds one when the loaded map has "efiReady" true.
    m_webhook = new GhostButton({.label = I18n::t(QStringLiteral("Ativar aviso do Pix"))});
    m_webhook->setObjectName(QStringLiteral("efiWebhook"));
    _add(sideBySide(m_efiTest, m_webhook));
    _add(new SettingsNote(I18n::t(QStringLiteral("Salve os parâmetros antes de testar. O aviso do Pix confirma as compras por "
                                                 "Pix e os Pix dos saques na hora.")),
                          SettingsNote::Tone::small));
}

// Mixes keys of the map with one block, the webhook box, that is only shown. Ports use the numeric
// entry, which suggests a keyboard but does not filter the typing.
void Params::_comms()
{
    _heading(QStringLiteral("E-mail"), false);
    _add(_field(QStringLiteral("mailSmtp"), QStringLiteral("Servidor SMTP"), Entry::plain));
    _add(_field(QStringLiteral("mailPort"), QStringLiteral("Porta"), Entry::numeric));
    _add(_field(QStringLiteral("mailFrom"), QStringLiteral("E-mail que envia"), Entry::plain));
    _secret(QStringLiteral("mailPassword"), QStringLiteral("Senha do e-mail"));
    _note(QStringLiteral("Caixa de entrada: para ver aqui os e-mails que chegarem nesta caixa, preencha o servidor IMAP "
                         "(salve antes de testar)."));
    _add(sideBySide(_field(QStringLiteral("mailImap"), QStringLiteral("Servidor IMAP"), Entry::plain),
                    _field(QStringLiteral("mailImapPort"), QStringLiteral("Porta IMAP"), Entry::numeric), 3, 2));
    // Gets its tap action in _rebuild() once the loaded map names an IMAP server.
    m_imapTest = new GhostButton({.label = I18n::t(QStringLiteral("Testar leitura do e-mail"))});
    m_imapTest->setObjectName(QStringLiteral("testImap"));
    _add(m_imapTest);
    _heading(QStringLiteral("WhatsApp (API oficial)"));
    _add(_field(QStringLiteral("whatsappPhoneNumberId"), QStringLiteral("ID do número (Phone number ID)"), Entry::plain));
    _secret(QStringLiteral("whatsappToken"), QStringLiteral("Token de acesso"));
    _add(_field(QStringLiteral("whatsappCodeTemplate"), QStringLiteral("Modelo do código de recuperação"), Entry::plain));
    _heading(QStringLiteral("Instagram"), false);
    _add(_field(QStringLiteral("instagramUsername"), QStringLiteral("Conta (@)"), Entry::plain));
    _add(_field(QStringLiteral("instagramUserId"), QStringLiteral("ID da conta"), Entry::plain));
    _secret(QStringLiteral("instagramToken"), QStringLiteral("Token de acesso"));
    _heading(QStringLiteral("Caixa de entrada: WhatsApp e Instagram"));
    // The box shows what the last load said; it takes no part in the body or the flag.
    m_webhookHolder = new QWidget;
    // The holder keeps the box's place between the heading and the two secrets, so _rebuild() can
    // put in a new box without working out a position in the column.
    auto *holder = new QVBoxLayout(m_webhookHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    _add(m_webhookHolder);
    _secret(QStringLiteral("metaAppSecret"), QStringLiteral("Chave secreta do app da Meta (App secret)"));
    _secret(QStringLiteral("instagramAppSecret"), QStringLiteral("Chave secreta do app do Instagram (só se for outro app)"));
    _heading(QStringLiteral("Suporte"));
    _add(_field(QStringLiteral("supportEmail"), QStringLiteral("E-mail de suporte"), Entry::plain));
}

// ---- state

void Params::_remainders()
{
    // Stops on the payments and comms pages, which have no such lines. Going on would also make
    // the form create controllers for keys that are not on those pages.
    if (!m_platformLine)
        return;
    // Reads the controllers, not the loaded map, so edits that are not saved yet count.
    const Remainder platform = platformShare(m_form->ctl(QStringLiteral("streamerPercent"))->text(),
                                             m_form->ctl(QStringLiteral("agencyPercent"))->text());
    const Remainder owner = ownerShare(m_form->ctl(QStringLiteral("guestSharePercent"))->text());
    const QColor red = QColor::fromRgba(kParamsRed);
    // Looked up on each call, so a later call picks up the palette then in force.
    const QColor amber = ZomlyPalette::of(this).yellow;
    m_platformLine->setText(I18n::t(QStringLiteral("Plataforma fica com {0}"), {platform.text}));
    m_platformLine->setColour(platform.red ? red : amber);
    m_ownerLine->setText(I18n::t(QStringLiteral("Dono da live fica com {0}"), {owner.text}));
    m_ownerLine->setColour(owner.red ? red : amber);
}

SecretField *Params::secretOf(const QString &key) const { return m_secrets.value(key); }
SettingsSwitch *Params::switchOf(const QString &key) const { return m_switches.value(key); }

// False on the sections without this button, as imapEnabled() is on those without the mail test.
bool Params::webhookEnabled() const { return m_webhook && m_webhook->enabledForTap(); }
bool Params::imapEnabled() const { return m_imapTest && m_imapTest->enabledForTap(); }
QString Params::certificateText() const { return m_certText ? m_certText->text() : QString(); }
QString Params::certificateAction() const { return m_certAction ? m_certAction->label() : QString(); }

// Runs on each change of the map and again when a save starts and ends, so it must give the same
// result however often it is called. It alters widgets already on the page; the webhook box is the
// one part it may replace.
void Params::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_body.showLoaded(m_form->loaded());
    m_save->setBusy(m_busy);
    // The map is the one source for the switches, so a reload also turns back a change that was
    // never saved.
    for (auto it = m_switches.begin(); it != m_switches.end(); ++it)
        it.value()->setOn(m_form->isTrue(it.key()));
    // Shows that a value is stored without having it: for "mailPassword" the map is asked about
    // "mailPasswordSet".
    for (auto it = m_secrets.begin(); it != m_secrets.end(); ++it)
        it.value()->setHeld(m_form->secretSet(it.key()));
    _remainders();
    QPointer<Params> self(this);
    // Found on the payments page alone; elsewhere the lookup gives null. The field follows the
    // switch as it stands now, saved or not.
    if (QWidget *boleto = m_fields.value(QStringLiteral("efiBoletoMinCentavos")))
        boleto->setVisible(m_form->isTrue(QStringLiteral("efiBoleto")));
    // Stands for the whole payments block: the icon, the action and the webhook button are made in
    // the same method as this text, so none of them needs its own test.
    if (m_certText) {
        // The certificate keys are not in the page's key list. They reach the map through a load
        // or an upload reply and are never sent back by a save.
        const bool set = m_form->isTrue(QStringLiteral("efiCertificateSet"));
        m_certIcon->setIcon(set ? SettingsIcons::verified : SettingsIcons::missing, set ? pal.green : pal.yellow);
        m_certText->setText(set ? I18n::t(QStringLiteral("Certificado: {0}"),
                                          {m_form->valueText(QStringLiteral("efiCertificateName"))})
                                : I18n::t(QStringLiteral("Certificado não enviado")));
        m_certText->setStyle(ZomlyTheme::body(14, 700, pal.text));
        m_certAction->setLabel(set ? I18n::t(QStringLiteral("Trocar")) : I18n::t(QStringLiteral("Enviar .p12")));
        // Stays empty unless the map reports "efiReady", and an empty action is what leaves the
        // button without a tap.
        std::function<void()> webhook;
        if (m_form->isTrue(QStringLiteral("efiReady")))
            webhook = [self] {
                if (self) {
                    auto t = self->efiWebhook();
                    Q_UNUSED(t);
                }
            };
        m_webhook->setParams({.label = I18n::t(QStringLiteral("Ativar aviso do Pix")), .onTap = webhook});
    }
    if (m_imapTest) {
        std::function<void()> imap;
        // The saved server counts, not what the field holds now.
        if (!m_form->valueText(QStringLiteral("mailImap")).isEmpty())
            imap = [self] {
                if (self) {
                    auto t = self->testImap();
                    Q_UNUSED(t);
                }
            };
        m_imapTest->setParams({.label = I18n::t(QStringLiteral("Testar leitura do e-mail")), .onTap = imap});
    }
    // The map is dereferenced on the next line, so the first rebuild, which runs before any load,
    // must not get in.
    if (m_webhookHolder && m_form->loaded()) {
        const QJsonObject hook = Json::map(*m_form->values(), u"inboxWebhook");
        // A rebuild also follows each tap on a switch of the page, so the box is kept while the
        // address and the token are the same. A reload with the same pair leaves it untouched, and
        // a change in either one replaces it.
        if (!m_webhookBox || m_webhookBox->url() != Json::str(hook, u"url") ||
            m_webhookBox->verifyToken() != Json::str(hook, u"verifyToken")) {
            // Deletion waits for the event loop, so the old box is not destroyed in the middle of
            // this rebuild.
            if (m_webhookBox)
                m_webhookBox->deleteLater();
            m_webhookBox = new InboxWebhookBox(hook);
            m_webhookHolder->layout()->addWidget(m_webhookBox);
        }
    }
    // Sent last, so a listener finds the widgets already in their new state.
    emit rebuilt();
}

// ---- calls

QCoro::Task<void> Params::testImap()
{
    // Passes a path and no field values, so edits not yet saved play no part in the test; the note
    // on the page asks for a save first for that reason.
    auto t = settingsAction(QPointer<QWidget>(this), QStringLiteral("/inbox/email/test"));
    co_await std::move(t);
}

// Like the mail test, carries nothing from the form: the credentials have to be saved before it
// can say anything about them.
QCoro::Task<void> Params::testEfi()
{
    auto t = settingsAction(QPointer<QWidget>(this), QStringLiteral("/param/efi/test"));
    co_await std::move(t);
}

// On this page it is reached through the webhook button, which has no action until "efiReady" is
// true in the map.
QCoro::Task<void> Params::efiWebhook()
{
    auto t = settingsAction(QPointer<QWidget>(this), QStringLiteral("/param/efi/webhook"));
    co_await std::move(t);
}

// Picks a file, checks its size twice, sends it as base64 and merges the answer into the map. It
// does not go through save(), so the other fields of the page need not be valid or saved.
QCoro::Task<void> Params::sendCertificate()
{
    // Refuses a second upload while one is waiting for its reply.
    if (m_uploading)
        co_return;
    QPointer<Params> self(this);
    auto picking = pickCertificate(this);
    const std::optional<QString> file = co_await std::move(picking);
    // None means that the choice was cancelled. The page may also have been closed while the
    // picker was open, so it is checked before any member is used.
    if (!file || !self || !Ui::mounted(self))
        co_return;
    QFile f(*file);
    // Not a certificate: a file this big is never read into memory.
    if (f.size() > kMaxCertificateBytes) {
        Message::show(this, I18n::t(QStringLiteral("Esse arquivo passa de 1 MB: não é um certificado.")), true);
        co_return;
    }
    if (!f.open(QIODevice::ReadOnly))
        co_return;
    // Asks for one byte more than the limit, so a file that grew after the size test is still
    // noticed while the read stays bounded. A file of exactly the limit gives that many bytes and
    // passes.
    const QByteArray bytes = f.read(kMaxCertificateBytes + 1);
    if (bytes.size() > kMaxCertificateBytes || f.error() != QFileDevice::NoError)
        co_return;
    f.close();
    // Sends the bare file name without its folder. Base64 holds ASCII characters alone, so the
    // Latin-1 conversion loses nothing; it turns 3 bytes into 4 characters, so 300,000 bytes
    // become 400,000.
    QJsonObject body = Json::kv("name", QFileInfo(*file).fileName(), "file", QString::fromLatin1(bytes.toBase64()));
    // Set after the checks above, so none of their early returns has to clear it.
    m_uploading = true;
    auto call = Message::guard(this, settingsCall("POST", QStringLiteral("/param/efi/certificate"), body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    // Cleared before the reply is looked at, so a failed upload can be tried again. This needs the
    // object to exist but not to be mounted, which is why the two tests are apart.
    m_uploading = false;
    if (!Ui::mounted(self) || !reply)
        co_return;
    const QJsonObject r = reply->toObject();
    QJsonObject state;
    // A key the reply lacks reads as undefined, and inserting undefined into a QJsonObject removes
    // the key. It is then absent from the state, and the value already in the map stays.
    for (const char *k : {"efiCertificateSet", "efiCertificateName", "efiReady"})
        state.insert(QString::fromLatin1(k), r.value(QString::fromLatin1(k)));
    // Merged instead of loaded afresh, because a load would overwrite edits not yet saved. The
    // change signal runs _rebuild(), which updates the card and, if "efiReady" is now true, gives
    // the webhook button its action.
    m_form->setValues(state);
    Message::show(this, I18n::t(QStringLiteral("Certificado enviado")));
}
