/*
 * Registers a new member and signs them in at once. The NewUserForm functions prepare the values,
 * build fields and check the input while keeping no state; what they need comes in as arguments.
 * NewUser holds that state: text controllers, birth date, accepted terms and the busy flag.
 * Changes go through its setters to _rebuild, which shows them in the widgets. submit checks the
 * input, posts the account, starts the session from the reply and replaces all screens with home.
 */
#include "activity/NewUser.h"

namespace NewUserForm {

// Keeps ASCII letters, digits, dots and underscores and drops the rest, so "Ana Souza!" becomes
// "AnaSouza" and "joão" becomes "joo". Upper case is kept.
QString filterHandle(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Counts the kept characters, not those read, so dropped ones do not use up the limit of
        // 30.
        if (out.size() >= 30)
            break;
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_')
            out += c;
    }
    return out;
}

// Takes the first word of the name: " Ana Maria " gives "Ana". Without the trim the leading space
// would be found first and the result would be empty. A name of one word is returned whole, and an
// empty one stays empty.
QString nickname(const QString &name)
{
    const QString t = name.trimmed();
    const qsizetype space = t.indexOf(u' ');
    return space < 0 ? t : t.left(space);
}

// Day first in every language: 5 March 2001 reads 05/03/2001. An invalid date gives an empty
// string.
QString birthShown(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// The form for the server, year first: 5 March 2001 is sent as 2001-03-05, whatever the screen
// shows.
QString birthSent(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The date the picker opens on: the one chosen before, else 1 January twenty years back. With
// today in June 2025 that is 1 January 2005.
QDate birthInitial(const QDate &chosen, const QDate &today)
{
    return chosen.isValid() ? chosen : QDate(today.year() - 20, 1, 1);
}

// Builds the registration request. The texts are trimmed except the password, where spaces can be
// meant. acceptTerms is a constant, so call this only after canSubmit has confirmed the tick and a
// valid date.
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
#include "Routes.h"
#include "component/AuthLayout.h"
#include "component/Popups.h"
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
#include "util/Browser.h"
#include <QIcon>
#include <QTimer>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr Icon kAtSign = 0xe0e6;    // alternate_email
constexpr Icon kPhone = 0xe0cd; // phone
constexpr Icon kCake = 0xe7e9;  // cake

// Returns the reply as an object; a reply of another JSON type becomes an empty one. The body is
// held by value because the coroutine suspends during the request.
QCoro::Task<QJsonObject> registerAccount(QJsonObject body)
{
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/register"), body);
    co_return reply.toObject();
}

// Runs an action when Return or Enter is pressed in the watched widget.
class EnterKey : public QObject
{
public:
    EnterKey(std::function<void()> action, QObject *parent) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                // The key ends here. Passed on, it would also reach the watched widget after the
                // action has run.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_action;
};

// The terms check box: the red box with a check when ticked, an outline otherwise.
class TermsBox : public Tappable
{
public:
    // The box keeps no tick of its own: it asks checked at each paint and reports taps through
    // onTap. The owner has to call update after changing the state.
    TermsBox(std::function<bool()> checked, std::function<void()> onTap) : m_checked(std::move(checked)), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("termsBox"));
        setAccessibleName(I18n::t(QStringLiteral("termos de uso")));
        setFixedSize(24, 24);
    }
    bool enabledForTap() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 18 pixel box sits 3 pixels inside the 24 pixel widget, which leaves room for the
        // focus ring around it.
        const QRectF box(3, 3, 18, 18);
        if (m_checked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFFFF2D3D));
            p.drawRoundedRect(box, 4, 4);
            Ui::paintIcon(p, box, Icons::check, Qt::white, 16);
        } else {
            p.setPen(QPen(pal.muted, 2));
            p.setBrush(Qt::NoBrush);
            // A 2 pixel pen reaches 1 pixel beyond its path. Pulling the path in by 1 makes the
            // outline exactly as large as the filled box, so ticking does not change its size.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
        Ui::paintFocusRing(p, this, rect(), 6);
    }
    void _tap() override { m_onTap(); }

private:
    std::function<bool()> m_checked;
    std::function<void()> m_onTap;
};

} // namespace

BirthRow::BirthRow(std::function<void()> onTap, QWidget *parent) : Tappable(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("birth"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes over the date for display only; it does not call onTap. An invalid date brings the label
// back. The accessible name follows, so a screen reader hears the same text that is painted.
void BirthRow::setDate(const QDate &d)
{
    m_date = d;
    setAccessibleName(shown());
    update();
}

// Used for painting and for the accessible name, which keeps the two alike.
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
    // Centred by hand: in a row 48 high the 20 pixel icon starts at y = 14. The text begins at x =
    // 48 and ends 12 pixels before the right edge.
    Ui::paintIcon(p, QRectF(14, (height() - 20) / 2.0, 20, 20), kCake, pal.muted, 20);
    Ui::paintText(p, QRectF(48, 0, width() - 60, height()), shown(), ZomlyTheme::font(15, 500),
                  m_date.isValid() ? pal.text : pal.muted);
    Ui::paintFocusRing(p, this, rect(), 14);
}

// Puts the tick box beside a text with a link. The row owns the tick, and the box reads and flips
// it through the two lambdas.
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
    // The href is only a marker that makes the label emit linkActivated; the handler below ignores
    // it and asks termsUrl for the address.
    text->setText(QStringLiteral("<span style=\"color:%1\">%2</span><a href=\"terms\" style=\"color:%3;text-decoration:underline\">%4</a>")
                      .arg(pal.text.name(), I18n::t(QStringLiteral("Li e aceito os ")).toHtmlEscaped(), pal.yellow.name(),
                           I18n::t(QStringLiteral("termos de uso")).toHtmlEscaped()));
    connect(text, &QLabel::linkActivated, this, [] {
        const QUrl terms = termsUrl();
        Browser::open(terms);
    });
    row->addWidget(text, 1);
}

// Sets the tick without calling m_onToggle, unlike toggle. The screen uses it to refresh the row,
// and that must not come back as a choice of the member.
void TermsRow::setChecked(bool on)
{
    m_checked = on;
    m_box->update();
}

// The member's own tap. The tick changes before the callback, so when NewUser's setAccepted leads
// to showState, the row already agrees and is not set again.
void TermsRow::toggle()
{
    m_checked = !m_checked;
    m_box->update();
    if (m_onToggle)
        m_onToggle(m_checked);
}

// Derives the address of the terms from the API endpoint: scheme, host and port stay, while path,
// query and fragment are replaced. An endpoint that is neither http nor https gives an empty URL.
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

// Asks for the birth date in a dialog and returns none when the member leaves without choosing. It
// changes no state itself; the caller stores the date.
QCoro::Task<std::optional<QDate>> NewUserForm::pickBirth(QWidget *context, QDate chosen)
{
    // A dialog of the window itself, like every other: a separate desktop window would come up small, unstyled
    // and without the keyboard focus. The buttons are the toolkit's own, in the member's language.
    const QDate today = QDate::currentDate();
    const ZomlyPalette &pal = ZomlyPalette::of(context);
    const ZomlyThemeData &theme = ZomlyTheme::of(pal);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("birthDialog"));
    box->setMinimumWidth(320);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(22, 20, 22, 12);
    col->setSpacing(16);
    col->addWidget(new SafeText(I18n::t(QStringLiteral("Data de nascimento")), ZomlyTheme::display(18, pal.text)));
    auto *edit = new QDateEdit(birthInitial(chosen, today));
    edit->setObjectName(QStringLiteral("birthEdit"));
    edit->setDisplayFormat(Format::datePattern());
    edit->setCalendarPopup(true);
    // Limits typing and the calendar alike to 1900 up to today, so a future date cannot be picked.
    edit->setDateRange(QDate(1900, 1, 1), today);
    edit->setFont(ZomlyTheme::font(16, 600));
    edit->setMinimumHeight(48);
    edit->setStyleSheet(QStringLiteral("QDateEdit{background:%1;color:%2;border:1px solid %3;border-radius:12px;"
                                       "padding:0 12px;}QDateEdit:focus{border-color:%4;}"
                                       "QDateEdit::drop-down{border:none;width:28px;}")
                            .arg(theme.fieldFill.name(QColor::HexArgb), pal.text.name(QColor::HexArgb),
                                 theme.fieldBorder.name(QColor::HexArgb), theme.fieldFocused.name(QColor::HexArgb)));
    col->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (QAbstractButton *b : buttons->buttons()) {
        // The role tells the buttons apart, not their position, which differs between platforms.
        const bool ok = buttons->buttonRole(b) == QDialogButtonBox::AcceptRole;
        b->setIcon(QIcon());
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(ZomlyTheme::font(14, 700));
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:10px 14px;background:transparent;color:%1;}"
                                        "QPushButton:focus{text-decoration:underline;}")
                             .arg((ok ? pal.yellow : pal.muted).name(QColor::HexArgb)));
    }
    col->addWidget(buttons);
    // The value given to close becomes the result awaited below: a date when accepted, an empty
    // QVariant when rejected.
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, [box, edit] { Navigator::close(box, edit->date()); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, [box] { Navigator::close(box, QVariant()); });
    // Enter in the date field chooses it, as the default button of a dialog does.
    edit->installEventFilter(new EnterKey([box, edit] { Navigator::close(box, edit->date()); }, edit));
    // The day selected, as Tab leaves it: typing the date digit by digit fills one section after the other.
    QTimer::singleShot(0, edit, [edit] {
        // Runs from the event loop, after this function has opened the dialog and begun to wait.
        // The edit field is the timer's context, so nothing runs if it is destroyed earlier.
        edit->setFocus(Qt::PopupFocusReason);
        edit->setSelectedSection(QDateTimeEdit::DaySection);
    });
    auto dialog = Dialog::open(context, box);
    const QVariant picked = co_await std::move(dialog);
    // Testing the type separates a chosen date from a cancelled dialog, including one closed with
    // no value at all.
    if (picked.typeId() != QMetaType::QDate)
        co_return std::nullopt;
    const QDate date = picked.toDate();
    co_return date;
}

// Like the other field builders, it works on a controller owned by the screen, so the text can be
// read there without keeping the field.
Field *NewUserForm::nameField(TextController *controller)
{
    auto *f = new Field({.controller = controller, .label = I18n::t(QStringLiteral("Nome completo")),
                         .icon = Icons::person, .action = QStringLiteral("next"), .autofill = {QStringLiteral("name")}});
    f->setObjectName(QStringLiteral("name"));
    return f;
}

// The filter is applied while typing, so the member sees the handle as it will be sent, already
// cut to the permitted characters and length.
Field *NewUserForm::handleField(TextController *controller)
{
    auto *f = new Field({.controller = controller, .label = I18n::t(QStringLiteral("Seu @")),
                         .hint = QStringLiteral("ana.souza"), .icon = kAtSign, .formatters = {Field::filtering(filterHandle)},
                         .action = QStringLiteral("next")});
    f->setObjectName(QStringLiteral("handle"));
    return f;
}

// The hint shows a format but no formatter enforces it; the number goes out as typed, apart from
// the trim in body.
Field *NewUserForm::phoneField(TextController *controller)
{
    auto *f = new Field({.controller = controller, .label = I18n::t(QStringLiteral("Celular com DDD")),
                         .hint = QStringLiteral("(11) 99999-9999"), .keyboard = QStringLiteral("phone"), .icon = kPhone,
                         .action = QStringLiteral("next"), .autofill = {QStringLiteral("telephoneNumber")}});
    f->setObjectName(QStringLiteral("phone"));
    return f;
}

GradientButton *NewUserForm::createButton(std::function<void()> onTap)
{
    return new GradientButton({.label = I18n::t(QStringLiteral("Criar minha conta")), .onTap = std::move(onTap),
                               .gradient = AuthLayout::buttonGradient()});
}

// Wraps the fields into the narrow layout's page, with the intro above them. The context only
// supplies the palette, since the new widgets have no parent yet to take it from.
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

// Brings the three widgets in line with the given state. Any of them may be null, as when a
// rebuild comes before the fields exist.
void NewUserForm::showState(BirthRow *birth, TermsRow *terms, GradientButton *submit, const QDate &date, bool accepted,
                            bool busy)
{
    if (birth)
        birth->setDate(date);
    // Set only on a difference, which spares a repaint when the tap itself started this refresh.
    if (terms && terms->checked() != accepted)
        terms->setChecked(accepted);
    if (submit)
        submit->setBusy(busy);
}

// Checks the birth date first and then the terms, and reports only the first problem, so the
// member sees one message at a time. The text fields are not looked at here.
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

// The controllers are children of the screen, so the typed text does not depend on one form's
// widgets. The layout builds the form through the callbacks and calls built for new widgets, which
// then receive the date, the tick and the busy state.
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

// Creates the form for either layout and points the members at its row, terms and button. Their
// state is not set here; _rebuild does that afterwards.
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
    // The birth row is not a Field, so the space below it is added by hand.
    col->addSpacing(Field::below);
    col->addWidget(new PasswordField({.controller = m_password, .isNew = true}));
    col->addWidget(AuthLayout::passwordRule(this));
    // The row reports each tap here, which keeps m_accepted, the value submit checks, equal to the
    // visible tick.
    m_terms = new TermsRow([this](bool on) { setAccepted(on); });
    col->addWidget(m_terms);
    m_create = NewUserForm::createButton([this] { detach(submit()); });
    m_create->setObjectName(QStringLiteral("submit"));
    col->addWidget(m_create);
    return form;
}

// Stores the date and refreshes the form. Setting m_birth alone would leave the row showing the
// old one.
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
    // Still null while fill runs in the constructor, since it is assigned only on return.
    if (m_layout) {
        m_layout->setTitle(I18n::t(QStringLiteral("Crie sua conta")));
        m_layout->setSubtitle(I18n::t(QStringLiteral("O cadastro é rápido. Depois é só entrar nas lives.")));
    }
    NewUserForm::showState(m_birthRow, m_terms, m_create, m_birth, m_accepted, m_busy);
}

// Opens the picker on the current date. Cancelling keeps the earlier choice, and nothing is stored
// if the screen has gone in the meantime.
QCoro::Task<void> NewUser::pickBirth()
{
    QPointer<NewUser> self(this);
    const std::optional<QDate> picked = co_await NewUserForm::pickBirth(this, m_birth);
    if (self && picked)
        setBirth(*picked);
}

// Works in two steps, the registration and then the session, and remembers the first in m_created.
// If the account is created but the session fails to start, the next press goes straight to the
// session instead of registering the same person twice.
QCoro::Task<void> NewUser::submit()
{
    // Busy is tested first, so a second press during a request does not even show a message.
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
        // A failed registration leaves this empty. The session step is then skipped, ok stays
        // false and the form opens for another try.
        m_created = reply;
    }
    bool ok = false;
    if (m_created && self)
        ok = co_await Message::guard(this, Session::start(*m_created));
    // Needed again after the second wait, as the screen may have been closed during either one.
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    if (!ok)
        co_return;
    // Read before replaceAll, which can destroy this screen and its controllers. The last call
    // then uses only the local copy.
    const QString email = m_email->text().trimmed();
    if (Navigator *nav = Navigator::of(this))
        nav->replaceAll(Routes::make(Route::home));
    EmailVerify::sent(email);
}
