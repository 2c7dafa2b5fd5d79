/*
 * Builds the desktop update screens in code and hands them to DesktopUpdate as a set of functions.
 * Each screen makes a box styled from the palette of its context widget, opens it through Dialog
 * and, except for the progress box, waits until it closes; buttons end that wait through
 * Navigator::close. The update dialog also runs the installation itself: its state lives in a
 * downloading flag, a progress fraction and an error text, and _rebuild copies these to the
 * widgets, so it has to follow each change of them.
 */
#include "component/DesktopDialogs.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/ZomlyTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#ifndef ZOMLY_WEB_ADDRESS
// Used only when the build does not define an address of its own.
#define ZOMLY_WEB_ADDRESS "zomly.com.br"
#endif

namespace {

// Kept as the untranslated source text; it goes through I18n::t only when the error is shown, so
// it follows the language in use at that moment.
const char *const downloadError = "Não foi possível baixar a atualização. Confira a conexão e tente de novo.";

// The look of the dialogs' labels and buttons in the palette of the screen they open over.
QString dialogStyle(const ZomlyPalette &pal)
{
    // HexArgb writes #AARRGGBB, so a translucent palette colour keeps its alpha in the style
    // sheet.
    const auto c = [](const QColor &color) { return color.name(QColor::HexArgb); };
    // The numbers follow the order of the arg calls below: 1 text, 2 muted, 3 dim, 4 primary, 5
    // border. A new colour needs the next number and a further arg at the end. The role selectors
    // match the "role" property that label() and button() set.
    return QStringLiteral(
               "QLabel { color: %1; font-size: 14px; }"
               "QLabel[role=\"title\"] { font-size: 17px; font-weight: 700; }"
               "QLabel[role=\"bigTitle\"] { font-size: 18px; font-weight: 700; }"
               "QLabel[role=\"heading\"] { font-weight: 800; }"
               "QLabel[role=\"logo\"] { color: %4; font-size: 34px; font-weight: 800; }"
               "QLabel[role=\"muted\"] { color: %2; }"
               "QLabel[role=\"dim\"] { color: %3; font-size: 12.5px; }"
               "QLabel[role=\"error\"] { color: %4; }"
               "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
               "QPushButton { color: #FFFFFFFF; background: %4; border: none; border-radius: 10px;"
               " padding: 8px 16px; font-weight: 700; }"
               "QPushButton[role=\"muted\"] { color: %2; background: transparent; }"
               "QPushButton[role=\"text\"] { color: %2; background: transparent; padding: 8px 4px;"
               " font-size: 13px; font-weight: 600; }"
               "QProgressBar { background: %5; border: none; border-radius: 2px; max-height: 4px; }"
               "QProgressBar::chunk { background: %4; border-radius: 2px; }")
        .arg(c(pal.text), c(pal.muted), c(pal.dim), c(ZomlyPalette::primary), c(pal.border));
}

// A dialog's content (the dialog frame draws the box): a fixed width and the labels' look.
class DesktopBox : public UiView
{
public:
    DesktopBox(const QString &name, int width, const ZomlyPalette &pal)
    {
        setObjectName(name);
        setFixedWidth(width);
        setStyleSheet(dialogStyle(pal));
    }
};

QPushButton *button(const QString &text, const char *name, const char *role = nullptr)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    // Set at creation, before the style sheet is applied: changing the property later would not
    // restyle the button by itself.
    if (role)
        b->setProperty("role", role);
    return b;
}

// The description and version are taken by value because a coroutine keeps its own copies across
// the wait, where references could outlive the caller's objects.
QCoro::Task<void> showUpdate(QWidget *context, QJsonObject description, QString runningVersion)
{
    auto *dialog = new DesktopUpdateDialog(description, runningVersion);
    dialog->setStyleSheet(dialogStyle(ZomlyPalette::of(context)));
    auto task = Dialog::open(context, dialog, false);
    co_await std::move(task);
}

// Gives true only when the user asks to check for updates; the caller then decides what to do with
// it.
QCoro::Task<bool> showAbout(QWidget *context, DesktopUpdate::Version version)
{
    auto *box = new DesktopBox(QStringLiteral("AboutDialog"), 320, ZomlyPalette::of(context));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    auto *logo = DesktopUpdateDialog::label(QStringLiteral("Zomly"), "logo");
    logo->setFixedHeight(48);
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    auto *v = DesktopUpdateDialog::label(I18n::t(QStringLiteral("Versão {0} ({1})"), {version.version, version.build}), "muted");
    v->setObjectName(QStringLiteral("version"));
    v->setAlignment(Qt::AlignCenter);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(v);
    auto *web = DesktopUpdateDialog::label(QStringLiteral(ZOMLY_WEB_ADDRESS), "dim");
    web->setAlignment(Qt::AlignCenter);
    layout->addWidget(web);
    auto *buttons = new QHBoxLayout;
    auto *check = button(I18n::t(QStringLiteral("Verificar se há atualizações")), "check", "text");
    auto *close = button(I18n::t(QStringLiteral("Fechar")), "close");
    buttons->addWidget(check);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The value given to close becomes the result of the awaited dialog below.
    QObject::connect(check, &QPushButton::clicked, box, [box] { Navigator::close(box, true); });
    QObject::connect(close, &QPushButton::clicked, box, [box] { Navigator::close(box, false); });
    auto task = Dialog::open(context, box, true);
    const QVariant chosen = co_await std::move(task);
    // A dialog closed in some other way may bring back no bool at all, so the type is tested first
    // and anything but an explicit true counts as "do not check".
    co_return chosen.typeId() == QMetaType::Bool && chosen.toBool();
}

// Open at once; Escape closes it, a tap outside does not. The handle closes only this dialog.
std::function<void()> showProgress(QWidget *context)
{
    auto *box = new DesktopBox(QStringLiteral("CheckProgressDialog"), 340, ZomlyPalette::of(context));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    auto *spinner = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as the check has no measurable progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(60);
    layout->addWidget(spinner);
    layout->addWidget(DesktopUpdateDialog::label(I18n::t(QStringLiteral("Verificando atualizações..."))));
    // The user can close the box before the check ends; the pointer then turns null and the
    // returned handle does nothing.
    QPointer<QWidget> open(box);
    // Detached rather than awaited, so that the caller gets its handle at once and can go on
    // checking while the box is open.
    detach(Dialog::open(context, box, false));
    if (Navigator *nav = Navigator::of(box))
        nav->setPopGuard(nav->routeOf(box), []() -> QCoro::Task<bool> { co_return true; });
    return [open] {
        if (open)
            Navigator::close(open);
    };
}

QCoro::Task<void> showResult(QWidget *context, QString title, QString message)
{
    auto *box = new DesktopBox(QStringLiteral("CheckResultDialog"), 340, ZomlyPalette::of(context));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *t = DesktopUpdateDialog::label(title, "title");
    t->setObjectName(QStringLiteral("title"));
    layout->addWidget(t);
    auto *m = DesktopUpdateDialog::label(message);
    m->setObjectName(QStringLiteral("message"));
    layout->addWidget(m);
    auto *ok = button(I18n::t(QStringLiteral("OK")), "ok");
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, box, [box] { Navigator::close(box); });
    auto task = Dialog::open(context, box, true);
    co_await std::move(task);
}

} // namespace

// Maps each step of the update flow to its dialog, so DesktopUpdate can call them through plain
// function slots.
DesktopUpdate::Screens DesktopDialogs::screens()
{
    DesktopUpdate::Screens s;
    s.update = showUpdate;
    s.about = showAbout;
    s.progress = showProgress;
    s.result = showResult;
    return s;
}

QLabel *DesktopUpdateDialog::label(const QString &text, const char *role)
{
    auto *l = new QLabel(text);
    // Release notes and messages are shown literally: a "<b>" in them stays three characters
    // instead of being guessed as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (role)
        l->setProperty("role", role);
    return l;
}

DesktopUpdateDialog::DesktopUpdateDialog(const QJsonObject &description, const QString &runningVersion, QWidget *parent)
    : UiView(parent), m_description(description)
{
    setObjectName(QStringLiteral("DesktopUpdateDialog"));
    setFixedWidth(380);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(label(I18n::t(QStringLiteral("Atualização disponível")), "bigTitle"));

    auto *offer = new QWidget;
    auto *offerLayout = new QVBoxLayout(offer);
    offerLayout->setContentsMargins(0, 0, 0, 0);
    offerLayout->setSpacing(0);
    // Going through QVariant also accepts a JSON number: 5 becomes "5", while a missing key
    // becomes an empty string.
    const QString version = description.value(QStringLiteral("version")).toVariant().toString();
    offerLayout->addWidget(label(I18n::t(QStringLiteral("Há uma versão nova do Zomly ({0}). Você está na {1}."),
                                         {version, runningVersion})));
    const QString notes = description.value(QStringLiteral("notes")).toVariant().toString();
    // Without notes the heading is left out too, along with its spacing.
    if (!notes.isEmpty()) {
        offerLayout->addSpacing(12);
        offerLayout->addWidget(label(I18n::t(QStringLiteral("Novidades")), "heading"));
        offerLayout->addSpacing(4);
        auto *n = label(notes, "muted");
        n->setObjectName(QStringLiteral("notes"));
        offerLayout->addWidget(n);
    }
    // The error sits inside the scrolled offer, so it is hidden with the offer during a download
    // and comes back with it after a failure.
    m_errorLabel = label(QString(), "error");
    m_errorLabel->setObjectName(QStringLiteral("error"));
    offerLayout->addSpacing(12);
    offerLayout->addWidget(m_errorLabel);
    m_offer = new QScrollArea;
    m_offer->setWidgetResizable(true);
    m_offer->setFrameShape(QFrame::NoFrame);
    m_offer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_offer->setWidget(offer);
    layout->addWidget(m_offer);

    m_downloadBox = new QWidget;
    auto *downloadLayout = new QVBoxLayout(m_downloadBox);
    downloadLayout->setContentsMargins(0, 0, 0, 0);
    downloadLayout->setSpacing(14);
    m_downloadText = label(QString());
    m_downloadText->setObjectName(QStringLiteral("downloadText"));
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    downloadLayout->addWidget(m_downloadText);
    downloadLayout->addWidget(m_bar);
    layout->addWidget(m_downloadBox);

    m_buttons = new QWidget;
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch();
    auto *later = button(I18n::t(QStringLiteral("Mais tarde")), "later", "muted");
    auto *now = button(I18n::t(QStringLiteral("Atualizar agora")), "updateNow");
    now->setDefault(true);
    buttons->addWidget(later);
    buttons->addWidget(now);
    layout->addWidget(m_buttons);
    connect(later, &QPushButton::clicked, this, [this] { Navigator::close(this); });
    connect(now, &QPushButton::clicked, this, &DesktopUpdateDialog::runUpdate);
    // Comes last because it touches the widgets created above.
    _rebuild();
}

// Shows either the offer with its buttons or the download box, never both, depending on
// m_downloading.
void DesktopUpdateDialog::_rebuild()
{
    m_offer->setVisible(!m_downloading);
    m_buttons->setVisible(!m_downloading);
    m_downloadBox->setVisible(m_downloading);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // As tall as its content, scrolling only beyond 360.
    if (QWidget *content = m_offer->widget()) {
        // 380 is the dialog's width and 48 its side margins of 24 each, leaving 332. The width is
        // fixed before measuring because the height of wrapped text depends on it; a change to the
        // dialog's width or margins has to be repeated here.
        content->setFixedWidth(380 - 48);
        content->adjustSize();
        // Content 200 high gets an area of 200; content 500 high gets 360 and scrolls.
        m_offer->setFixedHeight(qMin(360, content->sizeHint().height()));
    }
    m_downloadText->setText(m_progress >= 1
                                ? I18n::t(QStringLiteral("Abrindo o instalador..."))
                                : I18n::t(QStringLiteral("Baixando a atualização... {0}%"),
                                          {QString::number(qRound(m_progress * 100))}));
    // Until a first fraction is known the bar runs as a busy indicator. After that it moves in
    // thousandths, finer than the text: 0.4256 sets the bar to 426 and shows 43%.
    if (m_progress > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(qRound(m_progress * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
    // The visible parts and the offer's height may have changed, so the surrounding layout is told
    // to ask for the size again.
    updateGeometry();
}

void DesktopUpdateDialog::runUpdate()
{
    // Keeps a second installation from starting beside a running one; _update sets the flag before
    // its first wait.
    if (m_downloading)
        return;
    detach(_update());
}

QCoro::Task<void> DesktopUpdateDialog::_update()
{
    // The dialog can be destroyed while the installation is awaited. Members are used directly
    // only before the wait; the progress callback and the error path go through this pointer.
    QPointer<DesktopUpdateDialog> self(this);
    m_downloading = true;
    // A retry starts afresh: the old fraction and error are cleared before the rebuild, or the
    // last failure's progress would show again.
    m_progress = 0;
    m_error.clear();
    _rebuild();
    try {
        auto task = DesktopUpdate::install(m_description, [self](qint64 received, qint64 total) {
            // An unknown total of 0 is skipped, which avoids dividing by zero and leaves the bar
            // busy. With 30 of 120 bytes received the fraction is 0.25, shown as 25%.
            if (self && total > 0) {
                self->m_progress = double(received) / double(total);
                self->_rebuild();
            }
        });
        // On success nothing is reset, so the buttons stay hidden and the text remains at its last
        // progress.
        co_await std::move(task);
    } catch (...) {
        // With the dialog gone there is nowhere to show the error, so the failure ends here
        // quietly.
        if (!self)
            co_return;
        // Brings the offer and its buttons back, so the user can try again or leave it for later.
        self->m_downloading = false;
        self->m_error = I18n::t(QString::fromUtf8(downloadError));
        self->_rebuild();
    }
}
