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
#include "component/AuthLayout.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/Detach.h"

#include <QCoro/QCoroTimer>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr Icon kAt = 0xe0e6;    // alternate_email
constexpr Icon kPhone = 0xe0cd; // phone
constexpr Icon kCake = 0xe7e9;  // cake

QCoro::Task<QJsonObject> registerAccount(QJsonObject body)
{
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/register"), body);
    co_return reply.toObject();
}

// The terms check box: the red box with a check when ticked, an outline otherwise.
class TermsBox : public UiView
{
public:
    TermsBox(std::function<bool()> checked, std::function<void()> onTap) : m_checked(std::move(checked)), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("termsBox"));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(3, 3, 18, 18);
        if (m_checked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFFFF2D3D));
            p.drawRoundedRect(box, 4, 4);
            Ui::paintIcon(p, box, Icons::check, Qt::white, 16);
        } else {
            p.setPen(QPen(pal.muted, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    std::function<bool()> m_checked;
    std::function<void()> m_onTap;
};

} // namespace

BirthRow::BirthRow(std::function<void()> onTap, QWidget *parent) : UiView(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("birth"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BirthRow::setDate(const QDate &d)
{
    m_date = d;
    update();
}

QString BirthRow::shown() const
{
    return m_date.isValid() ? NewUserForm::birthShown(m_date) : I18n::t(QStringLiteral("Data de nascimento"));
}

void BirthRow::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const ZomlyThemeData &t = ZomlyTheme::of(pal);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.fieldBorder, 1));
    p.setBrush(t.fieldFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    Ui::paintIcon(p, QRectF(14, (height() - 20) / 2.0, 20, 20), kCake, pal.muted, 20);
    Ui::paintText(p, QRectF(48, 0, width() - 60, height()), shown(), ZomlyTheme::font(15, 500),
                  m_date.isValid() ? pal.text : pal.muted);
}

void BirthRow::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

TermsRow::TermsRow(std::function<void(bool)> onToggle, QWidget *parent) : UiView(parent), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("terms"));
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_box = new TermsBox([this] { return m_checked; }, [this] { toggle(); });
    row->addWidget(m_box, 0, Qt::AlignTop);
    // Fixed texts of ours, escaped; the link stays plain and underlined.
    auto *text = new QLabel;
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setFont(ZomlyTheme::font(14, 500));
    text->setText(QStringLiteral("<span style=\"color:%1\">%2</span><a href=\"terms\" style=\"color:%3;text-decoration:underline\">%4</a>")
                      .arg(pal.text.name(), I18n::t(QStringLiteral("Li e aceito os ")).toHtmlEscaped(), pal.yellow.name(),
                           I18n::t(QStringLiteral("termos de uso")).toHtmlEscaped()));
    connect(text, &QLabel::linkActivated, this, [] {
        const QUrl terms = termsUrl();
        if (terms.isValid())
            QDesktopServices::openUrl(terms);
    });
    row->addWidget(text, 1);
}

void TermsRow::setChecked(bool on)
{
    m_checked = on;
    m_box->update();
}

void TermsRow::toggle()
{
    m_checked = !m_checked;
    m_box->update();
    if (m_onToggle)
        m_onToggle(m_checked);
}

QUrl TermsRow::termsUrl()
{
    QUrl terms = Api::endpoint();
    if (terms.scheme() != QLatin1String("https") && terms.scheme() != QLatin1String("http"))
        return {};
    terms.setPath(QStringLiteral("/public/termos/"));
    terms.setQuery(QString());
    terms.setFragment(QString());
    return terms;
}

QCoro::Task<std::optional<QDate>> NewUserForm::pickBirth(QWidget *context, QDate chosen)
{
    const QDate today = QDate::currentDate();
    auto *dialog = new QDialog(context);
    dialog->setWindowTitle(I18n::t(QStringLiteral("Data de nascimento")));
    auto *lay = new QVBoxLayout(dialog);
    auto *edit = new QDateEdit(birthInitial(chosen, today));
    edit->setDisplayFormat(Format::datePattern());
    edit->setCalendarPopup(true);
    edit->setDateRange(QDate(1900, 1, 1), today);
    lay->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    lay->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> d(dialog);
    auto picked = std::make_shared<std::optional<QDate>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [picked, edit] { *picked = edit->date(); });
    dialog->open();
    while (d && d->isVisible())
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    const std::optional<QDate> out = *picked;
    co_return out;
}

Field *NewUserForm::nameField(TextController *controller)
{
    return new Field({.controller = controller, .label = I18n::t(QStringLiteral("Nome completo")),
                      .icon = Icons::person, .action = QStringLiteral("next"), .autofill = {QStringLiteral("name")}});
}

Field *NewUserForm::handleField(TextController *controller)
{
    return new Field({.controller = controller, .label = I18n::t(QStringLiteral("Seu @")),
                      .hint = QStringLiteral("ana.souza"), .icon = kAt, .formatters = {Field::filtering(filterHandle)},
                      .action = QStringLiteral("next")});
}

Field *NewUserForm::phoneField(TextController *controller)
{
    return new Field({.controller = controller, .label = I18n::t(QStringLiteral("Celular com DDD")),
                      .hint = QStringLiteral("(11) 99999-9999"), .keyboard = QStringLiteral("phone"), .icon = kPhone,
                      .action = QStringLiteral("next"), .autofill = {QStringLiteral("telephoneNumber")}});
}

GradientButton *NewUserForm::createButton(std::function<void()> onTap)
{
    return new GradientButton({.label = I18n::t(QStringLiteral("Criar minha conta")), .onTap = std::move(onTap),
                               .gradient = AuthLayout::buttonGradient()});
}

QWidget *NewUserForm::narrowPage(const QString &title, const QString &intro, QWidget *fields, QWidget *context)
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(16);
    auto *text = new SafeText(intro, ZomlyTheme::body(14, 400, ZomlyPalette::of(context).muted));
    text->setWordWrap(true);
    col->addWidget(text);
    col->addWidget(fields);
    col->addStretch(1);
    return AuthLayout::titledPage(title, AuthLayout::scrolling(column, 460));
}

void NewUserForm::showState(BirthRow *birth, TermsRow *terms, GradientButton *submit, const QDate &date, bool accepted,
                            bool busy)
{
    if (birth)
        birth->setDate(date);
    if (terms && terms->checked() != accepted)
        terms->setChecked(accepted);
    if (submit)
        submit->setBusy(busy);
}

bool NewUserForm::canSubmit(QWidget *context, const QDate &birth, bool accepted)
{
    if (!birth.isValid()) {
        Message::show(context, I18n::t(QStringLiteral("Informe a data de nascimento")), true);
        return false;
    }
    if (!accepted) {
        Message::show(context, I18n::t(QStringLiteral("É preciso aceitar os termos de uso")), true);
        return false;
    }
    return true;
}

NewUser::NewUser(QWidget *parent)
    : UiView(parent)
    , m_name(new TextController({}, this))
    , m_handle(new TextController({}, this))
    , m_email(new TextController({}, this))
    , m_phone(new TextController({}, this))
    , m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("NewUser"));
    m_layout = AuthLayout::fill(this, {.narrow = [this] { return _narrow(); },
                                      .form = [this] { return _fields(); },
                                      .title = I18n::t(QStringLiteral("Crie sua conta")),
                                      .subtitle = I18n::t(QStringLiteral("O cadastro é rápido. Depois é só entrar nas lives.")),
                                      .back = true,
                                      .built = [this] { _rebuild(); }});
    _rebuild();
}

QWidget *NewUser::_narrow()
{
    return NewUserForm::narrowPage(I18n::t(QStringLiteral("Criar conta")),
                                   I18n::t(QStringLiteral("O cadastro é rápido. Depois é só entrar nas lives.")),
                                   _fields(), this);
}

QWidget *NewUser::_fields()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *col = AuthLayout::formColumn(form);
    col->addWidget(NewUserForm::nameField(m_name));
    col->addWidget(NewUserForm::handleField(m_handle));
    col->addWidget(new Field({.controller = m_email, .label = QStringLiteral("E-mail"), .keyboard = QStringLiteral("email"),
                              .icon = Icons::mail, .action = QStringLiteral("next"), .autofill = {QStringLiteral("email")}}));
    col->addWidget(NewUserForm::phoneField(m_phone));
    m_birthRow = new BirthRow([this] { detach(pickBirth()); });
    col->addWidget(m_birthRow);
    col->addSpacing(Field::below);
    col->addWidget(new PasswordField({.controller = m_password, .isNew = true}));
    col->addWidget(AuthLayout::passwordRule(this));
    m_terms = new TermsRow([this](bool on) { setAccepted(on); });
    col->addWidget(m_terms);
    m_create = NewUserForm::createButton([this] { detach(submit()); });
    m_create->setObjectName(QStringLiteral("submit"));
    col->addWidget(m_create);
    return form;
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
    if (m_layout) {
        m_layout->setTitle(I18n::t(QStringLiteral("Crie sua conta")));
        m_layout->setSubtitle(I18n::t(QStringLiteral("O cadastro é rápido. Depois é só entrar nas lives.")));
    }
    NewUserForm::showState(m_birthRow, m_terms, m_create, m_birth, m_accepted, m_busy);
}

QCoro::Task<void> NewUser::pickBirth()
{
    QPointer<NewUser> self(this);
    const std::optional<QDate> picked = co_await NewUserForm::pickBirth(this, m_birth);
    if (self && picked)
        setBirth(*picked);
}

QCoro::Task<void> NewUser::submit()
{
    if (m_busy || !NewUserForm::canSubmit(this, m_birth, m_accepted))
        co_return;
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
