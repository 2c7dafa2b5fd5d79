#include "activity/NewUser.h"

namespace NewUserForm {

QString filterHandle(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= 30)
            break;
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_')
            out += c;
    }
    return out;
}

QString nickname(const QString &name)
{
    const QString t = name.trimmed();
    const qsizetype space = t.indexOf(u' ');
    return space < 0 ? t : t.left(space);
}

QString birthShown(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString birthSent(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate birthInitial(const QDate &chosen, const QDate &today)
{
    return chosen.isValid() ? chosen : QDate(today.year() - 20, 1, 1);
}

QJsonObject body(const QString &name, const QString &handle, const QString &email, const QString &phone,
                 const QString &password, const QDate &birth)
{
    return {
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("nickname"), nickname(name)},
        {QStringLiteral("username"), handle.trimmed()},
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("phone"), phone.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("birthDate"), birthSent(birth)},
        {QStringLiteral("acceptTerms"), true},
    };
}

} // namespace NewUserForm

#include "Navigator.h"
#include "activity/Home.h"
#include "activity/SignInForm.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QCoro/QCoroTimer>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Icon kAt = 0xe0e6;     // alternate_email
constexpr Icon kPhone = 0xe0cd;  // phone
constexpr Icon kCake = 0xe7e9;   // cake

QCoro::Task<QJsonObject> registerAccount(QJsonObject body)
{
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/register"), body);
    co_return reply.toObject();
}

} // namespace

NewUser::NewUser(QWidget *parent)
    : UiView(parent)
    , m_name(new TextController({}, this))
    , m_handle(new TextController({}, this))
    , m_email(new TextController({}, this))
    , m_phone(new TextController({}, this))
    , m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("NewUser"));
    auto *column = new QWidget;
    column->setMaximumWidth(460);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(12);
    auto *subtitle = new SafeText(I18n::t(QStringLiteral("O cadastro é rápido. Depois é só entrar nas lives.")),
                                  ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
    subtitle->setWordWrap(true);
    col->addWidget(subtitle);

    const InputFormatter handleOnly = [](const EditValue &, const EditValue &next) {
        EditValue v = next;
        v.text = NewUserForm::filterHandle(next.text);
        v.selectionStart = v.selectionEnd = int(v.text.size());
        return v;
    };
    col->addWidget(new Field({.controller = m_name, .label = I18n::t(QStringLiteral("Nome completo")),
                              .icon = Icons::person, .action = QStringLiteral("next"), .autofill = {QStringLiteral("name")}}));
    col->addWidget(new Field({.controller = m_handle, .label = I18n::t(QStringLiteral("Seu @")), .hint = QStringLiteral("ana.souza"),
                              .icon = kAt, .formatters = {handleOnly}, .action = QStringLiteral("next")}));
    col->addWidget(new Field({.controller = m_email, .label = QStringLiteral("E-mail"), .keyboard = QStringLiteral("email"),
                              .icon = Icons::mail, .action = QStringLiteral("next"), .autofill = {QStringLiteral("email")}}));
    col->addWidget(new Field({.controller = m_phone, .label = I18n::t(QStringLiteral("Celular com DDD")),
                              .hint = QStringLiteral("(11) 99999-9999"), .keyboard = QStringLiteral("phone"), .icon = kPhone,
                              .action = QStringLiteral("next"), .autofill = {QStringLiteral("telephoneNumber")}}));
    m_birthRow = new QPushButton;
    m_birthRow->setObjectName(QStringLiteral("birth"));
    m_birthRow->setCursor(Qt::PointingHandCursor);
    m_birthRow->setMinimumHeight(56);
    connect(m_birthRow, &QPushButton::clicked, this, [this] { SignInForm::detached(pickBirth()); });
    col->addWidget(m_birthRow);
    col->addWidget(new PasswordField({.controller = m_password, .isNew = true}));
    col->addWidget(new SafeText(I18n::t(QStringLiteral("Pelo menos 8 caracteres, com letras e números.")),
                                ZomlyTheme::body(12.5, 400, ZomlyPalette::of(this).dim)));
    auto *termsRow = new QHBoxLayout;
    m_terms = new QCheckBox;
    m_terms->setObjectName(QStringLiteral("terms"));
    connect(m_terms, &QCheckBox::toggled, this, [this](bool on) { setAccepted(on); });
    auto *termsText = new QLabel;
    termsText->setTextFormat(Qt::RichText);
    termsText->setText(QStringLiteral("%1<a href=\"terms\" style=\"color:%3\">%2</a>")
                           .arg(I18n::t(QStringLiteral("Li e aceito os ")).toHtmlEscaped(),
                                I18n::t(QStringLiteral("termos de uso")).toHtmlEscaped(),
                                ZomlyPalette::of(this).yellow.name()));
    connect(termsText, &QLabel::linkActivated, this, [] {
        QUrl terms = Api::endpoint();
        terms.setPath(QStringLiteral("/public/termos/"));
        terms.setQuery(QString());
        if (terms.scheme() == QLatin1String("https") || terms.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(terms);
    });
    termsRow->addWidget(m_terms);
    termsRow->addWidget(termsText, 1);
    col->addLayout(termsRow);
    m_create = new GradientButton({.label = I18n::t(QStringLiteral("Criar minha conta")),
                                   .onTap = [this] { SignInForm::detached(submit()); }, .gradient = SignInForm::buttonGradient()});
    col->addWidget(m_create);
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(column);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Criar conta")), .actions = {new LanguageButton(true)},
                                  .body = scroll}));
    _rebuild();
}

void NewUser::setBirth(const QDate &d)
{
    m_birth = d;
    _rebuild();
}

void NewUser::setAccepted(bool on)
{
    m_accepted = on;
    _rebuild();
}

void NewUser::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const bool chosen = m_birth.isValid();
    m_birthRow->setText(chosen ? NewUserForm::birthShown(m_birth) : I18n::t(QStringLiteral("Data de nascimento")));
    m_birthRow->setIcon({});
    m_birthRow->setFont(ZomlyTheme::font(15, 500));
    m_birthRow->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 16px;border-radius:14px;background:%1;"
                                             "border:1px solid %2;color:%3;}")
                                  .arg(pal.surface.name(QColor::HexArgb), pal.border.name(QColor::HexArgb),
                                       (chosen ? pal.text : pal.muted).name(QColor::HexArgb)));
    if (m_terms->isChecked() != m_accepted)
        m_terms->setChecked(m_accepted);
    m_create->setBusy(m_busy);
}

QCoro::Task<void> NewUser::pickBirth()
{
    QPointer<NewUser> self(this);
    const QDate today = QDate::currentDate();
    auto *dialog = new QDialog(this);
    dialog->setWindowTitle(I18n::t(QStringLiteral("Data de nascimento")));
    auto *lay = new QVBoxLayout(dialog);
    auto *edit = new QDateEdit(NewUserForm::birthInitial(m_birth, today));
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    edit->setDateRange(QDate(1900, 1, 1), today);
    lay->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> d(dialog);
    std::optional<QDate> picked;
    connect(dialog, &QDialog::accepted, this, [&picked, edit] { picked = edit->date(); });
    dialog->open();
    while (d && d->isVisible())
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    if (self && picked)
        setBirth(*picked);
}

QCoro::Task<void> NewUser::submit()
{
    if (m_busy)
        co_return;
    if (!m_birth.isValid()) {
        Message::show(this, I18n::t(QStringLiteral("Informe a data de nascimento")), true);
        co_return;
    }
    if (!m_accepted) {
        Message::show(this, I18n::t(QStringLiteral("É preciso aceitar os termos de uso")), true);
        co_return;
    }
    QPointer<NewUser> self(this);
    m_busy = true;
    _rebuild();
    if (!m_created) {
        const QJsonObject body = NewUserForm::body(m_name->text(), m_handle->text(), m_email->text(), m_phone->text(),
                                                   m_password->text(), m_birth);
        const std::optional<QJsonObject> reply = co_await Message::guard(this, registerAccount(body));
        if (!self)
            co_return;
        m_created = reply;
    }
    bool ok = false;
    if (m_created && self)
        ok = co_await Message::guard(this, Session::start(*m_created));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    if (!ok)
        co_return;
    const QString email = m_email->text().trimmed();
    if (Navigator *nav = Navigator::of(this))
        nav->replaceAll(new Home);
    EmailVerify::sent(email);
}
