#pragma once
// The view of one running gift effect: the animation's frames on their own durations, on the live timers'
// clock, bottom centre over the screen, then a fade.
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

struct GiftFrame
{
    QImage image;
    int durationMs = 0;
};

// The frames of an animated picture, one after another.
class GiftFrames
{
public:
    // Decoded pixels one frame may take; a larger canvas is refused before any is allocated.
    static constexpr int kAllocationLimitMb = 128;

    virtual ~GiftFrames() = default;
    // Frames over the bytes, or none when they are not a picture this client can show.
    static std::unique_ptr<GiftFrames> open(const QByteArray &bytes);
    virtual int count() const = 0;
    // The next frame; none after the last one or when a frame cannot be decoded.
    virtual std::optional<GiftFrame> next() = 0;
};

class GiftFxView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kZeroFrameMs = 42;
    static constexpr int kFadeMs = 250;
    static constexpr int kMaxWidth = 600;

    GiftFxView(std::shared_ptr<GiftFrames> frames, std::function<void()> onDone, QWidget *parent = nullptr);
    ~GiftFxView() override;

    const QImage &picture() const { return m_picture; }
    int framesShown() const { return m_shown; }
    bool fading() const { return !m_visible; }
    bool finished() const { return m_finished; }
    // Where the picture lies: at most 600 wide, its own aspect ratio, bottom centre.
    QRect pictureRect() const;
    static QRect pictureRect(QSize picture, QRect area);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    friend QCoro::Task<void> runGiftFrames(QPointer<GiftFxView> view, std::shared_ptr<GiftFrames> frames);
    void _show(QImage picture);
    void _fadeOut();
    void _finish();
    double _opacity() const;

    std::shared_ptr<GiftFrames> m_frames;
    std::function<void()> m_onDone;
    QImage m_picture;
    int m_shown = 0;
    bool m_visible = true;
    bool m_finished = false;
    bool m_started = false;
    qint64 m_fadeAt = 0;
    QTimer m_fadeTick;
};
