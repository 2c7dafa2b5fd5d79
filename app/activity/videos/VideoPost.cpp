/*
 * Runs one video page: it loads and plays the clip, counts the view, and carries out likes,
 * comments, sharing, reports, deletion, caption edits and keyboard controls. Becoming active leads
 * to start(), which builds a player; stop() lets it go, and sync() plays or pauses it according to
 * shouldPlay() whenever one of that method's inputs changes. Work that waits on the network or a
 * dialog is a coroutine, and it checks that the page still exists before using it again. The
 * video's JSON record is shared by pointer, so new likes, views or captions are written into it
 * and _rebuild() then shows them. Counters such as m_generation and m_flashCount tell late replies
 * and timers that they have been overtaken.
 */
#include "activity/videos/VideoPost.h"

#include "Navigator.h"
#include "activity/videos/Comments.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/Popups.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/ShareSheet.h"
#include "component/VideoControls/SeekBar.h"
#include "component/VideoControls/SpeedSheet.h"
#include "component/VideoControls/VideoClock.h"
#include "component/VideoControls/VideoState.h"
#include "component/VideoControls/Zoom.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/VideoCache.h"
#include "util/VideoPlayer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

VideoPost::VideoPost(Params p, QWidget *parent) : VideoScreen(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("VideoPost"));
    // An absent record becomes an empty one, so the rest of the code can dereference m_p.video
    // without a null check.
    if (!m_p.video)
        m_p.video = std::make_shared<QJsonObject>();
    m_zoom = new ZoomState(this);
    _build();

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        m_resumed = s == Qt::ApplicationActive;
        sync();
    });
    // shouldPlay() compares the number of covers with a remembered level, so a change in that
    // number needs a fresh sync().
    connect(&LiveFocus::instance(), &LiveFocus::coversChanged, this, [this] { sync(); });
    // The mute flag lives outside the page, so a change made elsewhere reaches this player too.
    // With no player yet only the controls are redrawn; start() reads the flag itself later.
    connect(&videoMuted(), &Flag::changed, this, [this] {
        if (m_controller)
            _fire(m_controller->setVolume(videoMuted().value() ? 0 : 1));
        _rebuild();
    });
    connect(&videoSpeed(), &RealValue::changed, this, [this](double s) {
        if (m_controller)
            _fire(m_controller->setPlaybackSpeed(s));
        _rebuild();
    });
    connect(&videoTheater(), &Flag::changed, this, [this] { _rebuild(); });
    connect(&videoClean(), &Flag::changed, this, [this] { _rebuild(); });
    connect(m_zoom, &ZoomState::changed, this, [this] { _rebuild(); });

    if (m_p.active)
        _fire(start());
    if (m_p.openComments) {
        QPointer<VideoPost> self(this);
        // The page may be gone when the clock calls back, hence the guarded pointer.
        // m_commentsOpened keeps the automatic opening to a single time.
        VideoClock::current().after(this, 0, [self] {
            if (self && !self->m_commentsOpened) {
                self->m_commentsOpened = true;
                self->_fire(self->comments(self->m_p.focusId));
            }
        });
    }
    _rebuild();
}

VideoPost::~VideoPost()
{
    // Cleared first, so that a shouldPlay() reached during the teardown below already answers
    // false.
    m_p.active = false;
    leaveCurrent();
    Ui::markClosed(this); // no rebuild while the page goes
    stop();
}

// Makes the page current or idle. Going active forgets a manual pause and starts afresh; going
// idle releases the player and drops zoom, popup and hold. A repeated value is ignored, so the
// player isn't disturbed.
void VideoPost::setActive(bool active)
{
    if (active == m_p.active)
        return;
    m_p.active = active;
    if (active) {
        m_paused = false;
        _fire(start());
    } else {
        stop();
        m_zoom->reset();
        m_pop.clear();
        // A press still down when the page goes idle would otherwise leave m_held set and block
        // playback on the next visit.
        m_held = false;
        leaveCurrent();
    }
    _rebuild();
}

// Having a controller is not enough: start() stores it before initialize() has finished, so play,
// pause and seek are gated on this.
bool VideoPost::ready() const { return m_controller && m_controller->value().initialized; }

// Exceptions of fire-and-forget work stop here: nobody awaits it.
QCoro::Task<void> VideoPost::_run(QCoro::Task<void> t)
{
    try {
        co_await std::move(t);
    } catch (...) {
    }
}

// A QCoro task starts at once and keeps running after its Task object is dropped, so discarding
// the result here does not cancel the work.
void VideoPost::_fire(QCoro::Task<void> t) { _run(std::move(t)); }

// Builds the player from the cached file when there is one, otherwise from the network address.
// Each run takes its own generation number and compares it after every wait. If this run holds 5
// and stop() has since moved the counter to 6, the run ends without touching the page's newer
// state.
QCoro::Task<void> VideoPost::start()
{
    // A player already exists, perhaps still loading, so a second one is not made; only its play
    // state is brought up to date.
    if (m_controller) {
        sync();
        co_return;
    }
    const QString url = Json::str(*m_p.video, u"url");
    if (url.isEmpty())
        co_return;
    const int gen = ++m_generation;
    QPointer<VideoPost> self(this);
    QPointer<VideoPlayer> made;
    try {
        auto lookup = VideoCache::cached(url);
        const std::optional<QString> file = co_await std::move(lookup);
        if (!self || m_generation != gen)
            co_return;
        made = file ? VideoPlayer::file(*file) : VideoPlayer::network(url);
        // Stored before initialization so that stop() can release a player that is still loading.
        m_controller = made;
        connect(made, &VideoPlayer::changed, this, &VideoPost::_playerChanged);
        connect(made, &VideoPlayer::frameChanged, m_videoView, qOverload<>(&QWidget::update));
        auto init = made->initialize();
        co_await std::move(init);
        if (!self || m_generation != gen) {
            if (made)
                made->release();
            co_return;
        }
        auto loop = made->setLooping(true);
        co_await std::move(loop);
        if (!self || m_generation != gen)
            co_return;
        auto volume = made->setVolume(videoMuted().value() ? 0 : 1);
        co_await std::move(volume);
        if (!self || m_generation != gen)
            co_return;
        // Normal speed needs no call. The inner try keeps a refused speed from reaching the outer
        // catch, which would mark the whole video as failed.
        if (videoSpeed().value() != 1.0) {
            try {
                auto speed = made->setPlaybackSpeed(videoSpeed().value());
                co_await std::move(speed);
            } catch (...) {
            }
            if (!self || m_generation != gen)
                co_return;
        }
        m_failed = false;
        _rebuild();
        sync();
        // Started only after the player is set up, so loading time does not count towards
        // viewAfterMs.
        _startViewTimer();
    } catch (...) {
        // An error from an overtaken run is dropped; otherwise it would put the failure state on a
        // page that has moved on.
        if (self && m_generation == gen) {
            m_failed = true;
            _rebuild();
        }
    }
}

// Also has an effect with no player: raising the generation is what makes a start() still waiting
// for the cache lookup give up.
void VideoPost::stop()
{
    ++m_generation;
    _cancelViewTimer();
    if (VideoPlayer *c = m_controller) {
        // The member is cleared and the signals are cut before the release, so nothing the player
        // emits while going away reaches this page.
        m_controller = nullptr;
        c->disconnect(this);
        c->release();
    }
    if (m_seek) {
        // The seek bar goes with the player, and its key is reset so that it no longer describes a
        // bar that has been deleted.
        delete m_seek;
        m_seek = nullptr;
        m_seekKey = {nullptr, -1};
    }
    // The destructor marks the page closed before calling here, which skips this rebuild.
    if (Ui::mounted(this))
        _rebuild();
}

// Decides whether the video should be running now. Every condition must hold: page active, no
// pause or hold, application in front, page visible and no additional cover above it.
bool VideoPost::shouldPlay()
{
    if (!m_p.active)
        return false;
    if (m_paused || m_held || !m_resumed)
        return false;
    // A page hidden inside a visible window must not play. While the window itself is not visible,
    // this test does not block playback.
    if (window()->isVisible() && !isVisible())
        return false;
    // The first check to get this far records how many covers are up, and that becomes the page's
    // own level. If one was up, the level is 1: playback goes on at 0 or 1 covers and stops at 2.
    if (!m_level)
        m_level = LiveFocus::covers();
    return LiveFocus::covers() <= *m_level;
}

// Compares the wanted state with the player's actual one and sends a command only when they
// differ, so it can be called after any change without repeating play or pause.
void VideoPost::sync()
{
    if (!ready())
        return;
    const bool play = shouldPlay();
    if (play && !m_controller->value().playing)
        _fire(m_controller->play());
    else if (!play && m_controller->value().playing)
        _fire(m_controller->pause());
}

// Visibility is one of the inputs of shouldPlay(), so both this handler and hideEvent() sync again
// once the base class has run.
void VideoPost::showEvent(QShowEvent *e)
{
    VideoScreen::showEvent(e);
    sync();
}

void VideoPost::hideEvent(QHideEvent *e)
{
    VideoScreen::hideEvent(e);
    sync();
}

void VideoPost::_startViewTimer()
{
    // Only the newest timer may count a view: a callback that holds token 3 does nothing once the
    // counter stands at 4.
    const int token = ++m_viewToken;
    QPointer<VideoPost> self(this);
    VideoClock::current().after(this, viewAfterMs, [self, token] {
        if (self && self->m_viewToken == token)
            self->_fire(self->markViewed());
    });
}

QCoro::Task<void> VideoPost::markViewed()
{
    if (m_viewed || !Ui::mounted(this) || !m_p.active)
        co_return;
    // Set before the request goes out, so a second call during the wait returns early. A failed
    // request leaves it set and is not retried by this page.
    m_viewed = true;
    QPointer<VideoPost> self(this);
    try {
        const QString path = QStringLiteral("/video/") + Api::seg(m_p.video->value(u"id")) + QStringLiteral("/view");
        auto call = Api::post(path);
        const QJsonValue reply = co_await std::move(call);
        if (!self || !Ui::mounted(self))
            co_return;
        const QJsonObject r = reply.toObject();
        if (Json::has(r, u"views")) {
            m_p.video->insert(QStringLiteral("views"), r.value(u"views"));
            _rebuild();
        }
    } catch (...) {
    }
}

// Toggles the like on screen first and tells the server afterwards. With only set, it can add a
// like but not take one away, which is what doubleTap() relies on.
QCoro::Task<void> VideoPost::like(bool only)
{
    const bool wasLiked = Json::isTrue(*m_p.video, u"liked");
    if (only && wasLiked)
        co_return;
    // Holding a copy of the shared pointer keeps the record alive through the wait, even if the
    // page is destroyed meanwhile.
    const VideoRecord video = m_p.video;
    auto bump = [video](bool liked, qint64 delta) {
        video->insert(QStringLiteral("liked"), liked);
        video->insert(QStringLiteral("likes"), Json::integer(*video, u"likes") + delta);
    };
    // With 10 likes, a new like shows 11 at once, and removing an existing one shows 9.
    bump(!wasLiked, wasLiked ? -1 : 1);
    _rebuild();
    QPointer<VideoPost> self(this);
    try {
        const QString path = QStringLiteral("/video/") + Api::seg(video->value(u"id")) + QStringLiteral("/like");
        QJsonValue reply;
        if (wasLiked) {
            auto call = Api::del(path);
            reply = co_await std::move(call);
        } else {
            auto call = Api::post(path);
            reply = co_await std::move(call);
        }
        if (!self || !Ui::mounted(self))
            co_return;
        const QJsonObject r = reply.toObject();
        // The server's total replaces the local estimate when the reply carries one.
        if (Json::has(r, u"likes"))
            video->insert(QStringLiteral("likes"), r.value(u"likes"));
        _rebuild();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || !Ui::mounted(self))
            co_return;
        // Undoes the early change by the opposite step rather than restoring a saved number: a
        // like that took 10 to 11 is brought back to 10 by adding -1.
        bump(wasLiked, wasLiked ? 1 : -1);
        _rebuild();
        Message::error(self, error);
    }
}

void VideoPost::doubleTap()
{
    // Passing true means a double tap on an already liked video keeps the like; the heart appears
    // either way.
    _fire(like(true));
    m_heart = true;
    // Numbers the hearts so that a second double tap keeps the heart up for its own full time: the
    // first timer holds 1, finds 2 and leaves it alone.
    const int n = ++m_heartCount;
    _rebuild();
    QPointer<VideoPost> self(this);
    VideoClock::current().after(this, heartMs, [self, n] {
        if (self && self->m_heartCount == n && Ui::mounted(self)) {
            self->m_heart = false;
            self->_rebuild();
        }
    });
}

// With a popup open, the tap is spent on closing it and playback is left as it was.
void VideoPost::tap()
{
    if (!m_pop.isEmpty()) {
        m_pop.clear();
        _rebuild();
        return;
    }
    // Stops a tap that comes right after a zoom movement from also toggling the pause.
    if (!m_zoom->justMoved())
        togglePause();
}

void VideoPost::togglePause()
{
    m_paused = !m_paused;
    _rebuild();
    sync();
}

void VideoPost::hold(bool value)
{
    if (!Ui::mounted(this))
        return;
    // Kept apart from m_paused, so letting go returns to whatever the viewer had chosen before: a
    // paused video stays paused.
    m_held = value;
    _rebuild();
    sync();
}

QCoro::Task<void> VideoPost::comments(std::optional<QString> focusId)
{
    // With the side panel on in a wide layout the comments are already beside the video, so only
    // the input field is focused. A request for a particular comment opens the sheet even then.
    if (!focusId && videoSidePanel().value() && isWideLayout(this)) {
        commentFocus().requestFocus();
        co_return;
    }
    QPointer<VideoPost> self(this);
    const VideoRecord video = m_p.video;
    // The callback owns a reference to the record, so the new count is stored even after the page
    // has gone; only the redraw needs the page.
    std::function<void(int)> onCount = [self, video](int count) {
        video->insert(QStringLiteral("comments"), count);
        if (self && Ui::mounted(self))
            self->_rebuild();
    };
    auto sheet = showVideoComments(this, *video, onCount, focusId);
    co_await std::move(sheet);
}

QJsonObject VideoPost::author() const { return Json::map(*m_p.video, u"author"); }

// A nickname made only of spaces counts as missing and gives way to the username. A usable one is
// returned as it is, without trimming.
QString VideoPost::shownName(const QJsonObject &author)
{
    const QString nick = Json::str(author, u"nickname");
    return nick.trimmed().isEmpty() ? Json::str(author, u"username") : nick;
}

void VideoPost::share()
{
    const QString link = Json::str(*m_p.video, u"shareUrl");
    const QJsonObject a = author();
    QString name = Json::str(a, u"nickname");
    if (name.isEmpty())
        name = Json::str(a, u"username");
    _fire(showShareSheet(this, I18n::t(QStringLiteral("Link do vídeo copiado!")),
                         I18n::t(QStringLiteral("Olha esse vídeo de {0} no Zomly"), {Format::safeText(name)}), link));
}

// The keys double as the sheet's results. An owner gets edit, delete, share, speed; staff on
// someone else's video get delete, report, share, speed; other viewers get report, share, speed.
QStringList VideoPost::optionChoices(bool mine, bool staff)
{
    QStringList out;
    if (mine)
        out << QStringLiteral("edit");
    if (mine || staff)
        out << QStringLiteral("delete");
    if (!mine)
        out << QStringLiteral("report");
    out << QStringLiteral("share") << QStringLiteral("speed");
    return out;
}

namespace {

// One row of the options sheet.
class OptionRow : public UiView
{
public:
    OptionRow(Icon icon, const QString &text, const QString &trailing, QColor color, std::function<void()> onTap)
        : m_icon(icon), m_text(text), m_trailing(trailing), m_color(color), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("videoOption"));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintIcon(p, QRectF(16, 0, 24, height()), m_icon, m_color, 22);
        Ui::paintText(p, QRectF(56, 0, width() - 130, height()), m_text, ZomlyTheme::font(15, 700), m_color);
        if (!m_trailing.isEmpty())
            Ui::paintText(p, QRectF(width() - 90, 0, 74, height()), m_trailing, ZomlyTheme::font(14, 800),
                          ZomlyPalette::dark().muted, Qt::AlignRight | Qt::AlignVCenter);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release must land inside the row, so dragging off it before letting go cancels the
        // tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    Icon m_icon;
    QString m_text, m_trailing;
    QColor m_color;
    std::function<void()> m_onTap;
};

// Turns option keys into rows; tapping one closes the sheet with its key as the result, which
// options() then acts on. A key that matches none of the named cases gets the speed row, so a new
// option needs a branch both here and in options().
class OptionsSheet : public UiView
{
public:
    OptionsSheet(const QStringList &choices, bool mine)
    {
        setObjectName(QStringLiteral("videoOptions"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(8, 4, 8, 16);
        col->setSpacing(0);
        const QColor text = ZomlyPalette::dark().text;
        for (const QString &c : choices) {
            auto close = [this, c] { Navigator::close(this, c); };
            if (c == QLatin1String("edit"))
                col->addWidget(new OptionRow(VideoIcons::edit, I18n::t(QStringLiteral("Editar legenda")), {}, text, close));
            else if (c == QLatin1String("delete"))
                col->addWidget(new OptionRow(VideoIcons::deleteOutline,
                                             mine ? I18n::t(QStringLiteral("Apagar vídeo"))
                                                  : I18n::t(QStringLiteral("Apagar vídeo (moderação)")),
                                             {}, VideoColors::danger(), close));
            else if (c == QLatin1String("report"))
                col->addWidget(new OptionRow(VideoIcons::flagOutline, I18n::t(QStringLiteral("Bloquear ou denunciar")),
                                             {}, text, close));
            else if (c == QLatin1String("share"))
                col->addWidget(new OptionRow(VideoIcons::share, I18n::t(QStringLiteral("Compartilhar")), {}, text, close));
            else
                col->addWidget(new OptionRow(VideoIcons::speed, I18n::t(QStringLiteral("Velocidade")),
                                             speedText(videoSpeed().value()), text, close));
        }
    }
    QSize sizeHint() const override { return {420, QWidget::sizeHint().height()}; }
};

QCoro::Task<QVariant> openOptions(QWidget *context, QStringList choices, bool mine)
{
    auto *sheet = new OptionsSheet(choices, mine);
    auto open = Sheet::open(context, sheet, true, Sheet::kHeightFraction, ZomlyPalette::dark().bg2);
    // The call above has already run up to its first wait, so the sheet may have a parent frame by
    // now, or may be gone. Both are checked before the frame is marked dark.
    QPointer<OptionsSheet> guard(sheet);
    if (QWidget *frame = guard ? guard->parentWidget() : nullptr)
        frame->setProperty("zomly.brightness", QStringLiteral("dark"));
    const QVariant v = co_await std::move(open);
    co_return v;
}

// The caption dialog: one field of at most 300 characters, "Cancelar" and "Salvar".
class CaptionBox : public UiView
{
public:
    static constexpr int maxLength = 300;
    explicit CaptionBox(const QString &caption)
    {
        setObjectName(QStringLiteral("captionDialog"));
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 16);
        col->setSpacing(14);
        col->addWidget(new SafeText(I18n::t(QStringLiteral("Editar legenda")), ZomlyTheme::display(18, pal.text)));
        m_field = new QPlainTextEdit;
        m_field->setObjectName(QStringLiteral("captionField"));
        m_field->setPlainText(caption);
        const int line = m_field->fontMetrics().lineSpacing();
        m_field->setMinimumHeight(line + 16);
        // The field grows from one to four lines: with a line spacing of 20 it is between 36 and
        // 96 pixels high.
        m_field->setMaximumHeight(line * 4 + 16);
        connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
            const QString t = m_field->toPlainText();
            // Pasting 310 characters keeps the first 300. setPlainText() fires this handler again,
            // but that pass sees exactly 300 and stops. It also sends the cursor to the start,
            // hence the move to the end.
            if (t.size() > maxLength) {
                m_field->setPlainText(t.left(maxLength));
                m_field->moveCursor(QTextCursor::End);
            }
        });
        col->addWidget(m_field);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = DialogFrame::textButton(I18n::t(QStringLiteral("Cancelar")), pal.muted);
        auto *save = DialogFrame::textButton(I18n::t(QStringLiteral("Salvar")), pal.yellow);
        cancel->setObjectName(QStringLiteral("cancel"));
        save->setObjectName(QStringLiteral("save"));
        connect(cancel, &QPushButton::clicked, this, [this] { Navigator::close(this); });
        connect(save, &QPushButton::clicked, this, [this] { Navigator::close(this, m_field->toPlainText()); });
        row->addWidget(cancel);
        row->addWidget(save);
        col->addLayout(row);
    }
    QSize sizeHint() const override { return {420, QWidget::sizeHint().height()}; }
    QPlainTextEdit *field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *) override { DialogFrame::paintBox(this); }
    void showEvent(QShowEvent *) override { m_field->setFocus(); }

private:
    QPlainTextEdit *m_field;
};

// Tells cancelling apart from saving an empty caption: "Cancelar" closes without a value and gives
// nullopt, while "Salvar" returns a string, even an empty one.
QCoro::Task<std::optional<QString>> openCaption(QWidget *context, QString caption)
{
    auto open = Dialog::open(context, new CaptionBox(caption));
    const QVariant v = co_await std::move(open);
    if (v.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return v.toString();
}

} // namespace

QCoro::Task<void> VideoPost::options()
{
    const bool mine = Json::isTrue(*m_p.video, u"isMine");
    const bool staff = Session::isAdmin();
    const QStringList choices = optionChoices(mine, staff);
    QPointer<VideoPost> self(this);
    QVariant choice;
    try {
        // When set, pickOption takes the place of the sheet; it receives the same choices and must
        // answer with one of the same keys.
        if (pickOption) {
            auto pick = pickOption(this, choices);
            choice = co_await std::move(pick);
        } else {
            auto pick = openOptions(this, choices, mine);
            choice = co_await std::move(pick);
        }
    } catch (...) {
        co_return;
    }
    // An invalid value means the sheet was closed without a choice.
    if (!self || !Ui::mounted(self) || !choice.isValid())
        co_return;
    const QString c = choice.toString();
    if (c == QLatin1String("share")) {
        share();
    } else if (c == QLatin1String("speed")) {
        auto sheet = showSpeedSheet(this);
        co_await std::move(sheet);
    } else if (c == QLatin1String("edit")) {
        auto edit = editCaption();
        co_await std::move(edit);
    } else if (c == QLatin1String("report")) {
        auto report = _report();
        co_await std::move(report);
    } else if (c == QLatin1String("delete")) {
        auto del = _delete();
        co_await std::move(del);
    }
}

QCoro::Task<void> VideoPost::_report()
{
    const QJsonObject a = author();
    const QString caption = Json::str(*m_p.video, u"caption");
    const QString message = caption.isEmpty() ? I18n::t(QStringLiteral("Vídeo sem legenda"))
                                              : I18n::t(QStringLiteral("Vídeo: {0}"), {caption});
    const QJsonValue idValue = a.value(u"id");
    // Ids may arrive as JSON numbers or strings. Going through qint64 keeps all the digits, since
    // QString::number() on the double 12345678 would give "1.23457e+07".
    const QString userId = idValue.isDouble() ? QString::number(qint64(idValue.toDouble())) : idValue.toString();
    const QJsonValue vid = m_p.video->value(u"id");
    const QString videoId = vid.isDouble() ? QString::number(qint64(vid.toDouble())) : vid.toString();
    QPointer<VideoPost> self(this);
    const std::optional<QString> noLive;
    auto ask = Report::showSafety(this, Format::safeText(Json::str(a, u"nickname")), userId, noLive, message, videoId);
    const bool blocked = co_await std::move(ask);
    // A true result is treated like a deletion and takes the video away; otherwise the page stays
    // as it is.
    if (blocked && self && Ui::mounted(self))
        _removed();
}

QCoro::Task<void> VideoPost::_delete()
{
    QPointer<VideoPost> self(this);
    auto ask = Message::confirm(this, I18n::t(QStringLiteral("Apagar vídeo")),
                                I18n::t(QStringLiteral("O vídeo sai do Zomly para todo mundo. Não dá para desfazer.")),
                                I18n::t(QStringLiteral("Apagar")), true);
    const bool yes = co_await std::move(ask);
    if (!yes || !self || !Ui::mounted(self))
        co_return;
    const QJsonValue id = m_p.video->value(u"id");
    // The id is passed as a parameter, not captured: a coroutine copies its parameters into its
    // own frame, whereas captures stay in the lambda object and are lost with it.
    auto call = [](QJsonValue id) -> QCoro::Task<void> {
        auto del = Api::del(QStringLiteral("/video/") + Api::seg(id));
        co_await std::move(del);
    };
    auto guarded = Message::guard(this, call(id));
    const bool ok = co_await std::move(guarded);
    // The video is announced as deleted only after the server has accepted the request.
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    Message::show(self, I18n::t(QStringLiteral("Vídeo apagado.")));
    _removed();
}

// Shared end of deleting and blocking. The counter is raised first so that its listeners learn the
// videos have changed, and then the page's owner, if it set onRemoved, decides what happens to the
// page.
void VideoPost::_removed()
{
    videosChanged().set(videosChanged().value() + 1);
    if (m_p.onRemoved)
        m_p.onRemoved();
}

// Asks for a caption, through askCaption when that is set and the dialog otherwise, and sends it
// to the server. The record changes only after a successful reply.
QCoro::Task<void> VideoPost::editCaption()
{
    const QString caption = Json::str(*m_p.video, u"caption");
    QPointer<VideoPost> self(this);
    std::optional<QString> value;
    if (askCaption) {
        auto ask = askCaption(this, caption);
        value = co_await std::move(ask);
    } else {
        auto ask = openCaption(this, caption);
        value = co_await std::move(ask);
    }
    // No value means the edit was cancelled. An empty string is a value and goes on to be saved.
    if (!value || !self || !Ui::mounted(self))
        co_return;
    const VideoRecord video = m_p.video;
    auto call = [](QJsonValue id, QString caption) -> QCoro::Task<QJsonValue> {
        const QJsonObject body = Json::kv("caption", caption);
        auto put = Api::put(QStringLiteral("/video/") + Api::seg(id), body);
        const QJsonValue reply = co_await std::move(put);
        co_return reply;
    };
    auto guarded = Message::guard(this, call(video->value(u"id"), *value));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!reply || !self || !Ui::mounted(self))
        co_return;
    const QJsonObject r = reply->toObject();
    // The caption stored is the one in the reply, not the typed text, so any change the server
    // makes to it shows up.
    if (Json::has(r, u"caption"))
        video->insert(QStringLiteral("caption"), r.value(u"caption"));
    _rebuild();
}

// ---- Controls of the page

void VideoPost::togglePop(const QString &name)
{
    // One popup is open at a time: naming the open one closes it, and naming another replaces it.
    m_pop = m_pop == name ? QString() : name;
    _rebuild();
}

void VideoPost::showFlash(const QString &text, double x)
{
    // A newer flash outlives the timer of the one before: if two follow quickly, the first
    // callback holds 1, finds 2 and leaves the second text in place.
    const int n = ++m_flashCount;
    m_flash = text;
    m_flashX = x;
    m_flashView->flash(text);
    _rebuild();
    QPointer<VideoPost> self(this);
    VideoClock::current().after(this, flashMs, [self, n] {
        if (self && Ui::mounted(self) && self->m_flashCount == n) {
            self->m_flash.clear();
            self->_rebuild();
        }
    });
}

void VideoPost::skip(int seconds)
{
    if (!ready())
        return;
    const VideoValue v = m_controller->value();
    qint64 target = v.position + qint64(seconds) * 1000;
    // Stays 50 ms short of the end. At 8000 ms of a 10000 ms video, skipping 5 s aims for 13000
    // and lands on 9950. The lower limit comes last, so a duration under 50 ms gives 0 rather than
    // a negative position.
    target = std::min(target, v.duration - 50);
    target = std::max<qint64>(target, 0);
    _fire(m_controller->seekTo(target));
    // Uses the real minus sign, U+2212, and takes the digits from the absolute value, so no second
    // hyphen appears in front of them.
    const QString sign = seconds > 0 ? QStringLiteral("+") : QString(QChar(0x2212));
    showFlash(sign + QString::number(std::abs(seconds)) + QStringLiteral(" s"), seconds > 0 ? 0.5 : -0.5);
}

void VideoPost::stepSpeed(int step)
{
    int index = -1;
    for (int i = 0; i < int(videoSpeeds.size()); ++i)
        if (videoSpeeds[size_t(i)] == videoSpeed().value())
            index = i;
    // Clamping makes the ends of the list stick instead of wrapping round. A speed that is not in
    // the list leaves index at -1, and a step either way then lands on the first entry.
    const int next = std::clamp(index + step, 0, int(videoSpeeds.size()) - 1);
    // The player is not called here: setting the shared value triggers the listener from the
    // constructor, which passes the speed on and redraws.
    videoSpeed().set(videoSpeeds[size_t(next)]);
    showFlash(speedText(videoSpeeds[size_t(next)]));
}

void VideoPost::toggleTheater()
{
    m_pop.clear();
    _rebuild();
    videoTheater().set(!videoTheater().value());
}

double VideoPost::zoomScale() const { return m_zoom->scale(); }

// Returns true when the key was used, so the caller can handle the rest. Space, arrows and Escape
// go by key code; the others go by the typed character and so follow the keyboard layout.
bool VideoPost::onKey(QKeyEvent *e)
{
    const QString t = e->text();
    auto is = [&t](std::initializer_list<const char *> chars) {
        for (const char *c : chars)
            if (t == QLatin1String(c))
                return true;
        return false;
    };
    if (e->key() == Qt::Key_Space)
        togglePause();
    else if (e->key() == Qt::Key_Right)
        skip(5);
    else if (e->key() == Qt::Key_Left)
        skip(-5);
    else if (is({">", "."}))
        stepSpeed(1);
    else if (is({"<", ","}))
        stepSpeed(-1);
    else if (is({"z", "Z"}))
        m_zoom->zoomTo(m_zoom->scale() > 1.001 ? 1 : 2);
    else if (is({"+", "="}))
        m_zoom->zoomTo(m_zoom->scale() + 0.5);
    else if (is({"-", "_"}))
        m_zoom->zoomTo(m_zoom->scale() - 0.5);
    else if (is({"0"}))
        m_zoom->reset();
    else if (is({"f", "F"}))
        toggleTheater();
    else if (is({"m", "M"}))
        videoMuted().set(!videoMuted().value());
    else if (is({"l", "L"}))
        _fire(like());
    else if (is({"c", "C"}))
        _fire(comments());
    else if (e->key() == Qt::Key_Escape) {
        // Escape undoes one layer per press: popup, then zoom, then theater mode. With none of
        // them left it returns false, leaving the key to the caller. A scale up to 1.001 counts as
        // not zoomed.
        if (!m_pop.isEmpty()) {
            m_pop.clear();
            _rebuild();
        } else if (m_zoom->scale() > 1.001)
            m_zoom->reset();
        else if (videoTheater().value())
            videoTheater().set(false);
        else
            return false;
    } else
        return false;
    return true;
}
