#pragma once
// Shows one bottom notice at a time in a root host; a new notice replaces the one shown.
#include "GlobalKey.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

class NoticeHost;
extern GlobalKey<NoticeHost> messengerKey;

class NoticeHost : public QObject
{
    Q_OBJECT
public:
    using Place = std::function<QRect(const QRect &host, QWidget *notice)>;

    explicit NoticeHost(QWidget *host);

    // The notice host of the root host that holds context; none outside one.
    static NoticeHost *of(const QWidget *context);

    QWidget *host() const { return m_host; }
    void show(QWidget *notice, Place place, int durationMs);
    void hideCurrent();
    QWidget *current() const { return m_current; }
    QTimer *timer() { return &m_timer; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _place();
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_current;
    Place m_place;
    QTimer m_timer;
};
