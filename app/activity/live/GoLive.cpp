/*
 * Builds one page that holds two views in the same column, a registration form and a streamer's
 * guide, and shows just one of them at a time. Both are built once in the constructor; _rebuild()
 * then picks the visible one from the session, on construction, on each session change and around
 * a registration. become() sends the CPF, has the session refreshed and lets _rebuild() swap the
 * views, with m_busy shared between it and the button. GoLiveStep lays out the numbered rows of
 * the guide.
 */
#include "activity/live/GoLive.h"

#include "activity/live/LiveStudio.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/Detach.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Icon kBadge = 0xea67;  // badge
constexpr Icon kCamera = 0xe04b; // videocam

// A screen action started from a tap: it shows its own errors, and none may escape.
QCoro::Task<bool> registerStreamer(QString cpf)
{
    QJsonObject body;
    body.insert(QStringLiteral("cpf"), cpf);
    // If the post throws, the refresh below is skipped and the exception travels on to the
    // caller's Message::guard.
    co_await Api::post(QStringLiteral("/user/me/streamer"), body);
    // showsReady() reads the session, so the record has to be fetched again before the page can
    // switch to the streamer's view.
    co_await Session::refresh();
    co_return true;
}

} // namespace

// Compares with '0' to '9' instead of using QChar::isDigit(), which also accepts the digits of
// other scripts. "12.3a4" gives "1234"; digits after the eleventh are dropped, and a shorter text
// comes back short.
QString GoLive::filterCpf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9' && out.size() < 11)
            out += c;
    return out;
}

GoLive::GoLive(QWidget *parent) : UiView(parent), m_cpf(new TextController({}, this))
{
    setObjectName(QStringLiteral("GoLive"));
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 20, 20, 28);
    col->setSpacing(0);
    // Both builders fill m_muted, and _become() also sets m_becomeButton, so they have to run
    // before the first _rebuild(), which uses these without a null check.
    m_form = _become();
    m_stage = _ready();
    col->addWidget(m_form);
    col->addWidget(m_stage);
    // The stretch takes the spare height, which keeps the visible view at the top of the page.
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new Contained(column, 460);
    holder->setAutoFillBackground(false);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Ao vivo")), .body = new GlowBackground(scroll)}));
    // A user record refreshed elsewhere switches the view too.
    connect(&Session::instance(), &Session::changed, this, [this] { _rebuild(); });
    // Runs last because it calls setVisible() on both views: by now each has a parent, and without
    // one Qt would show it as a window of its own.
    _rebuild();
}

QWidget *GoLive::_become()
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(new GradientText(I18n::t(QStringLiteral("Quero transmitir")), ZomlyTheme::display(30)));
    auto *text = new SafeText(I18n::t(QStringLiteral(
        "Para fazer lives e sacar os presentes que receber, informe seu CPF. Ele é usado só para o saque por Pix, que vai sempre para uma chave no seu nome.")));
    text->setWordWrap(true);
    // Only collected here; the font and colour come from _rebuild(), so they can be set again from
    // the current palette.
    m_muted.append(text);
    col->addWidget(text);
    // The filter is the same filterCpf() that callers can use directly. Submitting the field and
    // tapping the button below both start become(), where m_busy drops the second of two starts.
    auto *field = new Field({.controller = m_cpf, .label = I18n::t(QStringLiteral("CPF")),
                             .keyboard = QStringLiteral("number"), .icon = kBadge,
                             .formatters = {Field::filtering(filterCpf)}, .maxLength = 11, .onSubmitted = [this](const QString &) { detach(become()); }});
    field->setObjectName(QStringLiteral("cpf"));
    col->addSpacing(4);
    col->addWidget(field);
    m_becomeButton = new GradientButton({.label = I18n::t(QStringLiteral("Virar streamer")),
                                         .onTap = [this] { detach(become()); }, .icon = Icons::live});
    m_becomeButton->setObjectName(QStringLiteral("become"));
    col->addWidget(m_becomeButton);
    return box;
}

QWidget *GoLive::_ready()
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(new LiveBadge, 0, Qt::AlignHCenter);
    auto *title = new SafeText(I18n::t(QStringLiteral("Seu palco está pronto")), ZomlyTheme::display(24));
    title->setObjectName(QStringLiteral("readyTitle"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    auto *text = new SafeText(I18n::t(QStringLiteral(
        "Você já é streamer: os presentes que receber entram nos seus ganhos e podem ser sacados por Pix.")));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    m_muted.append(text);
    col->addWidget(text);
    col->addSpacing(6);
    auto *open = new GradientButton({.label = I18n::t(QStringLiteral("Abrir a câmera")),
                                     .onTap = [this] { detach(openStudio(this, true)); }, .icon = kCamera});
    open->setObjectName(QStringLiteral("openCamera"));
    col->addWidget(open);
    col->addSpacing(6);

    auto *steps = new QWidget;
    auto *list = new QVBoxLayout(steps);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    list->addWidget(new GoLiveStep(QStringLiteral("1"), I18n::t(QStringLiteral("Dê um título para a live")),
                                   I18n::t(QStringLiteral("Conte para a audiência o que vai rolar."))));
    list->addWidget(new GoLiveStep(QStringLiteral("2"), I18n::t(QStringLiteral("Ajuste a câmera")),
                                   I18n::t(QStringLiteral("Sem equipamento caro: o celular já basta."))));
    list->addWidget(new GoLiveStep(QStringLiteral("3"), I18n::t(QStringLiteral("Receba presentes")),
                                   I18n::t(QStringLiteral("Acompanhe seus ganhos no Perfil e na Carteira."))));
    col->addWidget(new Panel({.child = steps}));
    return box;
}

// Asked from the session on each call and not cached, so the answer cannot lag behind the
// signed-in user.
bool GoLive::showsReady() const
{
    return Session::isStreamer();
}

// May run any number of times: it only sets styles, visibility and the busy state from current
// values and creates no widgets.
void GoLive::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (SafeText *t : m_muted)
        t->setStyle(ZomlyTheme::body(14.5, 400, pal.muted));
    const bool ready = showsReady();
    // The two calls use opposite values of one reading, so the form and the guide are never both
    // shown or both hidden.
    m_form->setVisible(!ready);
    m_stage->setVisible(ready);
    m_becomeButton->setBusy(m_busy);
}

// Runs one registration at a time. The page may be destroyed while the request is pending, so
// members are touched after the wait only once self has been checked.
QCoro::Task<void> GoLive::become()
{
    if (m_busy)
        co_return;
    // Comes before m_busy is set, so leaving here has no state to undo.
    if (!EmailVerify::check())
        co_return;
    QPointer<GoLive> self(this);
    // Set before the first suspension; a second tap during the request then finds it true and
    // returns at the top.
    m_busy = true;
    _rebuild();
    // The text is read now and passed by value, so typing while the request runs does not change
    // what is sent.
    const std::optional<bool> done = co_await Message::guard(this, registerStreamer(m_cpf->text()));
    // self is tested first, because the pointer must be known to be alive before mounted() gets
    // it.
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared on failure as well as on success, so the member can try again.
    m_busy = false;
    // An empty result counts as not done, so the success message appears only when
    // registerStreamer() reached its end.
    if (done.value_or(false))
        Message::show(this, I18n::t(QStringLiteral("Pronto! Agora você é streamer no Zomly.")));
    _rebuild();
}

GoLiveStep::GoLiveStep(const QString &number, const QString &title, const QString &text, QWidget *parent)
    : UiView(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Pads to two characters: "1" becomes "01", while "12" stays as it is.
    auto *num = new GradientText(number.rightJustified(2, QLatin1Char('0')), ZomlyTheme::display(26));
    num->setObjectName(QStringLiteral("stepNumber"));
    // One width for every number, so the texts beside them line up.
    num->setFixedWidth(GradientText(QStringLiteral("00"), ZomlyTheme::display(26)).sizeHint().width() + 4);
    row->addWidget(num, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 2, 0, 0);
    texts->setSpacing(3);
    m_title = new SafeText(title);
    m_title->setWordWrap(true);
    m_text = new SafeText(text);
    m_text->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    // The stretch factor gives the texts the width left beside the number, which is what their
    // word wrap works within.
    row->addLayout(texts, 1);
    // Needs m_title and m_text, so it comes after both are created.
    _rebuild();
}

void GoLiveStep::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setStyle(ZomlyTheme::body(15, 800, pal.text));
    m_text->setStyle(ZomlyTheme::body(13, 400, pal.muted));
}
