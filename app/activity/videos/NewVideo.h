#pragma once
// Posting a short video: the limits and the file picker (postVideo), then the page that previews the file,
// takes a caption and streams the file to the service with progress and cancel (NewVideo).
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class ApiCancel;
class GhostButton;
class GradientButton;
class QProgressBar;
class SafeText;
class TextController;
class Field;
class VideoPlayer;
class NewVideoPreview;

// Loads the posting limits, lets the member pick a video and opens NewVideo for it.
QCoro::Task<void> postVideo(QWidget *context);

namespace VideoPicker {
// A video file's path, none when nothing was picked; throws when the picker cannot open. The desktop's
// file dialog by default (it cannot cap the length: the page warns and the service cuts). Tests replace it.
extern std::function<QCoro::Task<std::optional<QString>>(QWidget *context, int maxSeconds)> pick;
} // namespace VideoPicker

class NewVideo : public UiView
{
    Q_OBJECT
public:
    static constexpr qint64 mebibyte = 1048576;
    static constexpr int captionMax = 300;

    NewVideo(QString file, QJsonObject limits, QWidget *parent = nullptr);
    ~NewVideo() override;

    int maxSeconds() const;
    qint64 maxMb() const;
    QString perDayText() const;
    // The preview's duration while there is a player, else the stored length (ms).
    qint64 length() const;
    bool tooLong() const;
    QString lengthLine() const;
    static QString percentText(double progress);

    QCoro::Task<void> publish();
    void stopSending();
    QCoro::Task<void> open();
    void resumePreview();

    bool sending() const { return m_status.has_value(); }
    std::optional<QString> status() const { return m_status; }
    double progress() const { return m_progress; }
    QString caption() const;
    void setCaption(const QString &text);
    VideoPlayer *player() const { return m_player; }
    // The file's length as the page read it; tests may pretend another.
    static inline std::function<qint64(const QString &file)> fileLength;

signals:
    void rebuilt();

protected:
    void _rebuild() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _failed(std::exception_ptr e);
    QString m_file;
    QJsonObject m_limits;
    QPointer<VideoPlayer> m_player;
    std::optional<QString> m_status;
    double m_progress = 0;
    std::shared_ptr<ApiCancel> m_cancel;
    qint64 m_length = 0;
    bool m_publishStarted = false;

    NewVideoPreview *m_preview;
    SafeText *m_lengthLine;
    TextController *m_captionText;
    Field *m_caption;
    SafeText *m_statusText;
    QProgressBar *m_bar;
    SafeText *m_percent;
    GhostButton *m_stop;
    GradientButton *m_publish;
    SafeText *m_note;
};
