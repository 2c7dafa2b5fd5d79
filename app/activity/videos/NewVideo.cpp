/*
 * Takes a short video from choice to upload: it reads the posting limits, asks for a file, then
 * opens a page that plays the file, takes a caption and sends it. The page's state is a status
 * text, a progress number and a cancel handle, and _rebuild turns these into what is shown, so
 * code that changes them calls _rebuild afterwards. Publishing runs in two requests, the first
 * creating the video's record and the second streaming the file to it. Any coroutine here may
 * resume after its page is gone, so it holds a QPointer and tests it before touching members
 * again. A failed or cancelled publish ends in _failed, which puts the page back into its editable
 * state.
 */
#include "activity/videos/NewVideo.h"

#include "Navigator.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/VideoPlayer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon backIcon = 0xe5c4;
constexpr Icon sendIcon = 0xe163;
constexpr Icon closeIcon = 0xe5cd;
constexpr Icon movieIcon = 0xe02c;

// The length limit arrives as the unnamed int and goes unused, since the file dialog has no way to
// apply it; lengthLine warns about it later.
QCoro::Task<std::optional<QString>> dialogPick(QWidget *context, int)
{
    // getOpenFileName blocks in its own event loop and gives an empty string when the dialog is
    // dismissed, which becomes nullopt below. The context may be destroyed during that loop, so
    // postVideo tests it again afterwards.
    const QString file = QFileDialog::getOpenFileName(
        context, I18n::t(QStringLiteral("Novo vídeo")), QString(),
        QStringLiteral("Videos (*.mp4 *.mov *.m4v *.webm *.mkv)"));
    co_return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

QString pickFailedText()
{
    return I18n::t(QStringLiteral("Não conseguimos abrir os vídeos. Libere o acesso nas configurações do aparelho."));
}

QCoro::Task<QJsonValue> limitsRequest()
{
    auto t = Api::get(QStringLiteral("/video/limits"));
    QJsonValue v = co_await std::move(t);
    co_return v;
}

} // namespace

std::function<QCoro::Task<std::optional<QString>>(QWidget *, int)> VideoPicker::pick = dialogPick;

QCoro::Task<void> postVideo(QWidget *context)
{
    QPointer<QWidget> ctx(context);
    auto asking = Message::guard(context, limitsRequest());
    const std::optional<QJsonValue> reply = co_await std::move(asking);
    // An empty reply means the guarded request failed. The context is checked as well, because it
    // can be closed while the limits load.
    if (!reply || !ctx || !Ui::mounted(ctx))
        co_return;
    const QJsonObject limits = reply->toObject();
    // A reply without maxSeconds gives 60 here, the same default that NewVideo::maxSeconds uses.
    const int maxSeconds = int(Json::integer(limits, u"maxSeconds", 60));
    std::optional<QString> file;
    bool failed = false;
    try {
        auto picking = VideoPicker::pick(ctx, maxSeconds);
        file = co_await std::move(picking);
    } catch (...) {
        failed = true;
    }
    // A picker that throws gets a message, while a dismissed one ends quietly at the next check.
    if (failed) {
        if (ctx && Ui::mounted(ctx))
            Message::show(ctx, pickFailedText(), true);
        co_return;
    }
    if (!file || !ctx || !Ui::mounted(ctx))
        co_return;
    Navigator *nav = Navigator::ofOrRoot(ctx);
    if (!nav)
        co_return;
    auto *page = new DarkWorld(new NewVideo(*file, limits));
    page->setObjectName(QStringLiteral("newVideoPage"));
    auto shown = nav->pushForResult(page);
    // The coroutine stays suspended while the page is open, so the task of postVideo completes
    // when the page has closed.
    co_await std::move(shown);
}

// ---- Preview

class NewVideoPreview : public QWidget
{
public:
    explicit NewVideoPreview(NewVideo *page) : m_page(page)
    {
        setObjectName(QStringLiteral("newVideoPreview"));
        m_spinner = new ToolSpinner(28, this);
    }
    // Sets the player whose frames are painted. Each new frame schedules a repaint, and the
    // QPointer member turns null by itself if the player is destroyed.
    void setPlayer(VideoPlayer *p)
    {
        m_player = p;
        if (p)
            connect(p, &VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
        updateGeometry();
        update();
    }
    // Width over height of the video. Until the player knows a size it is 9:16, so the box starts
    // upright and takes the true shape on a later sync.
    double aspect() const
    {
        if (m_player && !m_player->value().size.isEmpty())
            return double(m_player->value().size.width()) / m_player->value().size.height();
        return 9.0 / 16.0;
    }
    // Fits the box to the height the page allows and derives the width from the aspect. With maxH
    // 360 and a 9:16 video the width is int(202.5) = 202. Neither side goes below 80.
    void sync(bool sending, int maxH)
    {
        m_sending = sending;
        m_maxH = maxH;
        const bool ready = m_player && m_player->value().initialized;
        // While sending, the spinner stays hidden even without a ready player, and paintEvent
        // draws the film icon if there is no frame either.
        m_spinner->setVisible(!ready && !sending);
        const int h = maxH;
        const int w = int(h * aspect());
        setFixedSize(std::max(80, w), std::max(80, h));
        // 14 is half of the spinner's 28, which centres it. This has to follow setFixedSize, since
        // it reads the new width and height.
        m_spinner->move(width() / 2 - 14, height() / 2 - 14);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        // The clip is set before the black fill, so the background and the frame both get the
        // rounded corners.
        p.setClipPath(clip);
        p.fillRect(rect(), Qt::black);
        const QImage frame = m_player ? m_player->frame() : QImage();
        if (!frame.isNull())
            p.drawImage(QRectF(rect()), frame);
        else if (m_sending)
            Ui::paintIcon(p, QRectF(rect()), movieIcon, QColor(255, 255, 255, 150), 44);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // A tap pauses a playing preview and plays a paused one.
        if (!m_player || !m_player->value().initialized)
            return;
        // QCoro tasks start at once and run on when the task object is dropped, so the call takes
        // effect without being awaited.
        auto t = m_player->value().playing ? m_player->pause() : m_player->play();
        Q_UNUSED(t);
    }

private:
    NewVideo *m_page;
    QPointer<VideoPlayer> m_player;
    ToolSpinner *m_spinner;
    bool m_sending = false;
    int m_maxH = 300;
};

// ---- Page

NewVideo::NewVideo(QString file, QJsonObject limits, QWidget *parent)
    : UiView(parent), m_file(std::move(file)), m_limits(std::move(limits))
{
    setObjectName(QStringLiteral("NewVideo"));
    // Paired with the uncover in the destructor, so each page adds one cover and removes one.
    LiveFocus::cover();
    const ZomlyPalette &pal = ZomlyPalette::dark();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto *back = new IconButton(backIcon, [this] { Navigator::close(this); }, 22, pal.text);
    back->setObjectName(QStringLiteral("newVideoBack"));
    back->setAccessibleName(I18n::t(QStringLiteral("Voltar")));
    bar->addWidget(back);
    auto *title = new SafeText(I18n::t(QStringLiteral("Novo vídeo")), ZomlyTheme::display(18, pal.text));
    title->setObjectName(QStringLiteral("newVideoTitle"));
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(14);
    m_preview = new NewVideoPreview(this);
    col->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_lengthLine = new SafeText;
    m_lengthLine->setObjectName(QStringLiteral("newVideoLength"));
    m_lengthLine->setAlignment(Qt::AlignHCenter);
    m_lengthLine->setWordWrap(true);
    col->addWidget(m_lengthLine);
    m_captionText = new TextController(QString(), this);
    m_caption = new Field({.controller = m_captionText,
                           .label = I18n::t(QStringLiteral("Legenda")),
                           .hint = I18n::t(QStringLiteral("Conte sobre o vídeo")),
                           .maxLength = captionMax,
                           .maxLines = 4});
    m_caption->setObjectName(QStringLiteral("newVideoCaption"));
    col->addWidget(m_caption);
    m_statusText = new SafeText;
    m_statusText->setObjectName(QStringLiteral("newVideoStatus"));
    col->addWidget(m_statusText);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("newVideoProgress"));
    m_bar->setFixedHeight(6);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                        "QProgressBar::chunk{background:%2;border-radius:3px;}")
                             .arg(pal.surface2.name(), ZomlyPalette::primary.name()));
    col->addWidget(m_bar);
    m_percent = new SafeText;
    m_percent->setObjectName(QStringLiteral("newVideoPercent"));
    col->addWidget(m_percent);
    // The button only asks for the cancel. The page changes back when the upload fails because of
    // it and publish reaches _failed.
    m_stop = new GhostButton({.label = I18n::t(QStringLiteral("Cancelar envio")), .onTap = [this] { stopSending(); }, .icon = closeIcon});
    m_stop->setObjectName(QStringLiteral("newVideoCancel"));
    col->addWidget(m_stop);
    m_publish = new GradientButton({.label = I18n::t(QStringLiteral("Publicar")),
                                    .onTap = [this] {
                                        auto t = publish();
                                        Q_UNUSED(t);
                                    },
                                    .icon = sendIcon});
    m_publish->setObjectName(QStringLiteral("newVideoPublish"));
    col->addWidget(m_publish);
    m_note = new SafeText;
    m_note->setObjectName(QStringLiteral("newVideoNote"));
    m_note->setAlignment(Qt::AlignHCenter);
    m_note->setWordWrap(true);
    col->addWidget(m_note);
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The column at most 560 wide, centred; it keeps its own height so the preview never covers the caption.
    content->setMaximumWidth(560);
    scroll->setWidget(content);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(scroll);
    outer->addWidget(scroll, 1);

    // Needs all the widgets above, since it writes to each of them. It runs before open so that
    // the page has a consistent look while the player is still initialising.
    _rebuild();
    auto t = open();
    Q_UNUSED(t);
}

NewVideo::~NewVideo()
{
    // The player is released explicitly, as the page's QPointer does not own it.
    if (m_player)
        m_player->release();
    // Through the event loop: a cancel inside this destructor must not resume the upload here.
    if (m_cancel)
        QTimer::singleShot(0, qApp, [c = m_cancel] { c->cancel(); });
    LiveFocus::uncover();
}

int NewVideo::maxSeconds() const { return int(Json::integer(m_limits, u"maxSeconds", 60)); }
qint64 NewVideo::maxMb() const { return Json::integer(m_limits, u"maxMb", 300); }

// Text of the daily limit in whatever JSON type it came: missing or null gives 10, a string is
// used as it is, and the number 12 gives "12" without decimals.
QString NewVideo::perDayText() const
{
    const QJsonValue v = m_limits.value(u"perDay");
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("10");
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::trunc(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    // QJsonDocument takes an array or object at the top, so any other value is wrapped in an array
    // and the brackets are cut off again: true becomes "[true]", then "true".
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// m_length is stored by open, so the length line still has its number after the player has gone.
qint64 NewVideo::length() const { return m_player ? m_player->value().duration : m_length; }

// Compares whole seconds, so part of a second over the limit is tolerated: with a limit of 60,
// 60999 ms counts as 60 and passes, while 61000 ms counts as 61 and is too long. Being too long
// gives a warning and does not stop publish.
bool NewVideo::tooLong() const { return maxSeconds() < length() / 1000; }

QString NewVideo::lengthLine() const
{
    const qint64 s = length() / 1000;
    if (tooLong())
        return I18n::t(QStringLiteral("O vídeo tem {0} segundos. Só os primeiros {1} segundos vão aparecer."),
                       {QString::number(s), QString::number(maxSeconds())});
    return I18n::t(QStringLiteral("{0} segundos"), {QString::number(s)});
}

// Rounds to the nearest whole percent: 0.456 gives "46%".
QString NewVideo::percentText(double progress) { return QString::number(std::lround(progress * 100)) + u'%'; }

QString NewVideo::caption() const { return m_captionText->text(); }
void NewVideo::setCaption(const QString &text) { m_captionText->setText(text); }

// Brings up the preview player in steps: initialise, loop, play. The page adopts the player only
// after all three, so until then m_player stays unset and this coroutine must release the player
// itself on every early exit.
QCoro::Task<void> NewVideo::open()
{
    QPointer<NewVideo> self(this);
    QPointer<VideoPlayer> player = VideoPlayer::file(m_file);
    try {
        auto init = player->initialize();
        co_await std::move(init);
        // self is tested first, since Ui::mounted(this) and m_publishStarted may be read only
        // while the page exists. A publish that began during the initialisation also ends the
        // preview here, so it does not start playing over the upload.
        if (!self || !Ui::mounted(this) || m_publishStarted || !player) {
            if (player)
                player->release();
            co_return;
        }
        auto loop = player->setLooping(true);
        co_await std::move(loop);
        if (!self || !Ui::mounted(this) || !player) {
            if (player)
                player->release();
            co_return;
        }
        auto play = player->play();
        co_await std::move(play);
        if (!self || !Ui::mounted(this) || !player) {
            if (player)
                player->release();
            co_return;
        }
        // The page takes over the player here, and from now on the destructor releases it. The
        // length is copied before _rebuild so the line below the preview can be shown.
        m_player = player;
        m_length = player->value().duration;
        m_preview->setPlayer(player);
        // Any change in the player's state redraws the page, which is how the spinner, the
        // preview's size and the length line follow it.
        connect(player, &VideoPlayer::changed, this, [this] { _rebuild(); });
        _rebuild();
    } catch (...) {
        // A file that cannot be played leaves the page usable: the error is swallowed, the preview
        // keeps no player, and publishing does not depend on one.
        if (player)
            player->release();
        if (self && m_player == player)
            m_player = nullptr;
    }
}

void NewVideo::resumePreview()
{
    if (m_player) {
        auto t = m_player->play();
        Q_UNUSED(t);
    } else {
        auto t = open();
        Q_UNUSED(t);
    }
}

// Only raises the cancel flag. m_cancel is empty unless a publish is running, so a call at another
// time does nothing.
void NewVideo::stopSending()
{
    if (m_cancel)
        m_cancel->cancel();
}

// Sends the video: checks the size, creates the record, streams the file, then closes the page.
// Each refusal is thrown as an exception, so size, cancel, network and file errors share the one
// catch at the end.
QCoro::Task<void> NewVideo::publish()
{
    // sending() is true once m_status has a value. It is set below before the first co_await, so a
    // second tap finds it set and leaves.
    if (sending())
        co_return;
    QPointer<NewVideo> self(this);
    m_publishStarted = true;
    if (m_player) {
        auto t = m_player->pause();
        Q_UNUSED(t);
    }
    // The handle exists from the start, so a cancel before the transfer stops the publish too.
    auto cancel = std::make_shared<ApiCancel>();
    // The local pointer and the member share one handle. The local one keeps it alive through the
    // upload, which gets a raw pointer, even if the page is destroyed and its member with it.
    m_cancel = cancel;
    m_status = I18n::t(QStringLiteral("Preparando o vídeo..."));
    m_progress = 0;
    _rebuild();
    // File, caption and limit are copied before the first wait, so what is sent and reported does
    // not depend on the page afterwards.
    const QString file = m_file;
    const QString captionText = caption();
    const int seconds = maxSeconds();
    try {
        const qint64 bytes = fileLength ? fileLength(file) : QFileInfo(file).size();
        // The size is tested before any request, so a file that is too big creates no record on
        // the service. With a limit of 300 the bound is 300 * 1048576 = 314572800 bytes, and a
        // file of exactly that size passes.
        if (bytes > maxMb() * mebibyte)
            throw ApiException(I18n::t(QStringLiteral("O vídeo passa de {0} MB. Escolha um vídeo menor."),
                                       {QString::number(maxMb())}));
        if (cancel->isCancelled())
            throw ApiException(I18n::t(QStringLiteral("Envio cancelado.")));
        m_status = I18n::t(QStringLiteral("Enviando..."));
        m_progress = 0;
        _rebuild();
        const QJsonObject body{{"caption", captionText}};
        // The record has to exist first, because the id in its reply is part of the address the
        // file is sent to.
        auto creating = Api::post(QStringLiteral("/video"), body);
        const QJsonValue created = co_await std::move(creating);
        if (!self || !Ui::mounted(this))
            co_return;
        // The handle is not passed to the request above, so a cancel made during it is noticed
        // here, before the file is opened and sent.
        if (cancel->isCancelled())
            throw ApiException(I18n::t(QStringLiteral("Envio cancelado.")));
        // An id of 42 gives "/video/42/file".
        const QString path = QStringLiteral("/video/") + Api::seg(created.toObject().value(u"id")) + QStringLiteral("/file");
        // uploadStream gets a bare pointer, so the file object is held in this coroutine until the
        // upload has ended.
        auto stream = std::make_shared<QFile>(file);
        if (!stream->open(QIODevice::ReadOnly))
            throw std::runtime_error("video file not readable");
        // Progress may be reported after the page has gone, so the callback holds a QPointer
        // rather than this. The clamp keeps the value in the range the bar and the percent text
        // expect.
        Api::Progress onProgress = [self](double f) {
            if (self && Ui::mounted(self)) {
                self->m_progress = std::clamp(f, 0.0, 1.0);
                self->_rebuild();
            }
        };
        auto sendingFile = Api::uploadStream(path, stream.get(), bytes, QStringLiteral("video/mp4"), onProgress, cancel.get());
        const QJsonValue reply = co_await std::move(sendingFile);
        // Raised before the page is checked: the video has been uploaded even if the page was
        // closed meanwhile, and watchers of this counter should still learn of it.
        videosChanged().set(videosChanged().value() + 1);
        if (!self || !Ui::mounted(this))
            co_return;
        const bool cut = Json::isTrue(reply.toObject(), u"cut");
        Message::show(this, cut ? I18n::t(QStringLiteral("Vídeo enviado! Só os primeiros {0} segundos vão aparecer."),
                                          {QString::number(seconds)})
                                : I18n::t(QStringLiteral("Vídeo enviado! Ele aparece no seu perfil assim que ficar pronto.")));
        // Dropped before closing, so the destructor finds no handle and does not cancel an upload
        // that is already done. m_status stays set, which keeps publish from starting again while
        // the page closes.
        m_cancel.reset();
        Navigator::close(this, true);
    } catch (...) {
        // With the page gone there is nobody to tell, so the error is dropped.
        if (!self || !Ui::mounted(this))
            co_return;
        _failed(std::current_exception());
    }
}

// Returns the page to editing after a failed or cancelled publish. The status must be cleared
// before _rebuild, since it decides whether the caption and the publish button are available. The
// caption's text is kept for another try.
void NewVideo::_failed(std::exception_ptr e)
{
    m_status.reset();
    m_progress = 0;
    m_cancel.reset();
    _rebuild();
    Message::error(this, e);
    resumePreview();
}

// Applies the whole state to the widgets. It can run often, on each progress report and each
// change of the player, so it creates nothing and is fit to be repeated.
void NewVideo::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::dark();
    const bool busy = sending();
    // The preview gets 45% of the window's height but at least 160: a window 800 high allows 360,
    // one 300 high would give 135 and gets 160.
    const int maxH = std::max(160, int(window()->height() * 0.45));
    m_preview->sync(busy, maxH);
    m_lengthLine->setVisible(length() > 0);
    m_lengthLine->setText(lengthLine());
    m_lengthLine->setStyle(ZomlyTheme::body(13, 600, tooLong() ? pal.yellow : pal.muted));
    auto p = m_caption->params();
    // Equal values mean the field is in the wrong state, enabled while busy or disabled while
    // idle. The parameters are set just in that case, so progress reports do not keep resetting
    // the field.
    if (p.enabled == busy) {
        p.enabled = !busy;
        m_caption->setParams(p);
    }
    m_statusText->setVisible(busy);
    m_statusText->setText(m_status.value_or(QString()));
    m_statusText->setStyle(ZomlyTheme::body(14, 700, pal.text));
    m_bar->setVisible(busy);
    // Progress stays 0 until the first bytes are reported, and the range 0 to 0 makes Qt show a
    // moving bar. After that it counts in thousandths: 0.4567 becomes 457.
    if (m_progress > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::lround(m_progress * 1000)));
    } else {
        m_bar->setRange(0, 0); // indeterminate
    }
    // Hidden at zero, so "0%" is not shown beside the moving bar.
    m_percent->setVisible(busy && m_progress > 0);
    m_percent->setText(percentText(m_progress));
    m_percent->setStyle(ZomlyTheme::body(13, 600, pal.muted));
    m_stop->setVisible(busy);
    m_publish->setVisible(!busy);
    m_note->setText(I18n::t(QStringLiteral("Até {0} vídeos por dia. Vídeos que desrespeitam os termos de uso são removidos."),
                            {perDayText()}));
    m_note->setStyle(ZomlyTheme::body(12, 500, pal.muted));
    emit rebuilt();
}

void NewVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::dark().bg);
}
