#pragma once
// The selfie of the person who answers for an agency: the front camera in a 3:4 frame with an oval guide,
// one plain photo taken on request, looked at, taken again or used. Always dark.
#include "component/Ui/Ui.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace media {
class MediaStream;
class VideoRenderer;
} // namespace media
class FxVideo;
class GhostButton;
class GradientButton;
class SafeText;
class ToolSpinner;

struct SelfieShot
{
    QByteArray bytes;
    QString mimeType;
    bool live = false;
};
Q_DECLARE_METATYPE(SelfieShot)

// The face guide over the live preview: a 50 % veil outside the oval and its white outline. Never takes input.
class SelfieGuide : public QWidget
{
    Q_OBJECT
public:
    explicit SelfieGuide(QWidget *parent = nullptr);
    // The oval in a frame of that size: centred at half the width and 46 % of the height, 68 % x 66 %.
    static QRectF oval(const QSizeF &frame);

protected:
    void paintEvent(QPaintEvent *) override;
};

class SelfieCapture : public UiView
{
    Q_OBJECT
public:
    explicit SelfieCapture(QWidget *parent = nullptr);
    ~SelfieCapture() override;

    QString errorText() const { return m_error; }
    bool ready() const { return m_ready; }
    bool busy() const { return m_busy; }
    const std::optional<SelfieShot> &shot() const { return m_shot; }
    const std::shared_ptr<media::MediaStream> &stream() const { return m_stream; }
    media::VideoRenderer *renderer() const { return m_renderer; }
    FxVideo *preview() const { return m_preview; }

    QCoro::Task<void> openCamera();
    QCoro::Task<void> takePhoto();
    void retake();
    void usePhoto();
    void close();

    // The frame's shot: PNG bytes of the renderer's current frame (empty when none). Tests replace it.
    std::function<QByteArray()> capture;
    // The picker's file scaled to at most 1600 x 1600 and encoded by its name's type.
    static std::optional<SelfieShot> readPicked(const QString &path);
    static QVariantMap constraints();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void _rebuild() override;

private:
    void _render();
    void _release();
    void _place();

    QString m_error;
    bool m_ready = false;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<SelfieShot> m_shot;
    QImage m_shotImage;
    std::shared_ptr<media::MediaStream> m_stream;

    media::VideoRenderer *m_renderer = nullptr;
    QWidget *m_frame = nullptr;
    FxVideo *m_preview = nullptr;
    QWidget *m_shotView = nullptr;
    SelfieGuide *m_guide = nullptr;
    QWidget *m_veil = nullptr;
    ToolSpinner *m_spinner = nullptr;
    SafeText *m_instruction = nullptr;
    QWidget *m_controls = nullptr;
    QWidget *m_shutter = nullptr;
    GhostButton *m_retry = nullptr;
    QWidget *m_shotButtons = nullptr;
    QWidget *m_frameArea = nullptr;
};
