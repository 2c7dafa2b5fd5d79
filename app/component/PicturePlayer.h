#pragma once
// Shows a decoded picture in a view: a still image as it is, an animated one frame by frame on its own
// delays and loop count. Owned by the view; it plays only while the view is visible.
#include "util/FileCache.h"

#include <QBuffer>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <memory>

class QImageReader;
class QWidget;

class PicturePlayer : public QObject
{
    Q_OBJECT
public:
    explicit PicturePlayer(QWidget *view);
    ~PicturePlayer() override;

    void show(const Picture &picture);
    void clear();
    const QImage &frame() const { return m_frame; }
    bool animated() const { return m_reader != nullptr; }
    bool running() const { return m_timer.isActive(); }
    // How long the current frame stays, in milliseconds.
    int delay() const { return m_delay; }
    // Shows the next frame now, as when its delay has passed; false once the last play has ended.
    bool advance();

    // Delays this short are the format's "as fast as possible", shown at the common pace instead.
    static int frameDelay(int delay) { return delay <= 10 ? 100 : delay; }

signals:
    void frameChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool rewind();
    void stop();
    void schedule();

    QWidget *m_view;
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    QImage m_frame;
    int m_delay = 0;
    int m_plays = 1; // -1: forever
    int m_played = 0;
    QTimer m_timer;
};
