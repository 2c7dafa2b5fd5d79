/*
 * Takes a member from a welcome page to a registered agency: a CNPJ lookup, contact texts, two
 * documents, a selfie and the sending for analysis. The page draws itself from a little shared
 * state: view() picks the body from m_id, m_agency and m_busy, and _render() shows it. Server
 * replies that carry the record end in apply(), which replaces m_agency whole and draws again. The
 * requests are coroutines on the widget, so after a wait they check that the page still exists and
 * is mounted before they touch a member. The welcome page starts no sign-up itself: it sets
 * AgencyIntent::pending, and a later AgencyIntent::resume() opens the sign-up page.
 */
#include "activity/agencySignup/AgencySignup.h"

#include "Navigator.h"
#include "activity/NewUser.h"
#include "activity/agencySignup/AgencyDocuments.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/agencySignup/SelfieCapture.h"
#include "activity/sitePayment/PaymentInput.h"
#include "component/Popups.h"
#include "component/PullRefresh.h"
#include "component/ToolParts.h"
#include "component/Ui.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

const QColor signupRed(0xFF, 0x2D, 0x3D);

// The id comes by value, as in the helpers below, so the coroutine's own frame holds it and a
// caller's temporary may end while the request is still running.
QCoro::Task<QJsonValue> signupGetAgency(QString id)
{
    auto call = Api::get(QStringLiteral("/agency/") + AgencyUi::idSegment(id));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// The tail goes into the path as it is, unescaped, so a caller that passes one has to bring its
// own slash. editContact() passes an empty tail and so writes to the record itself.
QCoro::Task<QJsonValue> signupPutAgency(QString id, QString tail, QJsonObject body)
{
    auto call = Api::put(QStringLiteral("/agency/") + AgencyUi::idSegment(id) + tail, body);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Posts an empty object, as the id in the path says which record is meant. The reply reaches
// apply() through _send() and is taken as the record in its new state.
QCoro::Task<QJsonValue> signupSubmit(QString id)
{
    auto call = Api::post(QStringLiteral("/agency/") + AgencyUi::idSegment(id) + QStringLiteral("/submit"), QJsonObject());
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Sends one file as the body of the request. The kind is both the path segment and the key that
// attached() later looks up in the record, so the two have to stay the same string; live adds
// ?live=1 to the path.
QCoro::Task<QJsonValue> signupUpload(QString id, QString kind, QByteArray bytes, QString type, bool live)
{
    const QString path = QStringLiteral("/agency/") + AgencyUi::idSegment(id) + QStringLiteral("/document/") + Api::seg(kind) +
                         (live ? QStringLiteral("?live=1") : QString());
    // uploadStream() gets a bare pointer, so the buffer has to live until the wait below ends; the
    // unique_ptr in the coroutine's frame sees to that and frees it on an exception too. setData()
    // must come before open(), because QBuffer ignores new data while it is open.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    auto call = Api::uploadStream(path, buffer.get(), bytes.size(), type);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// The dialog of the agency's contact: three fields; "Salvar" closes it with their texts.
class AgencyContactBox : public UiView
{
public:
    // The fields start with the record's present texts. Typing changes just the controllers, which
    // belong to this box, so the record stays as it is until editContact() has sent the answer and
    // applied the reply.
    explicit AgencyContactBox(const QJsonObject &agency)
        : m_trade(new TextController(Json::str(agency, u"tradeName"), this)),
          m_email(new TextController(Json::str(agency, u"email"), this)),
          m_phone(new TextController(Json::str(agency, u"phone"), this))
    {
        setObjectName(QStringLiteral("contactDialog"));
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(22, 22, 22, 12);
        col->setSpacing(10);
        col->addWidget(new SafeText(AgencyUi::tr("Contato da agência"), ZomlyTheme::display(17, pal.text)));
        auto *fields = new QWidget;
        QVBoxLayout *fc = AgencyUi::column(fields, 4);
        auto *trade = new Field({.controller = m_trade, .label = AgencyUi::tr("Nome fantasia"), .icon = AgencyIcons::store});
        trade->setObjectName(QStringLiteral("contactTrade"));
        auto *email = new Field({.controller = m_email, .label = AgencyUi::tr("E-mail da agência"), .keyboard = QStringLiteral("email"), .icon = AgencyIcons::mail});
        email->setObjectName(QStringLiteral("contactEmail"));
        auto *phone = new Field({.controller = m_phone, .label = AgencyUi::tr("Telefone com DDD"), .keyboard = QStringLiteral("phone"), .icon = AgencyIcons::phone});
        phone->setObjectName(QStringLiteral("contactPhone"));
        fc->addWidget(trade);
        fc->addWidget(email);
        fc->addWidget(phone);
        auto *scroll = new QScrollArea;
        Ui::styleScroll(scroll);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(fields);
        scroll->viewport()->setAutoFillBackground(false);
        fields->setAutoFillBackground(false);
        // A scroll area may shrink far below its content; this minimum keeps the three fields in
        // view at their natural height, and the layout's stretch gives the area what room is left.
        scroll->setMinimumHeight(fields->sizeHint().height() + 4);
        col->addWidget(scroll, 1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = DialogFrame::textButton(AgencyUi::tr("Cancelar"), pal.muted);
        auto *save = DialogFrame::textButton(AgencyUi::tr("Salvar"), pal.yellow);
        cancel->setObjectName(QStringLiteral("cancel"));
        save->setObjectName(QStringLiteral("save"));
        // The answer false is not a map, and that is how editContact() tells a cancelled dialog
        // from a saved one.
        connect(cancel, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        connect(save, &QPushButton::clicked, this, [this] {
            // editContact() reads these three keys by name and sends them on under the same names,
            // so a key changed here has to change there as well.
            Navigator::close(this, QVariantMap{{QStringLiteral("tradeName"), m_trade->text()},
                                               {QStringLiteral("email"), m_email->text()},
                                               {QStringLiteral("phone"), m_phone->text()}});
        });
        row->addWidget(cancel);
        row->addWidget(save);
        col->addLayout(row);
    }
    // Asks for a width of 440 whatever the texts need, while the height still comes from the
    // layout.
    QSize sizeHint() const override { return {440, QWidget::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override { DialogFrame::paintBox(this); }

private:
    TextController *m_trade, *m_email, *m_phone;
};

} // namespace

// Opens the sign-up page once if the welcome page asked for it. The flag is cleared before the
// timer is set, so a second call, even one made before the timer fires, does nothing.
void AgencyIntent::resume(QWidget *context)
{
    if (!pending)
        return;
    pending = false;
    QPointer<QWidget> alive(context);
    // The push waits for the next turn of the event loop, after the calls now on the stack have
    // returned. The context may be destroyed or hidden by then; in that case nothing opens, and
    // the intent is spent because the flag is already false.
    QTimer::singleShot(0, context, [alive] {
        if (alive && alive->isVisible())
            if (Navigator *nav = Navigator::ofOrRoot(alive))
                nav->push(new AgencySignup());
    });
}

// ---------------------------------------------------------------------------------------------------- welcome

QWidget *AgencyWelcome::step(Icon icon, const QString &title, const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("welcomeStep"));
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 4, 0, 4);
    lay->setSpacing(14);
    // The icon of 22 with a margin of 9 on each side takes 40, so it fits into the fixed square of
    // 42.
    auto *box = new AgencyUi::Tinted(new IconView(icon, 22, ZomlyColors::orange()), ZomlyColors::orange());
    box->layout()->setContentsMargins(9, 9, 9, 9);
    box->setFixedSize(42, 42);
    lay->addWidget(box, 0, Qt::AlignTop);
    auto *texts = new QWidget;
    QVBoxLayout *col = AgencyUi::column(texts, 2);
    auto *t = AgencyUi::text(title, ZomlyTheme::body(15, 800, ZomlyColors::text()));
    t->setObjectName(QStringLiteral("stepTitle"));
    col->addWidget(t);
    col->addWidget(AgencyUi::text(text, ZomlyTheme::body(13.5, 400, ZomlyColors::muted())));
    lay->addWidget(texts, 1);
    return row;
}

// Builds a page that never changes after construction: the explanation, four steps and two
// buttons. Both buttons leave a pending intent behind and differ just in where they lead.
AgencyWelcome::AgencyWelcome(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("AgencyWelcome"));
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 24, 20, 28);
    col->setSpacing(12);
    auto *heading = AgencyUi::text(AgencyUi::tr("Cadastre a sua agência"), ZomlyTheme::display(24, ZomlyColors::text()));
    heading->setObjectName(QStringLiteral("welcomeHeading"));
    col->addWidget(heading);
    col->addWidget(AgencyUi::text(
        AgencyUi::tr("A agência acompanha os streamers dela e recebe uma parte dos presentes. O cadastro é de empresa (CNPJ) e passa por uma análise nossa."),
        ZomlyTheme::body(14.5, 400, ZomlyColors::muted())));
    col->addSpacing(6);
    col->addWidget(step(AgencyIcons::business, AgencyUi::tr("Dados da empresa"), AgencyUi::tr("Você digita o CNPJ e a gente busca o resto na Receita Federal.")));
    col->addWidget(step(AgencyIcons::document, AgencyUi::tr("Documentos"), AgencyUi::tr("Contrato social e cartão CNPJ, em PDF ou foto.")));
    col->addWidget(step(AgencyIcons::face, AgencyUi::tr("Selfie"), AgencyUi::tr("Uma foto sua, tirada na hora, de quem responde pela agência.")));
    col->addWidget(step(AgencyIcons::verified, AgencyUi::tr("Análise"), AgencyUi::tr("Conferimos tudo e avisamos por e-mail e no app quando a agência for aprovada.")));
    col->addSpacing(6);
    col->addWidget(AgencyUi::text(
        AgencyUi::tr("A conta que cadastrar fica como a principal da agência. Depois você chama mais pessoas para a equipe e escolhe o que cada uma pode fazer."),
        ZomlyTheme::body(13, 400, ZomlyColors::dim())));
    col->addSpacing(8);
    auto *have = new GradientButton({.label = AgencyUi::tr("Já tenho conta no Zomly"), .onTap = [this] { haveAccount(); }, .icon = AgencyIcons::login});
    have->setObjectName(QStringLiteral("haveAccount"));
    col->addWidget(have);
    auto *create = new GhostButton({.label = AgencyUi::tr("Criar uma conta agora"), .onTap = [this] { createAccount(); }, .icon = AgencyIcons::personAdd});
    create->setObjectName(QStringLiteral("createAccount"));
    col->addWidget(create);
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new Contained(column, 520));
    scroll->viewport()->setAutoFillBackground(false);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = AgencyUi::tr("Sou agência"), .body = scroll}));
}

// The flag is set before the page closes, so code that runs on the close and calls
// AgencyIntent::resume() already finds it. The result true tells the opener that the member chose
// to go on.
void AgencyWelcome::haveAccount()
{
    AgencyIntent::pending = true;
    Navigator::close(this, true);
}

// Puts the new-account page in the place of this one, with the intent already set for when the
// account exists. A tap that comes while another route is on top, or without a Navigator, replaces
// nothing.
void AgencyWelcome::createAccount()
{
    AgencyIntent::pending = true;
    Navigator *nav = Navigator::of(this);
    if (nav && nav->top() == nav->routeOf(this))
        nav->replace(new NewUser);
}

// ---------------------------------------------------------------------------------------------------- sign-up

AgencySignup::AgencySignup(std::optional<QString> agencyId, QWidget *parent)
    : UiView(parent), m_id(std::move(agencyId)), m_cnpj(new TextController({}, this)),
      m_trade(new TextController({}, this)), m_email(new TextController({}, this)), m_phone(new TextController({}, this))
{
    setObjectName(QStringLiteral("AgencySignup"));
    // Without a given id the page goes on with a sign-up the member already began: the first
    // agency they own whose status is known and not APPROVED. With an approved one of their own, a
    // pending one under another role and a rejected one of their own, in that order, the third is
    // taken. When none fits, m_id stays empty and the company step is shown.
    if (!m_id) {
        for (const QJsonObject &entry : Session::agencies()) {
            const QJsonValue status = entry.value(u"status");
            if (Json::str(entry, u"role") == u"OWNER" && !status.isNull() && !status.isUndefined() &&
                AgencyUi::idText(status) != u"APPROVED") {
                m_id = AgencyUi::idText(entry.value(u"id"));
                break;
            }
        }
    }

    auto *body = new QWidget;
    auto *bodyLay = new QVBoxLayout(body);
    bodyLay->setContentsMargins(0, 0, 0, 0);

    auto *column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(20, 16, 20, 28);
    m_column->setSpacing(14);

    // The company step keeps its widgets: typing goes on while a lookup runs.
    m_companyStep = new QWidget;
    QVBoxLayout *cs = AgencyUi::column(m_companyStep, 12);
    cs->addWidget(new AgencyUi::Steps(0));
    m_intro = AgencyUi::text(AgencyUi::tr("A agência precisa ser uma empresa. Digite o CNPJ que a gente preenche o resto."),
                             ZomlyTheme::body(14, 400, ZomlyColors::muted()));
    cs->addWidget(m_intro);
    // This icon, the Enter key in the field and the button below all start the same lookup(). The
    // button goes away once a company is found, but the icon and the key stay for asking about
    // another number.
    m_searchIcon = new IconButton(AgencyIcons::search, [this] { detach(lookup()); }, 22, ZomlyColors::yellow());
    m_searchIcon->setObjectName(QStringLiteral("cnpjSearch"));
    // The field filters with the same PaymentInput::_digits that lookup() applies, and its limit
    // of 14 is the length lookup() asks for.
    auto *cnpjField = new Field({.controller = m_cnpj, .label = QStringLiteral("CNPJ"), .keyboard = QStringLiteral("number"),
                                 .icon = AgencyIcons::business, .formatters = {Field::filtering(&PaymentInput::_digits)},
                                 .maxLength = 14, .suffix = m_searchIcon,
                                 .onSubmitted = [this](const QString &) { detach(lookup()); }, .action = QStringLiteral("search")});
    cnpjField->setObjectName(QStringLiteral("cnpjField"));
    cs->addWidget(cnpjField);
    m_search = new GradientButton({.label = AgencyUi::tr("Buscar dados do CNPJ"), .onTap = [this] { detach(lookup()); }, .icon = AgencyIcons::search});
    m_search->setObjectName(QStringLiteral("cnpjLookup"));
    cs->addWidget(m_search);
    // Stays empty until a lookup brings a company; _renderCompany() fills it and hides it while it
    // holds nothing.
    m_companyBox = new QWidget;
    m_companyBoxLayout = AgencyUi::column(m_companyBox, 0);
    cs->addWidget(m_companyBox);
    m_contact = new QWidget;
    QVBoxLayout *cc = AgencyUi::column(m_contact, 4);
    m_contactTitle = AgencyUi::text(AgencyUi::tr("Contato da agência"), ZomlyTheme::display(17, ZomlyColors::text()));
    cc->addWidget(m_contactTitle);
    cc->addSpacing(6);
    auto *trade = new Field({.controller = m_trade, .label = AgencyUi::tr("Nome fantasia"), .icon = AgencyIcons::store});
    trade->setObjectName(QStringLiteral("tradeField"));
    auto *email = new Field({.controller = m_email, .label = AgencyUi::tr("E-mail da agência"), .keyboard = QStringLiteral("email"), .icon = AgencyIcons::mail});
    email->setObjectName(QStringLiteral("emailField"));
    auto *phone = new Field({.controller = m_phone, .label = AgencyUi::tr("Telefone com DDD"), .keyboard = QStringLiteral("phone"), .icon = AgencyIcons::phone});
    phone->setObjectName(QStringLiteral("phoneField"));
    cc->addWidget(trade);
    cc->addWidget(email);
    cc->addWidget(phone);
    // A tap while a lookup or a send is running is dropped, so a double tap does not create the
    // agency twice.
    m_continue = new GradientButton({.label = AgencyUi::tr("Continuar"), .onTap = [this] { if (!m_busy) detach(start()); }, .icon = AgencyIcons::forward});
    m_continue->setObjectName(QStringLiteral("continue"));
    cc->addWidget(m_continue);
    cs->addWidget(m_contact);
    // The company step is item 0 of the column and the stretch follows it. _render() counts on
    // this when it inserts the record's view at index 1, between the two.
    m_column->addWidget(m_companyStep);
    m_column->addStretch(1);

    m_scroll = new QScrollArea;
    Ui::styleScroll(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(new Contained(column, 620));
    m_scroll->viewport()->setAutoFillBackground(false);
    QPointer<AgencySignup> self(this);
    // The callback holds a guarded pointer, not this, because a pull may be handled when the page
    // is already gone. It must return a task in that case too, so it hands back one that ends at
    // once.
    PullRefresh *pull = PullRefresh::attach(m_scroll, [self]() -> QCoro::Task<void> {
        if (self)
            return self->_refresh();
        return []() -> QCoro::Task<void> { co_return; }();
    });
    bodyLay->addWidget(m_scroll);
    // The spinner and the retry button stand beside the scroll area, not in it. _render() shows
    // just one of the three, and the one left visible gets the room.
    m_spinner = new ToolSpinner;
    bodyLay->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_retry = new GhostButton({.label = AgencyUi::tr("Tentar de novo"), .onTap = [this] { detach(load()); }, .icon = AgencyIcons::refresh});
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bodyLay->addWidget(m_retry, 1, Qt::AlignCenter);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    QWidget *refresh = pull->button();
    refresh->setObjectName(QStringLiteral("refresh"));
    lay->addWidget(new PageFrame({.title = AgencyUi::tr("Cadastro da agência"), .actions = {refresh}, .body = body}));
    // Without an id this draw shows the company step. With one, load() sets m_busy and draws again
    // before its first wait, so the page opens on the spinner.
    _render();
    if (m_id)
        detach(load());
}

// Derives the body to show from the state, so no separate page variable can drift from it. A
// record wins over m_busy: with one at hand, a reload keeps it on screen. An id without a record
// gives the spinner while a request runs and the retry button after it failed. With neither, the
// member is still at the company step.
AgencySignup::View AgencySignup::view() const
{
    if (!m_id || m_agency) {
        if (!m_agency)
            return View::company;
        const QString status = AgencyUi::idText(m_agency->value(u"status"));
        if (status == u"PENDING")
            return View::waiting;
        if (status == u"APPROVED")
            return View::approved;
        // Any status other than the two above leads here, REJECTED among them, so a refused agency
        // can be corrected and sent again.
        return View::checklist;
    }
    return m_busy ? View::spinner : View::retry;
}

// Before the agency exists there is nothing to fetch, so a pull ends at once and leaves the typed
// texts alone.
QCoro::Task<void> AgencySignup::_refresh()
{
    if (!m_id)
        co_return;
    auto loading = load();
    co_await std::move(loading);
}

void AgencySignup::_rebuild() { _render(); }

// Brings the widgets in line with view(). The company step is kept and just updated, so its fields
// keep their text and cursor; the record's view is thrown away and built anew at each call, and so
// must not hold state of its own.
void AgencySignup::_render()
{
    const View v = view();
    const bool scrolled = v != View::spinner && v != View::retry;
    m_scroll->setVisible(scrolled);
    m_spinner->setVisible(v == View::spinner);
    m_retry->setVisible(v == View::retry);
    m_companyStep->setVisible(v == View::company);
    if (v == View::company)
        _renderCompany();
    // The old view often holds the button whose tap led here: the submit button runs submit(),
    // _send() and this method in one go. Deleting at once would destroy that button inside its own
    // handler, so deletion waits for the event loop. Hiding it first keeps the old and the new
    // view from showing together until then.
    if (m_recordView) {
        m_recordView->hide();
        m_recordView->deleteLater();
        m_recordView = nullptr;
    }
    if (v == View::checklist)
        m_recordView = _checklist();
    else if (v == View::waiting)
        m_recordView = _waiting();
    else if (v == View::approved)
        m_recordView = _approved();
    if (m_recordView) {
        // Index 1 puts the view after the hidden company step and before the stretch, which keeps
        // it at the top.
        m_column->insertWidget(1, m_recordView);
        m_recordView->show();
    }
}

// Updates the company step in its two stages: before a company is known it offers the search
// button, afterwards the contact fields and the continue button. Both buttons show m_busy, as it
// covers the lookup and the creation alike.
void AgencySignup::_renderCompany()
{
    m_searchIcon->setEnabled(!m_busy);
    m_search->setVisible(!m_companyData);
    m_search->setBusy(m_busy);
    m_contact->setVisible(bool(m_companyData));
    m_continue->setBusy(m_busy);
    // The panel is rebuilt just when the company data differs from what is shown, so the draws
    // that merely switch m_busy on and off leave it in place.
    if (m_shownCompany != m_companyData) {
        m_shownCompany = m_companyData;
        // takeAt() hands the layout item to the caller, so it is deleted here, apart from the
        // widget it points to.
        while (QLayoutItem *item = m_companyBoxLayout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        // Data without a corporate name, as after a lookup answered with 503, gets no panel; the
        // contact fields are still shown, and the member types the name.
        if (m_companyData && !Json::str(*m_companyData, u"corporateName").isEmpty()) {
            auto *panel = new Panel({.child = new AgencyCompany(*m_companyData)});
            panel->setObjectName(QStringLiteral("companyPanel"));
            m_companyBoxLayout->addWidget(panel);
        }
    }
    // The count is already right here, since takeAt() emptied the layout even if the old panels
    // are not deleted yet. Hiding an empty box also removes the layout's spacing around it.
    m_companyBox->setVisible(m_companyBoxLayout->count() > 0);
}

// Fetches the record of m_id. When the guarded call brings no reply, m_agency is left as it was:
// an earlier record stays on screen, and without one the retry button appears.
QCoro::Task<void> AgencySignup::load()
{
    QPointer<AgencySignup> self(this);
    const QString id = m_id.value_or(QString());
    m_busy = true;
    _render();
    auto call = Message::guard(this, signupGetAgency(id));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // The order matters: self is empty once the page is destroyed, and reading a member then would
    // touch freed memory.
    if (!self || !Ui::mounted(self))
        co_return;
    // With no record yet, this draw picks the retry button for a moment, but apply() follows
    // without a wait between, so a good reply is drawn before the screen is painted.
    m_busy = false;
    _render();
    if (reply)
        apply(*reply);
}

// Takes a reply as the new record. Nothing is merged, so a reply has to hold the whole record, or
// the fields it lacks vanish from the page. Anything but an object is ignored. Setting m_id here
// gives a newly created agency the id that later loads, uploads and the submission use.
void AgencySignup::apply(const QJsonValue &reply)
{
    if (!reply.isObject() || !Ui::mounted(this))
        return;
    m_agency = reply.toObject();
    m_id = AgencyUi::idText(m_agency->value(u"id"));
    _render();
}

// Asks for the company behind the CNPJ and fills the contact fields from the answer. The variable
// result decides the end: with content it becomes m_companyData and opens the second stage, and
// empty it changes nothing, so a failed lookup leaves an earlier company and the typed texts
// alone.
QCoro::Task<void> AgencySignup::lookup()
{
    QPointer<AgencySignup> self(this);
    const QString cnpj = PaymentInput::_digits(m_cnpj->text());
    // Returns before m_busy is set, so a number that is too short leaves no busy state to clear.
    if (cnpj.size() != 14) {
        Message::show(this, AgencyUi::tr("Digite os 14 números do CNPJ"), true);
        co_return;
    }
    m_busy = true;
    _render();
    // Starts with just the number asked for. This is what remains after a 503, and it is enough to
    // open the contact fields.
    QJsonObject result = Json::kv("cnpj", cnpj);
    try {
        auto call = Api::get(QStringLiteral("/agency/cnpj/") + Api::seg(cnpj));
        const QJsonValue reply = co_await std::move(call);
        if (!self)
            co_return;
        if (reply.isObject()) {
            result = reply.toObject();
            // A reply without its own CNPJ keeps the one that was asked for.
            if (!result.value(u"cnpj").isString())
                result.insert(QStringLiteral("cnpj"), cnpj);
            // An inactive company brings a warning but does not stop the sign-up; its data is
            // taken over all the same.
            if (!Json::isTrue(result, u"active") && Ui::mounted(self))
                Message::show(this, AgencyUi::tr("Atenção: este CNPJ não está ativo na Receita Federal."), true);
        } else {
            result = {};
            if (Ui::mounted(self))
                Message::show(this, Api::defaultMessage(), true);
        }
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        if (Ui::mounted(self))
            Message::error(this, std::current_exception());
        // A 503 means that the service is unavailable for now, not that the number is wrong, so
        // the bare CNPJ is kept and the member goes on by hand. Other error statuses empty the
        // result and leave the page at the stage it was in.
        if (e.status != 503)
            result = {};
    } catch (...) {
        if (!self)
            co_return;
        if (Ui::mounted(self))
            Message::error(this, std::current_exception());
        result = {};
    }
    if (!Ui::mounted(self))
        co_return;
    m_busy = false;
    if (!result.isEmpty()) {
        m_companyData = result;
        // The texts are overwritten even where the answer has none, so contact data of a company
        // looked up earlier does not stay with the new one.
        m_trade->setText(Json::str(result, u"tradeName"));
        m_email->setText(Json::str(result, u"email"));
        m_phone->setText(Json::str(result, u"phone"));
    }
    _render();
}

// Creates the agency from the company found and the contact fields. The CNPJ comes from
// m_companyData and not from the field, so a number edited after the lookup is not sent with
// another company's data.
QCoro::Task<void> AgencySignup::start()
{
    const QJsonObject data = m_companyData.value_or(QJsonObject());
    const QString corporate = Json::str(data, u"corporateName");
    QJsonObject body;
    body.insert(QStringLiteral("cnpj"), Json::str(data, u"cnpj"));
    // With just the bare CNPJ known, the trade name serves as the corporate name too: a typed
    // "Estrela" is sent under both keys.
    body.insert(QStringLiteral("corporateName"), corporate.isEmpty() ? m_trade->text() : corporate);
    body.insert(QStringLiteral("tradeName"), m_trade->text());
    body.insert(QStringLiteral("email"), m_email->text());
    body.insert(QStringLiteral("phone"), m_phone->text());
    auto sending = _send(Api::post(QStringLiteral("/agency"), body));
    co_await std::move(sending);
}

// Runs the two calls that move the agency to another stage, the creation and the submission, under
// m_busy. Contact edits and uploads do not come through here, as they do without m_busy and the
// refresh of the session.
QCoro::Task<void> AgencySignup::_send(QCoro::Task<QJsonValue> call)
{
    QPointer<AgencySignup> self(this);
    m_busy = true;
    _render();
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _render();
    // The member's agencies follow the new record; nothing waits for them.
    if (reply) {
        apply(*reply);
        detach(Session::refresh());
    }
}

// Lets the member change the contact texts of the record and sends them. It sets no busy flag, so
// the checklist stays as it is until the reply is applied.
QCoro::Task<void> AgencySignup::editContact()
{
    if (!m_agency)
        co_return;
    QPointer<AgencySignup> self(this);
    auto open = Dialog::open(this, new AgencyContactBox(*m_agency));
    const QVariant answer = co_await std::move(open);
    // Tests the type and not the content, so a map of empty texts still counts as saved.
    if (answer.typeId() != QMetaType::QVariantMap || !self || !Ui::mounted(self))
        co_return;
    const QVariantMap typed = answer.toMap();
    QJsonObject body;
    // The three texts are sent whether changed or not, and an emptied field goes out as an empty
    // string.
    for (const char *k : {"tradeName", "email", "phone"})
        body.insert(QString::fromLatin1(k), typed.value(QString::fromLatin1(k)).toString());
    auto call = Message::guard(this, signupPutAgency(m_id.value_or(QString()), QString(), body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !Ui::mounted(self))
        co_return;
    if (reply)
        apply(*reply);
}

// ---------------------------------------------------------------------------------------------------- checklist

bool AgencySignup::attached(const QJsonObject &agency, const QString &kind)
{
    // The record holds a yes or no for each kind, not the file itself.
    return Json::isTrue(Json::map(agency, u"documents"), kind);
}

// Gives the state of the steps in their fixed order: company, documents, selfie, sending. The
// first is true because a record exists by then, and the last is false because a sent agency
// leaves this view. With the contract and the selfie but no CNPJ card the result is true, false,
// true, false. submitHint() and _checklist() read entries 1 and 2 by index.
QList<bool> AgencySignup::checklistDone(const QJsonObject &agency)
{
    return {true, attached(agency, QStringLiteral("contract")) && attached(agency, QStringLiteral("cnpjCard")),
            attached(agency, QStringLiteral("selfie")), false};
}

QString AgencySignup::submitHint(const QJsonObject &agency)
{
    const QList<bool> d = checklistDone(agency);
    return d[1] && d[2] ? AgencyUi::tr("Depois de enviar, a gente confere os dados e avisa você por e-mail e no app.")
                        : AgencyUi::tr("Anexe os dois documentos e faça a selfie para enviar.");
}

// Just an explicit false brings the banner. A record that says nothing about the address, or holds
// null there, shows none.
bool AgencySignup::showsEmailBanner(const QJsonObject &agency)
{
    const QJsonValue v = Json::map(agency, u"owner").value(u"emailVerified");
    return v.isBool() && !v.toBool();
}

// Builds the row of one document or of the selfie. It reads m_agency without a test, so it may be
// called just while a record exists, as it is from _checklist().
QWidget *AgencySignup::_docRow(const QString &kind, Icon icon, const QString &title, const QString &text)
{
    const bool done = attached(*m_agency, kind);
    // An empty m_uploading equals no kind, so the spinner appears just in the row whose file is on
    // its way.
    const bool busy = m_uploading == kind;
    const bool selfieRow = kind == u"selfie";
    auto *inner = new QWidget;
    QVBoxLayout *col = AgencyUi::column(inner, 6);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *mark = new IconView(done ? AgencyIcons::checkCircle : icon, 24, done ? ZomlyColors::green() : ZomlyColors::orange());
    mark->setObjectName(QStringLiteral("docIcon"));
    top->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = AgencyUi::text(title, ZomlyTheme::body(15, 800, ZomlyColors::text()));
    t->setObjectName(QStringLiteral("docTitle"));
    texts->addWidget(t);
    texts->addWidget(AgencyUi::text(text, ZomlyTheme::body(13, 400, ZomlyColors::muted())));
    top->addLayout(texts, 1);
    col->addLayout(top);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    if (busy) {
        auto *spin = new ToolSpinner(18);
        spin->setObjectName(QStringLiteral("docSpinner"));
        actions->addWidget(spin);
    }
    QPointer<AgencySignup> self(this);
    const QString id = m_id.value_or(QString());
    // While a replacement is being sent the row offers no view of the old file.
    if (done && !busy) {
        auto *view = new AgencyUi::TextAction(AgencyUi::tr("Ver"), Icons::none, ZomlyColors::muted(), [self, id, kind] {
            if (self)
                detach(openAgencyDocument(self, id, kind));
        });
        view->setObjectName(QStringLiteral("view:") + kind);
        actions->addWidget(view);
    }
    const QString label = selfieRow ? (done ? AgencyUi::tr("Refazer") : AgencyUi::tr("Fazer selfie")) : (done ? AgencyUi::tr("Trocar") : AgencyUi::tr("Anexar"));
    std::function<void()> onAttach;
    // m_uploading has room for one kind, so uploads go one at a time: while one runs, the rows are
    // built without an action.
    if (!m_uploading)
        onAttach = [self, kind] {
            // Looks at the state again at the tap, since the row shows what was true when it was
            // drawn.
            if (!self || self->m_uploading)
                return;
            if (kind == u"selfie")
                detach(self->selfie());
            else
                detach(self->attach(kind));
        };
    auto *attachButton = new AgencyUi::TextAction(label, done ? AgencyIcons::refresh : AgencyIcons::clip, ZomlyColors::orange(), onAttach);
    attachButton->setObjectName(QStringLiteral("attach:") + kind);
    actions->addWidget(attachButton);
    col->addLayout(actions);
    auto *panel = new Panel({.child = inner, .inset = QMargins(16, 14, 12, 8)});
    panel->setObjectName(QStringLiteral("doc:") + kind);
    return panel;
}

// Builds the view for a record that can still be edited. It is drawn from m_agency and m_uploading
// as they are now and has to be built again when either changes.
QWidget *AgencySignup::_checklist()
{
    const QJsonObject &a = *m_agency;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("checklist"));
    QVBoxLayout *col = AgencyUi::column(view, 14);
    const QList<bool> done = checklistDone(a);
    // The step to mark counts what is done: with neither part it is 1, the documents; with just
    // the documents 1 + 1 + 0 = 2, the selfie; with both 3, the sending.
    col->addWidget(new AgencyUi::Steps(1 + (done[1] ? 1 : 0) + (done[2] ? 1 : 0), done));

    // The reason stands above the same checklist, so the member can correct the record and send it
    // from here.
    if (AgencyUi::idText(a.value(u"status")) == u"REJECTED") {
        auto *inner = new QWidget;
        QVBoxLayout *ic = AgencyUi::column(inner, 6);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new IconView(AgencyIcons::error, 20, signupRed));
        head->addWidget(AgencyUi::text(AgencyUi::tr("O cadastro foi recusado"), ZomlyTheme::body(14.5, 800, ZomlyColors::text())), 1);
        ic->addLayout(head);
        auto *reason = AgencyUi::text(Json::str(a, u"rejectReason"), ZomlyTheme::body(13.5, 500, ZomlyColors::text()));
        reason->setObjectName(QStringLiteral("rejectReason"));
        ic->addWidget(reason);
        ic->addWidget(AgencyUi::text(AgencyUi::tr("Corrija o que foi pedido e envie de novo."), ZomlyTheme::body(13, 400, ZomlyColors::muted())));
        auto *notice = new AgencyUi::Tinted(inner, signupRed);
        notice->setObjectName(QStringLiteral("rejected"));
        col->addWidget(notice);
    }

    auto *company = new QWidget;
    QVBoxLayout *cc = AgencyUi::column(company, 8);
    cc->addWidget(new AgencyCompany(a));
    // Empty texts are left out before joining, so a record with just one of the two shows no lone
    // separator.
    QStringList contact;
    for (const QString &s : {Json::str(a, u"email"), Json::str(a, u"phone")})
        if (!s.isEmpty())
            contact.append(s);
    auto *line = AgencyUi::text(contact.join(QStringLiteral(" · ")), ZomlyTheme::body(13, 500, ZomlyColors::muted()));
    line->setObjectName(QStringLiteral("contactLine"));
    cc->addWidget(line);
    QPointer<AgencySignup> self(this);
    auto *edit = new AgencyUi::TextAction(AgencyUi::tr("Editar contato"), AgencyIcons::edit, ZomlyColors::yellow(), [self] {
        if (self)
            detach(self->editContact());
    });
    edit->setObjectName(QStringLiteral("editContact"));
    cc->addWidget(edit, 0, Qt::AlignLeft);
    col->addWidget(new Panel({.child = company}));

    col->addWidget(new SectionTitle(AgencyUi::tr("Documentos")));
    col->addWidget(_docRow(QStringLiteral("contract"), AgencyIcons::document, AgencyUi::tr("Contrato social"),
                           AgencyUi::tr("A última alteração do contrato (ou o requerimento de empresário). PDF ou foto.")));
    col->addWidget(_docRow(QStringLiteral("cnpjCard"), AgencyIcons::badge, AgencyUi::tr("Cartão CNPJ"),
                           AgencyUi::tr("O comprovante de inscrição emitido no site da Receita Federal. PDF ou foto.")));
    col->addWidget(new SectionTitle(AgencyUi::tr("Selfie")));
    col->addWidget(_docRow(QStringLiteral("selfie"), AgencyIcons::face, AgencyUi::tr("Selfie de quem responde pela agência"),
                           AgencyUi::tr("Tirada agora, pela câmera, sem filtro e sem efeito. Fique num lugar claro e sem boné ou óculos escuros.")));

    if (showsEmailBanner(a)) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new IconView(AgencyIcons::unread, 22, ZomlyColors::orange()), 0, Qt::AlignTop);
        auto *right = new QVBoxLayout;
        right->addWidget(AgencyUi::text(
            AgencyUi::tr("Confirme o e-mail da sua conta para enviar o cadastro. Toque no link que mandamos para você."),
            ZomlyTheme::body(13.5, 500, ZomlyColors::text())));
        auto *resend = new AgencyUi::TextAction(AgencyUi::tr("Reenviar link"), Icons::none, ZomlyColors::orange(), [self] {
            if (self)
                detach(self->verifyEmail());
        });
        resend->setObjectName(QStringLiteral("resend"));
        right->addWidget(resend, 0, Qt::AlignLeft);
        row->addLayout(right, 1);
        auto *banner = new AgencyUi::Tinted(inner, ZomlyColors::orange());
        banner->setObjectName(QStringLiteral("emailBanner"));
        col->addWidget(banner);
    }

    // The button has no action until both parts are there, and none during an upload, even one
    // that replaces a file already attached. The e-mail banner does not count here; it just
    // informs.
    const bool ready = done[1] && done[2] && !m_uploading;
    auto *send = new GradientButton({.label = AgencyUi::tr("Enviar para análise"),
                                     .onTap = ready ? std::function<void()>([self] {
                                         if (self)
                                             detach(self->submit());
                                     })
                                                    : std::function<void()>(),
                                     .busy = m_busy,
                                     .icon = AgencyIcons::send});
    send->setObjectName(QStringLiteral("submit"));
    col->addWidget(send);
    auto *hint = AgencyUi::text(submitHint(a), ZomlyTheme::body(12.5, 500, ZomlyColors::dim()));
    hint->setObjectName(QStringLiteral("submitHint"));
    hint->setAlignment(Qt::AlignHCenter);
    col->addWidget(hint);
    return view;
}

// Takes a file from the picker and hands it to upload(); a cancelled picker gives none and ends
// it. The kind is a copy because the row whose closure passed it may be rebuilt while the picker
// is open.
QCoro::Task<void> AgencySignup::attach(QString kind)
{
    QPointer<AgencySignup> self(this);
    auto picking = AgencyDocs::_pickDocument(this);
    const std::optional<PickedDocument> picked = co_await std::move(picking);
    if (!picked || !self || !Ui::mounted(self))
        co_return;
    auto up = upload(kind, picked->bytes, picked->contentType);
    co_await std::move(up);
}

// Opens the camera page and waits for its result. A page closed without a picture gives a value
// that is no SelfieShot, and an empty picture is dropped as well, so neither starts an upload.
QCoro::Task<void> AgencySignup::selfie()
{
    QPointer<AgencySignup> self(this);
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        co_return;
    auto pushing = nav->pushForResult(new SelfieCapture);
    const QVariant result = co_await std::move(pushing);
    if (!self || !Ui::mounted(self) || !result.canConvert<SelfieShot>())
        co_return;
    const SelfieShot shot = result.value<SelfieShot>();
    if (shot.bytes.isEmpty())
        co_return;
    // The live mark travels with the picture from the camera page into the request, so it tells
    // how this very shot was taken.
    auto up = upload(QStringLiteral("selfie"), shot.bytes, shot.mimeType, shot.live);
    co_await std::move(up);
}

// Sends one file under m_uploading rather than m_busy, so the spinner shows in that row and not on
// the submit button. If no reply comes, the record is unchanged and the row returns to its earlier
// state, with an older file still marked as attached.
QCoro::Task<void> AgencySignup::upload(QString kind, QByteArray bytes, QString contentType, bool live)
{
    QPointer<AgencySignup> self(this);
    m_uploading = kind;
    _render();
    auto call = Message::guard(this, signupUpload(m_id.value_or(QString()), kind, bytes, contentType, live));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared before apply(), so the view drawn from the new record has its actions again.
    m_uploading.reset();
    _render();
    if (reply)
        apply(*reply);
}

// When the reply says PENDING, apply() makes view() turn from the checklist to the waiting view;
// without a reply the checklist stays and can be sent again.
QCoro::Task<void> AgencySignup::submit()
{
    auto sending = _send(signupSubmit(m_id.value_or(QString())));
    co_await std::move(sending);
}

// Sends the confirmation link again and then reloads the record, so an address confirmed in the
// meantime makes the banner go away.
QCoro::Task<void> AgencySignup::verifyEmail()
{
    QPointer<AgencySignup> self(this);
    auto resend = EmailVerify::resend(this);
    co_await std::move(resend);
    if (!self || !Ui::mounted(self))
        co_return;
    auto loading = load();
    co_await std::move(loading);
}
