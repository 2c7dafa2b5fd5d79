/*
 * Builds the form for the live-video keys and quality limits, with a read-only part below it for
 * the two app stores. The constructor creates the widgets in screen order and files many of them
 * in maps by key or area; _rebuild then carries the form's values into the status lines, the copy
 * lines, the secret fields, the switch and the traffic estimates. Typing in a number field runs
 * _rebuild again, so the estimates follow at once. The page frame waits for the first show, when
 * it is known whether the page stands inside the panel. Erasing a key and testing a connection are
 * coroutines started from buttons, which hold the page through a QPointer because it may close
 * first.
 */
#include "activity/settings/Integrations.h"

#include "Navigator.h"
#include "activity/settings/FieldLabel.h"
#include "activity/settings/Histories.h"
#include "component/PanelEmbed.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Gigabytes an hour at a rate in kbit/s, with two decimals and a point in every language.
QString gigabytesPerHour(qint64 kbps) { return QString::number(double(kbps) * 3600 / 8 / 1000000, 'f', 2); }

// Blank text, text that is not a whole number and a number too large for 64 bits all give the
// fallback. A typed 0 is a valid number and stays 0.
qint64 wholeOr(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

} // namespace

// Static because the constructor passes the result to the base class before any member of this
// page exists. A field's controller is asked from the form by key, so a new field needs its key
// here as well.
QList<ParamKey> Integrations::keys()
{
    QList<ParamKey> k{{QStringLiteral("cfRealtimeAppId"), ParamKind::text, true},
                      {QStringLiteral("cfRealtimeAppToken"), ParamKind::secret, true},
                      {QStringLiteral("cfTurnKeyId"), ParamKind::text, true},
                      {QStringLiteral("cfTurnKeyToken"), ParamKind::secret, true}};
    // The number keys come from the same list that lays out their fields, so the form and the
    // screen cannot drift apart.
    for (const QString &key : integerKeys())
        k.append({key, ParamKind::integer, true});
    k.append({QStringLiteral("beautyGpupixel"), ParamKind::flag});
    return k;
}

// The order matters: the constructor puts the first key above the section about sizes and pairs
// the others with their hints by position.
const QStringList &Integrations::integerKeys()
{
    static const QStringList k{"liveVideoKbps", "liveHalfKbps", "liveQuadKbps", "liveSmallKbps",
                               "liveAudioKbps", "liveVideoGuests", "liveTalkSeats"};
    return k;
}

// Works on the raw field texts, so an estimate appears even while a field is blank or half typed.
// The rates are added up in kbit/s and converted once at the end, which rounds one time only.
Integrations::Estimates Integrations::estimates(const QString &video, const QString &small, const QString &audio,
                                                const QString &seats)
{
    // The fallbacks equal the hints shown in the empty fields, so a blank form estimates what its
    // hints say. Change a hint and its fallback together.
    const qint64 v = wholeOr(video, 800), s = wholeOr(small, 120), a = wholeOr(audio, 32), t = wholeOr(seats, 8);
    // With 800, 120, 32 and 8: one video alone is 800 kbit/s, or 0.36 GB an hour; nine small
    // videos with nine microphones are 9 * 152 = 1368, or 0.62; one large video, three small ones
    // and four microphones are 800 + 360 + 128 = 1288, or 0.58; a full talk is nine microphones
    // for eight seats, 288, or 0.13.
    return {gigabytesPerHour(v), gigabytesPerHour(9 * (s + a)), gigabytesPerHour(v + 3 * s + 4 * a),
            gigabytesPerHour((t + 1) * a)};
}

Integrations::Integrations(QWidget *parent) : ParamPage(keys(), parent)
{
    setObjectName(QStringLiteral("Integrations"));
    m_body = SettingsBody::build(560);
    m_body.content->setObjectName(QStringLiteral("integrationsContent"));
    m_body.scroll->setObjectName(QStringLiteral("integrationsScroll"));
    QPointer<Integrations> self(this);
    // Makes the tap handler for a test button. The path is copied into the handler, which outlives
    // this constructor, and the guard turns a tap after the page is gone into nothing.
    auto tester = [self](const char *path) {
        return [self, path = QString::fromLatin1(path)] {
            if (self) {
                auto t = self->test(path);
                Q_UNUSED(t);
            }
        };
    };

    _add(new SettingsNote(I18n::t(QStringLiteral("As chaves ficam guardadas protegidas no banco e nunca voltam para a tela "
                                                 "depois de salvas. Cada alteração fica registrada no histórico."))));
    _add(new SectionTitle(I18n::t(QStringLiteral("Lives: Cloudflare Realtime"))));
    _status(QStringLiteral("cloudflare"));
    _status(QStringLiteral("turn"));
    _add(new SettingsNote(I18n::t(QStringLiteral("No painel da Cloudflare: Realtime > SFU (App ID e API Token) e Realtime > "
                                                 "TURN (Key ID e API Token)."))));
    auto text = [this](const QString &key) {
        auto *f = new Field({.controller = m_form->ctl(key), .label = fieldLabel(key), .maxLines = 1});
        f->setObjectName(QStringLiteral("param:") + key);
        m_fields.insert(key, f);
        _add(f);
    };
    text(QStringLiteral("cfRealtimeAppId"));
    _secret(QStringLiteral("cfRealtimeAppToken"), fieldLabel(QStringLiteral("cfRealtimeAppToken")));
    text(QStringLiteral("cfTurnKeyId"));
    _secret(QStringLiteral("cfTurnKeyToken"), fieldLabel(QStringLiteral("cfTurnKeyToken")));
    // One hint for each entry of integerKeys(), in the same order: 800 goes with liveVideoKbps and
    // 120 with liveSmallKbps. A key added there needs a hint at the same position, since the loop
    // below reads both lists by one index.
    const QStringList hints{"800", "500", "300", "120", "32", "8", "8"};
    // Placed apart from the other numbers because the viewer estimate, which depends on this rate
    // alone, belongs right below it.
    _add(_integer(integerKeys().first(), I18n::t(QStringLiteral("Qualidade máxima do vídeo (kbps)")), hints.first()));
    m_viewerEstimate = new SettingsNote(QString(), SettingsNote::Tone::small);
    m_viewerEstimate->setObjectName(QStringLiteral("viewerEstimate"));
    _add(m_viewerEstimate);
    _add(new SectionTitle(I18n::t(QStringLiteral("Janelinhas: qualidade por tamanho"))));
    _add(new SettingsNote(I18n::t(QStringLiteral("Cada vídeo manda só a qualidade do tamanho dele na tela. Câmera desligada e "
                                                 "vaga só com foto não gastam nada."))));
    // Starts at 1, since the first key already has its field above.
    for (int i = 1; i < integerKeys().size(); ++i)
        _add(_integer(integerKeys().at(i), fieldLabel(integerKeys().at(i)), hints.at(i)));
    m_sizesEstimate = new SettingsNote(QString(), SettingsNote::Tone::small);
    m_sizesEstimate->setObjectName(QStringLiteral("sizesEstimate"));
    _add(m_sizesEstimate);
    auto *cloudTest = new GhostButton({.label = I18n::t(QStringLiteral("Testar conexão")), .onTap = tester("/param/cloudflare/test")});
    cloudTest->setObjectName(QStringLiteral("testCloudflare"));
    _add(cloudTest);

    _add(new SectionTitle(I18n::t(QStringLiteral("Beleza da GPUPixel nas lives"))));
    _add(new SettingsNote(I18n::t(QStringLiteral(
        "Uma segunda fileira na aba Beleza da live, com o suavizar, o clarear, a nitidez, o afinar o rosto, o tamanho dos "
        "olhos, o batom e o blush da GPUPixel (de código aberto e gratuita). Ela soma com a beleza do Zomly: dá para usar "
        "um item de cada. O batom e o blush dela têm cor própria. Por enquanto só no Android."))));
    m_beauty = new SettingsSwitch(I18n::t(QStringLiteral("Mostrar a beleza da GPUPixel para todos")),
                                  I18n::t(QStringLiteral("Desligado: só o administrador vê a fileira da GPUPixel, para comparar.")),
                                  [self](bool on) {
                                      if (self)
                                          self->m_form->setFlag(QStringLiteral("beautyGpupixel"), on);
                                  });
    m_beauty->setObjectName(QStringLiteral("param:beautyGpupixel"));
    m_beauty->control()->setObjectName(QStringLiteral("switch:beautyGpupixel"));
    _add(m_beauty);
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar integrações")), .onTap = [self] {
                                     if (self) {
                                         auto t = self->save();
                                         Q_UNUSED(t);
                                     }
                                 }});
    m_save->setObjectName(QStringLiteral("integrationsSave"));
    m_body.column->addSpacing(8);
    _add(m_save);

    // Nothing below is saved from here: the stores' keys live on the server.
    _add(new SectionTitle(I18n::t(QStringLiteral("Compras nas lojas (configuradas no servidor)"))));
    _add(new SettingsNote(I18n::t(QStringLiteral("As chaves da Google Play e da Apple ficam no servidor da API (.env e pasta "
                                                 "keys). Aqui você confere se estão prontas e testa a conexão."))));
    _status(QStringLiteral("google"));
    auto *google = new CopyLine(I18n::t(QStringLiteral("Endereço do aviso em tempo real (Pub/Sub push)")));
    google->setObjectName(QStringLiteral("copy:googleRtdnUrl"));
    // The map key is also the name under which _rebuild looks up the address in the form's values,
    // so it has to match that name exactly.
    m_copy.insert(QStringLiteral("googleRtdnUrl"), google);
    _add(google);
    auto *googleTest = new GhostButton({.label = I18n::t(QStringLiteral("Testar Google Play")), .onTap = tester("/param/google/test")});
    googleTest->setObjectName(QStringLiteral("testGoogle"));
    _add(googleTest);
    _status(QStringLiteral("apple"));
    auto *apple = new CopyLine(I18n::t(QStringLiteral("Endereço das notificações da App Store (versão 2)")));
    apple->setObjectName(QStringLiteral("copy:appleNotificationUrl"));
    m_copy.insert(QStringLiteral("appleNotificationUrl"), apple);
    _add(apple);
    auto *appleTest = new GhostButton({.label = I18n::t(QStringLiteral("Testar Apple")), .onTap = tester("/param/apple/test")});
    appleTest->setObjectName(QStringLiteral("testApple"));
    _add(appleTest);
    m_body.column->addStretch(1);

    // The layout stays empty until showEvent puts the frame in it. Until then the finished body
    // waits in m_body.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // Comes last because _rebuild uses the save button, the switch, both estimates and the status
    // lines without checking that they exist.
    _start();
}

QString Integrations::_savedNotice() const { return I18n::t(QStringLiteral("Integrações salvas!")); }

// The frame is made once the page knows where it stands: a page of its own gets the history action, the panel's
// settings none.
void Integrations::showEvent(QShowEvent *e)
{
    // Qt sends a show event each time the page appears again, and the body can sit in one frame
    // only, so the flag lets this part run just once.
    if (!m_framed) {
        m_framed = true;
        QList<QWidget *> actions;
        if (!PanelEmbed::of(this)) {
            QPointer<Integrations> self(this);
            auto *history = new IconButton(SettingsIcons::history, [self] {
                if (!self)
                    return;
                if (Navigator *nav = Navigator::ofOrRoot(self)) {
                    auto *page = new ParamHistory;
                    page->setProperty("zomly.backButton", true);
                    nav->push(page);
                }
            });
            history->setObjectName(QStringLiteral("paramHistory"));
            history->setToolTip(I18n::t(QStringLiteral("Histórico de alterações")));
            history->setAccessibleName(I18n::t(QStringLiteral("Histórico de alterações")));
            m_history = history;
            actions << history;
        }
        auto *frame = new PageFrame({.title = I18n::t(QStringLiteral("Integrações")), .actions = actions, .body = m_body.body});
        layout()->addWidget(frame);
        // The page is already being shown at this point, so the late child gets a show of its own
        // to appear right away.
        frame->show();
    }
    UiView::showEvent(e);
}

// Appends to the end of the column, so the order of calls in the constructor is the order on the
// screen.
QWidget *Integrations::_add(QWidget *w)
{
    m_body.column->addWidget(w);
    return w;
}

// Unlike _secret and _status, this does not place the field: the caller passes the result to _add.
// Each change of the text runs the whole of _rebuild, which may read these controllers but must
// not write to them, or it would set itself off again.
Field *Integrations::_integer(const QString &key, const QString &label, const QString &hint)
{
    TextController *text = m_form->ctl(key);
    auto *f = new Field({.controller = text,
                         .label = label,
                         .hint = hint,
                         .keyboard = QStringLiteral("number"),
                         .formatters = {Field::filtering(settingsDigits)},
                         .maxLines = 1});
    f->setObjectName(QStringLiteral("param:") + key);
    _hold(key, f, label);
    // The estimates follow the typing.
    connect(text, &TextController::changed, this, [this] { _rebuild(); });
    return f;
}

// Creates the field, places it and files it under its key, where _rebuild finds it to mark whether
// a value is held. The erase handler keeps its own copies of key and label, as it runs long after
// this call returns.
SecretField *Integrations::_secret(const QString &key, const QString &label)
{
    QPointer<Integrations> self(this);
    auto *s = new SecretField(m_form->ctl(key), label, [self, key, label] {
        if (self) {
            auto t = self->remove(key, label);
            Q_UNUSED(t);
        }
    });
    s->setObjectName(QStringLiteral("param:") + key);
    s->eraser()->setObjectName(QStringLiteral("erase:") + key);
    m_secrets.insert(key, s);
    _add(s);
    return s;
}

// Each area that _rebuild reports on must have been created here first under the same name: the
// lookup there gives a null pointer for an unknown area and uses it at once.
StatusLine *Integrations::_status(const QString &area)
{
    auto *s = new StatusLine;
    s->setObjectName(QStringLiteral("status:") + area);
    m_status.insert(area, s);
    _add(s);
    return s;
}

QString Integrations::viewerEstimate() const { return m_viewerEstimate->text(); }
QString Integrations::sizesEstimate() const { return m_sizesEstimate->text(); }

// Runs again after any change and builds nothing, it only sets values on existing widgets. The
// texts are translated anew on each run.
void Integrations::_rebuild()
{
    m_body.showLoaded(m_form->loaded());
    m_save->setBusy(m_busy);
    for (auto it = m_secrets.begin(); it != m_secrets.end(); ++it)
        it.value()->setHeld(m_form->secretSet(it.key()));
    m_beauty->setOn(m_form->isTrue(QStringLiteral("beautyGpupixel")));
    // Until the form has values this is an empty object, so no area counts as ready and each
    // status line takes its "off" text.
    const QJsonObject ready = m_form->values() ? Json::map(*m_form->values(), u"ready") : QJsonObject();
    const auto status = [&](const char *area, const char *on, const char *off) {
        const bool yes = Json::isTrue(ready, QString::fromLatin1(area));
        m_status.value(QString::fromLatin1(area))->set(yes, I18n::t(QString::fromUtf8(yes ? on : off)));
    };
    status("cloudflare", "Transmissão pronta", "Transmissão desligada: falta o App ID e o token");
    status("turn", "TURN pronto (redes que bloqueiam vídeo)",
           "Sem TURN: quem estiver em rede que bloqueia vídeo pode não conseguir assistir");
    status("google", "Compras pela Google prontas", "Compras pela Google desligadas: falta a conta de serviço no servidor");
    status("apple", "Compras pela Apple prontas", "Compras pela Apple desligadas: falta a chave no servidor");
    for (auto it = m_copy.begin(); it != m_copy.end(); ++it)
        it.value()->setValue(m_form->valueText(it.key()));
    const auto text = [this](const char *key) { return m_form->ctl(QString::fromLatin1(key))->text(); };
    const Estimates e = estimates(text("liveVideoKbps"), text("liveSmallKbps"), text("liveAudioKbps"), text("liveTalkSeats"));
    m_viewerEstimate->setText(I18n::t(
        QStringLiteral("Cada espectador recebe até {0} GB por hora de live. Na Cloudflare, os primeiros 1.000 GB do mês são grátis."),
        {e.viewer}));
    // The placeholders are filled by position: {0} is the grid of nine, {1} the highlight with
    // three guests and {2} the full talk.
    m_sizesEstimate->setText(I18n::t(QStringLiteral("Por espectador, por hora: grade de 9 até {0} GB, destaque com 3 "
                                                    "convidados até {1} GB e conversa cheia até {2} GB."),
                                     {e.grid, e.highlight, e.talk}));
    emit rebuilt();
}

// Asks about unsaved typing first, then confirms the erase, sends it and reloads. Key and label
// are taken by value because the coroutine is suspended several times and a reference could
// outlive the handler that passed it. After each wait the page is checked again before it is used.
QCoro::Task<void> Integrations::remove(QString key, QString label)
{
    QPointer<Integrations> self(this);
    // The reload after the erase would drop what was typed and not saved.
    auto leaving = Ui::leaveDirty(this);
    const bool discard = co_await std::move(leaving);
    if (!discard || !self || !Ui::mounted(self))
        co_return;
    auto asking = Message::confirm(this, I18n::t(QStringLiteral("Apagar chave")),
                                   I18n::t(QStringLiteral("{0} deixa de valer agora. Continuar?"), {label}),
                                   I18n::t(QStringLiteral("Apagar")), true);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    QJsonObject body;
    // The body holds this one key with an explicit null, so the other parameters are not part of
    // the request.
    body.insert(key, QJsonValue::Null);
    auto call = Message::guard(this, settingsCall("PUT", QStringLiteral("/param"), body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // Without a reply the page stops here and does not reload, so the field goes on showing the
    // key as held.
    if (!self || !Ui::mounted(self) || !reply)
        co_return;
    // The reload brings back the stored state, from which the secret field learns that it no
    // longer holds a value.
    auto again = load();
    co_await std::move(again);
}

// Shared by the three test buttons, which differ in path alone. The action gets the page and the
// path but none of the form's texts, so what is typed and not yet saved is not passed along.
QCoro::Task<void> Integrations::test(QString path)
{
    auto t = settingsAction(QPointer<QWidget>(this), path);
    co_await std::move(t);
}
