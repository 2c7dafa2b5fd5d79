/*
 * Steps through an encoded animation with a single-shot timer: each timeout decodes one frame,
 * announces it and arms the timer again with that frame's delay. show() takes the still image as
 * the first frame and puts a reader behind it; a picture without animation gets no reader, so
 * nothing is scheduled. The view's show and hide events resume and pause the timer while the
 * reader keeps its place.
 */
#include "component/PicturePlayer.h"

#include <QEvent>
#include <QImageReader>
#include <QWidget>

PicturePlayer::PicturePlayer(QWidget *view) : QObject(view), m_view(view)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (advance())
            schedule();
    });
    view->installEventFilter(this);
}

PicturePlayer::~PicturePlayer() = default;

void PicturePlayer::show(const Picture &picture)
{
    stop();
    m_frame = picture.image;
    if (picture.animation.isEmpty())
        return;
    m_bytes = picture.animation;
    if (!rewind() || m_reader->read().isNull()) { // the first frame is the one shown already
        stop();
        return;
    }
    const int loops = m_reader->loopCount();
    // loopCount() gives the repeats after the first play, negative for endless: 0 becomes one
    // play, 2 becomes three.
    m_plays = loops < 0 ? -1 : loops + 1;
    m_played = 0;
    m_delay = frameDelay(m_reader->nextImageDelay());
    schedule();
}

void PicturePlayer::clear()
{
    stop();
    m_frame = QImage();
}

bool PicturePlayer::rewind()
{
    // The reader points at the buffer, so it goes first; setData() in turn needs the buffer
    // closed.
    m_reader.reset();
    m_buffer.close();
    m_buffer.setData(m_bytes);
    if (!m_buffer.open(QIODevice::ReadOnly))
        return false;
    m_reader = std::make_unique<QImageReader>(&m_buffer);
    return true;
}

void PicturePlayer::stop()
{
    m_timer.stop();
    m_reader.reset();
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_bytes.clear();
}

bool PicturePlayer::advance()
{
    if (!m_reader)
        return false;
    QImage next = m_reader->canRead() ? m_reader->read() : QImage();
    if (next.isNull()) {
        // The end of one play, or a frame that does not decode: the picture starts over or stays.
        ++m_played;
        if ((m_plays >= 0 && m_played >= m_plays) || !rewind() || (next = m_reader->read()).isNull()) {
            // stop() leaves m_frame alone, so the last decoded frame stays on view.
            stop();
            return false;
        }
    }
    m_frame = next;
    m_delay = frameDelay(m_reader->nextImageDelay());
    emit frameChanged();
    return true;
}

void PicturePlayer::schedule()
{
    if (m_reader && m_view->isVisible())
        m_timer.start(m_delay);
}

bool PicturePlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show && !m_timer.isActive())
            schedule();
        else if (event->type() == QEvent::Hide)
            m_timer.stop();
    }
    return QObject::eventFilter(watched, event);
}
