/*
 * Takes a selfie inside the app and hands it to whoever opened the page as the navigator's result.
 * The constructor builds all the widgets once and starts openCamera(); from then on the handlers
 * change the error, ready, shot and busy state and call _render(), which decides from it what is
 * visible. A tap on the shutter takes the renderer's last frame or, failing that, a picture from
 * the picker, and the member then retakes or accepts it. The camera stream is held from
 * openCamera() until _release(), which each way out of the page calls.
 */
#include "activity/agencySignup/SelfieCapture.h"

#include "Navigator.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/photo/Photo.h"
#include "component/FxVideo.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui.h"
#include "media/Media.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <chrono>

namespace {

constexpr Icon kClose = 0xe5cd;
constexpr Icon kRefresh = 0xe5d5;
constexpr Icon kCheck = 0xe5ca;
// Longest side, in pixels, of a picture that comes from the picker; camera frames are not scaled.
constexpr int kMaxPicked = 1600;


QString openFailedText() { return AgencyUi::tr("Não conseguimos abrir a câmera. Libere o acesso à câmera para o Zomly e tente de novo."); }

// The round shutter: a white ring around a white disc; dimmed while it does not act.
class Shutter : public QWidget
{
public:
    explicit Shutter(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("shutter"));
        setFixedSize(76, 76);
        setCursor(Qt::PointingHandCursor);
        setToolTip(AgencyUi::tr("Tirar foto"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double a = isEnabled() ? 1.0 : 0.45;
        p.setOpacity(a);
        p.setPen(QPen(Qt::white, 4));
        p.setBrush(Qt::NoBrush);
        // The ring's 4-pixel pen is centred on a 70-pixel circle, so it covers 1 to 5 pixels from
        // the edge. The disc starts at 11, which leaves a 6-pixel gap between them.
        p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(11, 11, -11, -11));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the button does nothing, so a press can be cancelled by dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled())
            m_onTap();
    }
    void changeEvent(QEvent *e) override
    {
        // The opacity is read from the enabled state while painting, so a change of state needs a
        // repaint.
        if (e->type() == QEvent::EnabledChange)
            update();
        QWidget::changeEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

// The frame: near-black, rounded; its children are laid over each other.
class Frame : public QWidget
{
public:
    Frame() { setObjectName(QStringLiteral("selfieFrame")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0B, 0x0B, 0x0E));
        p.drawRoundedRect(QRectF(rect()), 22, 22);
    }
    // The children are in no layout: those marked by filling() take the whole frame, and the
    // spinner is centred at its fixed size. In a 300 by 400 frame it lands at (134, 184). Hidden
    // children are placed as well, so they fit as soon as _render() shows them.
    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 22, 22);
        // Painting rounds just the background; the mask also cuts the video and the photo at the
        // corners.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
        for (QObject *o : children())
            if (auto *w = qobject_cast<QWidget *>(o); w && w->property("fill").toBool())
                w->setGeometry(rect());
            else if (auto *s = qobject_cast<ToolSpinner *>(o))
                s->setGeometry(QRect(QPoint((width() - 32) / 2, (height() - 32) / 2), QSize(32, 32)));
    }
};

// Sets the property that Frame::resizeEvent looks for and returns the same widget, so a call can
// wrap an assignment.
QWidget *filling(QWidget *w)
{
    w->setProperty("fill", true);
    return w;
}

// An empty result means there is no usable frame, whether the renderer, the image or the encoding
// failed; takePhoto() then turns to the picker.
QByteArray framePng(media::VideoRenderer *renderer)
{
    if (!renderer)
        return {};
    const QImage frame = renderer->lastFrame();
    if (frame.isNull())
        return {};
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!frame.save(&buf, "PNG"))
        return {};
    return out;
}

} // namespace

SelfieGuide::SelfieGuide(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("selfieGuide"));
    // The guide covers the whole frame, so it must let mouse events through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The oval is centred across the frame but sits slightly high, at 46% of the height. For 300 by
// 400 it is 204 by 264 at (48, 52), leaving 52 pixels above and 84 below.
QRectF SelfieGuide::oval(const QSizeF &f)
{
    const double w = f.width() * 0.68, h = f.height() * 0.66;
    return {f.width() * 0.5 - w / 2, f.height() * 0.46 - h / 2, w, h};
}

void SelfieGuide::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF o = oval(size());
    QPainterPath veil;
    // A point inside the oval lies within both shapes and so stays unfilled: the veil darkens just
    // the surroundings.
    veil.setFillRule(Qt::OddEvenFill);
    veil.addRect(QRectF(rect()));
    veil.addEllipse(o);
    p.fillPath(veil, QColor(0, 0, 0, 128));
    p.setPen(QPen(QColor(255, 255, 255, 230), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(o);
}

SelfieCapture::SelfieCapture(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("SelfieCapture"));
    // The lambda reads m_renderer when it is called, so it can be set before the renderer exists.
    capture = [this] { return framePng(m_renderer); };

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(12, 8, 12, 12);
    col->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *closeButton = new IconButton(kClose, [this] { close(); }, 22, QColor(Qt::white));
    closeButton->setObjectName(QStringLiteral("selfieClose"));
    closeButton->setToolTip(AgencyUi::tr("Fechar"));
    header->addWidget(closeButton);
    header->addWidget(new SafeText(AgencyUi::tr("Selfie"), ZomlyTheme::display(18, QColor(Qt::white))), 1);
    col->addLayout(header);
    m_instruction = new SafeText({}, ZomlyTheme::body(14, 500, QColor(255, 255, 255, 220)));
    m_instruction->setObjectName(QStringLiteral("selfieInstruction"));
    m_instruction->setWordWrap(true);
    m_instruction->setMaxLines(2);
    m_instruction->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_instruction);

    m_frameArea = new QWidget;
    m_frameArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The layout can resize this area without the page itself changing size, so its resizes are
    // watched separately to keep the frame placed.
    m_frameArea->installEventFilter(this);
    m_frame = new Frame;
    m_frame->setParent(m_frameArea);
    m_renderer = new media::VideoRenderer(m_frame);
    m_renderer->initialize();
    // The renderer itself stays hidden; the picture is shown through the FxVideo built on it.
    m_renderer->hide();
    m_preview = new FxVideo(m_renderer, QStringLiteral("cover"), true, m_frame);
    m_preview->setObjectName(QStringLiteral("selfiePreview"));
    filling(m_preview);
    // Siblings stack in the order they are created: the photo lies over the preview, and the guide
    // and veil over both.
    auto *shotView = new AgencyUi::PictureView(Qt::KeepAspectRatioByExpanding, m_frame);
    shotView->setObjectName(QStringLiteral("selfieShot"));
    m_shotView = filling(shotView);
    m_guide = new SelfieGuide(m_frame);
    filling(m_guide);
    m_veil = new QWidget(m_frame);
    m_veil->setObjectName(QStringLiteral("selfieVeil"));
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil->setAutoFillBackground(true);
    QPalette veilPal;
    veilPal.setColor(QPalette::Window, QColor(255, 255, 255, 61));
    m_veil->setPalette(veilPal);
    filling(m_veil);
    m_spinner = new ToolSpinner(32, m_frame);
    col->addWidget(m_frameArea, 1);

    m_controls = new QWidget;
    m_controls->setFixedHeight(92);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(8, 0, 8, 0);
    m_retry = new GhostButton({.label = AgencyUi::tr("Tentar de novo"), .onTap = [this] { detach(openCamera()); }, .icon = kRefresh,
                               .color = QColor(Qt::white)});
    m_retry->setObjectName(QStringLiteral("selfieRetry"));
    controls->addWidget(m_retry);
    m_shutter = new Shutter([this] { detach(takePhoto()); });
    controls->addWidget(m_shutter, 0, Qt::AlignCenter);
    m_shotButtons = new QWidget;
    auto *two = new QHBoxLayout(m_shotButtons);
    two->setContentsMargins(0, 0, 0, 0);
    two->setSpacing(12);
    auto *again = new GhostButton({.label = AgencyUi::tr("Tirar outra"), .onTap = [this] { retake(); }, .icon = kRefresh,
                                   .color = QColor(Qt::white)});
    again->setObjectName(QStringLiteral("selfieAgain"));
    auto *use = new GradientButton({.label = AgencyUi::tr("Usar esta foto"), .onTap = [this] { usePhoto(); }, .icon = kCheck});
    use->setObjectName(QStringLiteral("selfieUse"));
    two->addWidget(again, 1);
    two->addWidget(use, 1);
    controls->addWidget(m_shotButtons, 1);
    col->addWidget(m_controls);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DarkWorld(page));
    _render();
    // Comes last because openCamera() runs up to its first wait at once and calls _render(), which
    // touches the widgets built above.
    detach(openCamera());
}

// Frees the camera even when the page is destroyed without close() or usePhoto().
SelfieCapture::~SelfieCapture()
{
    m_closed = true;
    _release();
}

// Asks for the front camera without sound. The sizes are given as ideal, a preference rather than
// a demand, so a camera without 1280 by 720 can still be accepted.
QVariantMap SelfieCapture::constraints()
{
    const QVariantMap video{{QStringLiteral("facingMode"), QStringLiteral("user")},
                            {QStringLiteral("width"), QVariantMap{{QStringLiteral("ideal"), 1280}}},
                            {QStringLiteral("height"), QVariantMap{{QStringLiteral("ideal"), 720}}}};
    return {{QStringLiteral("audio"), false}, {QStringLiteral("video"), video}};
}

// May be called repeatedly: the stream is dropped after its release, so a second call, such as the
// destructor's after close(), does not release it again. It does not redraw the page.
void SelfieCapture::_release()
{
    if (m_renderer)
        m_renderer->release();
    if (m_stream) {
        m_stream->release();
        m_stream.reset();
    }
    m_ready = false;
}

// Runs on construction and again from the retry button. It clears the previous error, which brings
// the spinner back, and ends with either a live preview or an error text.
QCoro::Task<void> SelfieCapture::openCamera()
{
    QPointer<SelfieCapture> self(this);
    m_error.clear();
    m_ready = false;
    _render();
    // Let the page show its spinner before the device opens.
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(pause);
    // The pointer is tested first, since m_closed cannot be read once the page is gone.
    if (!self || m_closed)
        co_return;
    std::shared_ptr<media::MediaStream> stream;
    try {
        stream = media::MediaDevices::instance().getUserMedia(constraints());
    } catch (...) {
        // An exception is treated like a missing stream and ends in the same error text below.
        stream.reset();
    }
    // The new stream is not in m_stream yet, so _release() could not reach it; it has to be given
    // back here or the camera would stay on.
    if (!self || m_closed || !Ui::mounted(self)) {
        if (stream)
            stream->release();
        co_return;
    }
    // A stream without a video track counts as a failure too.
    if (!stream || stream->videoTracks().isEmpty()) {
        if (stream)
            stream->release();
        m_error = openFailedText();
        _render();
        co_return;
    }
    // A stream left from an earlier opening is released before its pointer is overwritten.
    if (m_stream)
        m_stream->release();
    m_stream = stream;
    m_renderer->setSource(stream);
    m_ready = true;
    _render();
}

// Decodes the picked file, limits its size and encodes it again; gives nothing if it cannot be
// decoded or encoded.
std::optional<SelfieShot> SelfieCapture::readPicked(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file to the pixels. The size read next is the one
    // before rotation, which does not matter because the limit is the same for both sides: 4000 by
    // 3000 becomes 1600 by 1200, then 1200 by 1600 if turned.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaled while decoding: a huge picture never lands whole in memory.
    if (full.isValid() && (full.width() > kMaxPicked || full.height() > kMaxPicked))
        reader.setScaledSize(full.scaled(kMaxPicked, kMaxPicked, Qt::KeepAspectRatio));
    QImage img = reader.read();
    if (img.isNull())
        return std::nullopt;
    // Catches formats whose size the reader could not tell before decoding.
    if (img.width() > kMaxPicked || img.height() > kMaxPicked)
        img = img.scaled(kMaxPicked, kMaxPicked, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The type is derived from the path, but the data has already been decoded as an image, so a
    // PDF type is replaced by JPEG.
    QString type = Photo::contentTypeOf(path);
    if (type == u"application/pdf")
        type = QStringLiteral("image/jpeg");
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    const char *fmt = type == u"image/png" ? "PNG" : type == u"image/webp" ? "WEBP" : "JPEG";
    if (!img.save(&buf, fmt, 88)) {
        // The failed attempt may have left bytes behind: the array is emptied and the buffer
        // rewound so that the JPEG starts at zero, and the type changes with it.
        out.clear();
        buf.seek(0);
        type = QStringLiteral("image/jpeg");
        if (!img.save(&buf, "JPEG", 88))
            return std::nullopt;
    }
    return SelfieShot{out, type, false};
}

// Tries the current camera frame first and waits for the picker just when that gives no bytes. The
// result is kept in m_shot for the member to judge; the page closes later, in usePhoto().
QCoro::Task<void> SelfieCapture::takePhoto()
{
    // Ignores taps while a photo is being taken, before the camera is ready, or while a photo
    // awaits a decision.
    if (m_busy || !m_ready || m_shot)
        co_return;
    QPointer<SelfieCapture> self(this);
    // Set before the picker can suspend this method, so the shutter is disabled and the veil shown
    // during the whole wait.
    m_busy = true;
    _render();
    std::optional<SelfieShot> shot;
    QByteArray bytes;
    try {
        bytes = capture ? capture() : QByteArray();
    } catch (...) {
        bytes.clear();
    }
    if (!bytes.isEmpty()) {
        shot = SelfieShot{bytes, QStringLiteral("image/png"), false};
    } else {
        // The frame could not be had: the picker once, its camera preferred.
        try {
            auto picking = Photo::picker(this);
            const std::optional<QString> path = co_await std::move(picking);
            if (path)
                shot = readPicked(*path);
        } catch (...) {
            shot.reset();
        }
    }
    // The picker may have outlived the page, so nothing of the page is touched before this check.
    if (!self || m_closed || !Ui::mounted(self))
        co_return;
    m_busy = false;
    // A cancelled picker, an unreadable file and an exception all arrive without a shot and lead
    // to the same message.
    if (shot && !shot->bytes.isEmpty()) {
        m_shot = shot;
        m_shotImage = QImage::fromData(shot->bytes);
        // The cast relies on the constructor having created m_shotView as a PictureView.
        static_cast<AgencyUi::PictureView *>(m_shotView)->setImage(m_shotImage);
    } else {
        Message::show(this, AgencyUi::tr("Não deu para tirar a foto. Tente de novo."), true);
    }
    _render();
}

// The stream was kept running behind the photo, so the live preview returns without opening the
// camera again.
void SelfieCapture::retake()
{
    m_shot.reset();
    m_shotImage = QImage();
    static_cast<AgencyUi::PictureView *>(m_shotView)->setImage(QImage());
    _render();
}

void SelfieCapture::usePhoto()
{
    if (!m_shot)
        return;
    const SelfieShot shot = *m_shot;
    // Marked closed before the release, so that an openCamera() still under way gives its stream
    // back instead of storing it.
    m_closed = true;
    _release();
    Navigator::close(this, QVariant::fromValue(shot));
}

// Closes without a result, which is how the opener can tell a cancelled selfie from an accepted
// one.
void SelfieCapture::close()
{
    m_closed = true;
    _release();
    Navigator::close(this);
}

void SelfieCapture::_rebuild() { _render(); }

// Sets the visibility of each part from the current state, so callers change the fields first and
// then call it. An error shows the retry button, a shot its two buttons, and a ready camera the
// preview, guide and shutter; with none of these the camera is still opening and the spinner
// shows.
void SelfieCapture::_render()
{
    const bool error = !m_error.isEmpty();
    m_instruction->setText(error ? m_error
                           : m_shot ? AgencyUi::tr("Ficou boa? O rosto precisa aparecer inteiro e nítido.")
                                    : AgencyUi::tr("Enquadre o rosto e tire a foto."));
    m_shotView->setVisible(bool(m_shot));
    m_preview->setVisible(!m_shot && m_ready);
    m_spinner->setVisible(!m_shot && !m_ready && !error);
    m_guide->setVisible(!m_shot && m_ready);
    m_veil->setVisible(m_busy);
    // The spinner was created after the veil and would otherwise lie above it.
    m_veil->raise();
    m_retry->setVisible(error);
    m_shutter->setVisible(!error && !m_shot && m_ready);
    m_shutter->setEnabled(!m_busy);
    m_shotButtons->setVisible(!error && bool(m_shot));
    _place();
}

void SelfieCapture::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    _place();
}

bool SelfieCapture::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_frameArea && e->type() == QEvent::Resize)
        _place();
    return UiView::eventFilter(watched, e);
}

// Fits the largest 3:4 portrait frame into the area and centres it. An area of 360 by 600 gives
// 360 by 480 at (0, 60). For 400 by 450 the full width would need a height of 533, so the height
// decides: 337 by 450 at (31, 0).
void SelfieCapture::_place()
{
    const QSize area = m_frameArea->size();
    int w = area.width(), h = w * 4 / 3;
    if (h > area.height()) {
        h = area.height();
        w = h * 3 / 4;
    }
    m_frame->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}
