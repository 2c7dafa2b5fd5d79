/*
 * Decodes an animated picture frame by frame and shows it in a widget that lets the mouse through.
 * GiftFrames::open() hands out a reader only once its first frame has decoded. The view's first
 * show event starts the runGiftFrames() coroutine, which pulls frames, waits until each is due,
 * passes it to _show(), then fades out and calls m_onDone. The coroutine can outlive the view, so
 * it checks the guarded pointer and m_finished after every wait.
 */
#include "component/GiftFx/GiftFxView.h"

#include "util/Detach.h"
#include "util/LiveTimers.h"

#include <QPainter>
#include <algorithm>

namespace {

// start() has to succeed before next() is used. The reader works on m_buffer, which is declared
// first so that it is destroyed after the reader.
class ReaderFrames : public GiftFrames
{
public:
    explicit ReaderFrames(const QByteArray &bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setAllocationLimit(kAllocationLimitMb);
    }

    bool start()
    {
        if (!m_reader.canRead())
            return false;
        const QSize size = m_reader.size();
        // Four bytes per pixel against 134217728: 8192 x 4096 fits exactly, one more row is
        // refused. The 64-bit product keeps huge sizes from overflowing.
        if (!size.isValid() || size.isEmpty() ||
            qint64(size.width()) * size.height() * 4 > qint64(kAllocationLimitMb) * 1024 * 1024)
            return false;
        // Asked before the first read: counting frames may scan the whole file.
        m_count = std::max(1, m_reader.imageCount());
        QImage first = m_reader.read();
        if (first.isNull())
            return false;
        // The frame decoded as a test is kept, so next() can hand it out without decoding it
        // again.
        m_first = GiftFrame{std::move(first), m_reader.nextImageDelay()};
        m_read = 1;
        return true;
    }

    int count() const override { return m_count; }

    std::optional<GiftFrame> next() override
    {
        if (m_first)
            return std::exchange(m_first, std::nullopt);
        if (m_read >= m_count)
            return std::nullopt;
        QImage image = m_reader.read();
        if (image.isNull()) {
            // Lowering the count makes count() agree with the frames delivered and lets later
            // calls stop at the check above.
            m_count = m_read; // a broken frame ends the animation
            return std::nullopt;
        }
        ++m_read;
        return GiftFrame{std::move(image), m_reader.nextImageDelay()};
    }

private:
    QBuffer m_buffer;
    QImageReader m_reader;
    int m_count = 0;
    int m_read = 0;
    std::optional<GiftFrame> m_first;
};

} // namespace

// Returns null for empty bytes and for anything start() refuses, so a reader handed out has at
// least one frame.
std::unique_ptr<GiftFrames> GiftFrames::open(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    auto frames = std::make_unique<ReaderFrames>(bytes);
    if (!frames->start())
        return nullptr;
    return frames;
}

// Each frame is due at the sum of the durations before it, from the start: a late frame shifts nothing.
QCoro::Task<void> runGiftFrames(QPointer<GiftFxView> view, std::shared_ptr<GiftFrames> frames)
{
    const qint64 start = LiveEvents::now();
    qint64 due = 0;
    try {
        for (;;) {
            std::optional<GiftFrame> frame = frames->next();
            if (!view || view->m_finished)
                co_return;
            if (!frame)
                break;
            // With frames of 100 ms each, the third is due at 200. If the second appeared late, at
            // 130, the wait is 70 ms and the animation is back on time.
            const qint64 left = due - (LiveEvents::now() - start);
            if (left > 0) {
                auto wait = LiveEvents::wait(int(left));
                co_await wait;
            }
            if (!view || view->m_finished)
                co_return;
            view->_show(std::move(frame->image));
            // A missing or negative duration counts as kZeroFrameMs; otherwise such frames would
            // all be due at once.
            due += frame->durationMs > 0 ? frame->durationMs : GiftFxView::kZeroFrameMs;
        }
        // Keeps the last frame on screen for its own duration before the fade.
        const qint64 left = due - (LiveEvents::now() - start);
        if (left > 0) {
            auto wait = LiveEvents::wait(int(left));
            co_await wait;
        }
    } catch (...) {
        // A frame that cannot be had ends the animation early; it still fades out.
    }
    if (!view || view->m_finished)
        co_return;
    view->_fadeOut();
    auto fade = LiveEvents::wait(GiftFxView::kFadeMs);
    co_await fade;
    if (!view || view->m_finished)
        co_return;
    // Comes last because the callback may lead to the view being removed; nothing of the view is
    // used after it.
    if (view->m_onDone)
        view->m_onDone();
}

GiftFxView::GiftFxView(std::shared_ptr<GiftFrames> frames, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_frames(std::move(frames)), m_onDone(std::move(onDone))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_fadeTick.setInterval(16);
    connect(&m_fadeTick, &QTimer::timeout, this, [this] {
        // The timer stops at zero opacity, but one more repaint follows to clear the last faint
        // picture.
        if (_opacity() <= 0)
            m_fadeTick.stop();
        update();
    });
}

GiftFxView::~GiftFxView() { m_finished = true; }

void GiftFxView::showEvent(QShowEvent *)
{
    // Only the first show starts the animation; a view that was hidden does not play again.
    if (m_started || m_finished || !m_frames)
        return;
    m_started = true;
    detach(runGiftFrames(QPointer<GiftFxView>(this), m_frames));
}

void GiftFxView::hideEvent(QHideEvent *)
{
    // Taken off the screen: the loop stops asking for frames and the picture goes.
    _finish();
}

// Does not call m_onDone, so whoever waits for the end needs another way out. The coroutine holds
// its own share of the frames until it notices m_finished.
void GiftFxView::_finish()
{
    m_finished = true;
    m_fadeTick.stop();
    m_picture = QImage();
    m_frames.reset();
}

void GiftFxView::_show(QImage picture)
{
    m_picture = std::move(picture);
    ++m_shown;
    update();
}

void GiftFxView::_fadeOut()
{
    m_visible = false;
    m_fadeAt = LiveEvents::now();
    m_fadeTick.start();
    update();
}

// Falls evenly over kFadeMs: 100 ms into the fade it is 1 - 100/250 = 0.6. The clamp holds it at 0
// once the time is over.
double GiftFxView::_opacity() const
{
    if (m_visible)
        return 1;
    return std::clamp(1.0 - double(LiveEvents::now() - m_fadeAt) / kFadeMs, 0.0, 1.0);
}

// Small pictures are enlarged too. A 300 x 200 picture in an 800 x 600 area at the origin has
// scale min(600/300, 600/200) = 2, so it becomes 600 x 400 at x 100, y 200.
QRect GiftFxView::pictureRect(QSize picture, QRect area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const double boxWidth = std::min<double>(kMaxWidth, area.width());
    const double scale = std::min(boxWidth / picture.width(), double(area.height()) / picture.height());
    const int w = int(std::lround(picture.width() * scale));
    const int h = int(std::lround(picture.height() * scale));
    // QRect::bottom() is the last row inside the area, hence the + 1.
    return {area.left() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h};
}

QRect GiftFxView::pictureRect() const { return pictureRect(m_picture.size(), rect()); }

void GiftFxView::paintEvent(QPaintEvent *)
{
    // There is no picture before the first frame and none after _finish().
    if (m_picture.isNull())
        return;
    const double opacity = _opacity();
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_picture);
}
