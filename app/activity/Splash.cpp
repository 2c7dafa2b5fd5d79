/*
 * Decides the first screen at start-up and shows it. Splash::start() runs SplashFlow::run(), which
 * checks for a mandatory update, then offers an optional one, then tries to restore the session,
 * in that order. The result leads to UpdateRequired, Home or Login, and Splash::go() fades it in
 * where the splash was. Failures of the version check or the optional update do not stop the
 * start; a failed restore ends in Home or Login depending on what is in memory.
 */
#include "activity/Splash.h"

#include "util/Api.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QPainter>

// Any failure, such as having no network, becomes an empty result, which forced() reads as no
// obligation to update.
QCoro::Task<std::optional<QJsonObject>> SplashFlow::version()
{
    try {
        co_return Json::map(co_await Api::get(QStringLiteral("/version/windows")));
    } catch (...) {
    }
    co_return std::nullopt;
}

// Blocks only on a clear answer: a missing version, a build that is not a positive number or an
// absent minimum all give false. With a minimum of 42, build 41 is forced and build 42 is not.
bool SplashFlow::forced(const std::optional<QJsonObject> &version, const QString &build)
{
    if (!version)
        return false;
    bool ok = false;
    const qint64 current = build.toLongLong(&ok);
    if (!ok || current <= 0)
        return false;
    const auto minimum = Json::integer(version->value(QStringLiteral("minimumBuild")));
    return minimum && current < *minimum;
}

QCoro::Task<SplashNext::Kind> SplashFlow::openApp()
{
    bool restored = false;
    bool failed = false;
    try {
        restored = co_await Session::restore();
    } catch (...) {
        failed = true;
    }
    // A restore that finished without an error decides alone: true opens Home, false opens Login.
    if (!failed)
        co_return restored ? SplashNext::Home : SplashNext::Login;
    // An exception means the outcome is unknown, not that the session was refused. With both a
    // token and a user in memory the app opens as signed in.
    if (Api::securityToken && Session::instance().user)
        co_return SplashNext::Home;
    // The login screen must not run with the token of a session that did not come back; the stored
    // copy stays for the next start (only a rejection removes it).
    Api::securityToken.reset();
    Session::instance().user.reset();
    co_return SplashNext::Login;
}

QCoro::Task<SplashNext> SplashFlow::run(std::function<QCoro::Task<void>()> optionalUpdate)
{
    const std::optional<QJsonObject> v = co_await version();
    // Tested first, so a forced update skips both the optional offer and the session restore. A
    // true result also implies that v holds a value, which the reads below rely on.
    if (forced(v, Api::build)) {
        SplashNext next;
        next.kind = SplashNext::UpdateRequired;
        next.storeUrl = Json::str(*v, QStringLiteral("storeUrl"));
        next.whatsNew = Json::str(*v, QStringLiteral("whatsNew"));
        co_return next;
    }
    // Awaited to its end, so the session is not restored until the optional step is over.
    if (optionalUpdate) {
        try {
            co_await optionalUpdate();
        } catch (...) {
        }
    }
    SplashNext next;
    next.kind = co_await openApp();
    co_return next;
}

namespace UpdateTarget {

QUrl publicSite()
{
    return QUrl(QStringLiteral(ZOMLY_PUBLIC_SITE));
}

// Accepts only a strictly valid http or https URL with a host. Anything else, including a blank
// string or another scheme, gives the public site, so the button has a destination.
QUrl of(const QString &storeUrl)
{
    const QUrl url(storeUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty())
        return url;
    return publicSite();
}

} // namespace UpdateTarget

#include "Navigator.h"
#include "component/Ui.h"
#include "util/I18n.h"

#include "util/Browser.h"
#include <QVBoxLayout>

namespace {
constexpr Icon kSystemUpdate = 0xe62a; // system_update
constexpr Icon kDownload = 0xf090;     // download

class IconMark : public QWidget
{
public:
    IconMark(Icon icon, int size) : m_icon(icon), m_size(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at paint time, so a repaint after a palette change picks up the
        // new one.
        Ui::paintIcon(p, rect(), m_icon, ZomlyPalette::of(this).orange, m_size);
    }

private:
    Icon m_icon;
    int m_size;
};
} // namespace

UpdateRequired::UpdateRequired(std::optional<QString> message, std::optional<QString> storeUrl,
                               std::optional<QString> whatsNew, QWidget *parent)
    : UiView(parent)
    , m_message(std::move(message))
    , m_storeUrl(std::move(storeUrl))
    , m_whatsNew(std::move(whatsNew))
{
    setObjectName(QStringLiteral("UpdateRequired"));
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setSpacing(16);
    col->addStretch(1);
    col->addWidget(new ZomlyLogo(54, true), 0, Qt::AlignHCenter);
    col->addWidget(new IconMark(kSystemUpdate, 56), 0, Qt::AlignHCenter);
    auto *title = new SafeText(I18n::t(QStringLiteral("Tem versão nova do Zomly")), ZomlyTheme::display(22, pal.text));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    // Needs this->, since the constructor parameter of the same name hides the method and has
    // already been moved from.
    auto *text = new SafeText(this->message(), ZomlyTheme::body(15, 400, pal.muted));
    text->setObjectName(QStringLiteral("message"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    col->addWidget(text);
    // An absent and an empty text are treated alike, so no empty panel appears.
    if (m_whatsNew && !m_whatsNew->isEmpty()) {
        auto *notes = new SafeText(*m_whatsNew, ZomlyTheme::body(14, 400, pal.text));
        notes->setWordWrap(true);
        col->addWidget(new Panel({.child = notes}));
    }
    col->addWidget(new GradientButton({.label = I18n::t(QStringLiteral("Atualizar agora")), .onTap = [this] { open(); },
                                       .icon = kDownload}));
    col->addStretch(1);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new GlowBackground(new Contained(column, 440)));
}

QString UpdateRequired::message() const
{
    return m_message && !m_message->isEmpty() ? *m_message : I18n::t(QStringLiteral("Atualize o app para continuar."));
}

// A missing store URL becomes an empty one, which has no scheme and so falls back to the public
// site.
QUrl UpdateRequired::target() const
{
    return UpdateTarget::of(m_storeUrl.value_or(QString()));
}

void UpdateRequired::open()
{
    Browser::open(target());
}

#include "activity/Home.h"
#include "activity/Login.h"
#include "util/EmailVerify.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include "util/DesktopUpdate.h"

namespace {

// The logo with the spinner 28 pixels below it, centred.
class SplashMark : public QWidget
{
public:
    SplashMark()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *spin = new QTimer(this);
        connect(spin, &QTimer::timeout, this, [this] {
            // Advances 0.02 every 16 ms, so a full turn takes 50 ticks, about 0.8 seconds, and
            // wraps back below 1.
            m_phase = std::fmod(m_phase + 0.02, 1.0);
            update();
        });
        spin->start(16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        // The spinner repaints the whole widget on each tick, so the logo is rendered once to an
        // image and redone only when the theme switches between dark and light.
        if (m_logo.isNull() || m_dark != pal.isDark()) {
            ZomlyLogo mark(64, true);
            m_logo = mark.rendered();
            m_logoSize = mark.sizeHint();
            m_dark = pal.isDark();
        }
        const QSizeF ls = m_logoSize;
        // The middle of the 28 pixel gap lies on the widget's centre line: at a height of 600 the
        // logo ends at 286 and the spinner starts at 314.
        const QPointF at((width() - ls.width()) / 2, height() / 2.0 - ls.height() - 14);
        p.drawImage(QRectF(at, ls), m_logo);
        const QRectF spinner(width() / 2.0 - 13, at.y() + ls.height() + 28, 26, 26);
        Ui::paintSpinner(p, spinner, pal.orange, 2.6, m_phase);
    }

private:
    double m_phase = 0;
    QImage m_logo;
    QSize m_logoSize;
    bool m_dark = true;
};

} // namespace

Splash::Splash(QWidget *parent)
    : UiView(parent)
{
    setObjectName(QStringLiteral("Splash"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new GlowBackground(new SplashMark));
}

void Splash::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // A widget can be shown more than once, for instance after being hidden, but the start-up flow
    // must run a single time.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        // Captures nothing and takes the pointer as a parameter, which is copied into the
        // coroutine's frame; a capture would be gone once this temporary lambda is destroyed.
        [](QPointer<Splash> self) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->start();
            } catch (...) {
            }
        }(this);
    });
}

// Does nothing when fromStore() is true. The splash is tested again after the check, because the
// dialog needs a mounted widget to open on.
QCoro::Task<void> Splash::optionalUpdate(QPointer<QWidget> splash)
{
    if (DesktopUpdate::fromStore())
        co_return;
    try {
        const std::optional<QJsonObject> offer = co_await DesktopUpdate::check();
        if (offer && splash && Ui::mounted(splash))
            co_await DesktopUpdate::show(splash, *offer);
    } catch (...) {
    }
}

QCoro::Task<void> Splash::start()
{
    QPointer<Splash> self(this);
    // Has to precede the flow, whose first step is already an API request.
    Api::init();
    // optionalUpdateStep replaces the built-in step when it is set.
    std::function<QCoro::Task<void>(QPointer<QWidget>)> step = optionalUpdateStep;
    if (!step)
        step = &Splash::optionalUpdate;
    // Named, not a temporary of the awaited expression: it holds a QPointer across the suspension.
    std::function<QCoro::Task<void>()> update = [self, step]() -> QCoro::Task<void> { return step(self.data()); };
    QCoro::Task<SplashNext> flow = SplashFlow::run(update);
    const SplashNext next = co_await std::move(flow);
    if (!self)
        co_return;
    if (next.kind == SplashNext::UpdateRequired) {
        go(new UpdateRequired(std::nullopt, next.storeUrl, next.whatsNew));
        co_return;
    }
    // The cast gives both branches a common type, as Home and Login pointers do not convert to
    // each other.
    go(next.kind == SplashNext::Home ? static_cast<QWidget *>(new Home) : new Login);
    // Reached only once Home or Login has been handed to go(), not when an update is required.
    EmailVerify::ready();
}

// Takes ownership of the screen: it is deleted here if there is nowhere to put it, otherwise it
// goes to the navigator.
void Splash::go(QWidget *screen)
{
    Navigator *nav = Navigator::of(this);
    if (!nav || !Ui::mounted(this)) {
        delete screen;
        return;
    }
    // The first real screen fades in.
    auto *fade = new QGraphicsOpacityEffect(screen);
    fade->setOpacity(0);
    screen->setGraphicsEffect(fade);
    auto *anim = new QPropertyAnimation(fade, "opacity", screen);
    anim->setDuration(fadeMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QPointer<QWidget> shown(screen);
    QPointer<QGraphicsOpacityEffect> effect(fade);
    // After the animation has stopped and gone: the screen goes on without an effect, which costs on
    // every repaint.
    QObject::connect(
        anim, &QPropertyAnimation::finished, screen,
        [shown, effect] {
            // Clears only the effect installed here, so one set on the screen in the meantime is
            // kept.
            if (shown && effect && shown->graphicsEffect() == effect)
                shown->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
    // In the splash's own place: a dialog opened from the menu meanwhile stays open over the first screen.
    nav->replaceRoute(this, screen);
    // From the replacement on, only locals are used, because the splash has given up its place.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
