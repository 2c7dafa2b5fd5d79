/*
 * Implements the message service's view interface and keeps no state of its own, so a single
 * instance can serve all windows.
 */
#pragma once
// The notices' widgets: top banners, bottom notices and the confirmation dialog the message service shows.
#include "util/Message.h"

class MessageView : public MessageViews
{
public:
    bool mounted(const QWidget *w) const override;
    NoticeHost *noticeHost(QWidget *context) const override;
    void notice(NoticeHost *host, const Message::Notice &n) override;
    bool showTop(QWidget *context, const QString &text, bool error) override;
    void putTop(Overlay *overlay, QWidget *content, int durationMs, std::function<void()> onTap,
                int width) override;
    // Takes ownership of avatar in every case, also when the overlay has no host and nothing is
    // shown.
    void liveNotice(Overlay *overlay, const QString &actionText, const QString &body, QWidget *avatar,
                    std::function<void()> onTap, const QString &title) override;
    QCoro::Task<bool> confirm(QWidget *context, const QString &title, const QString &text, const QString &okLabel,
                              bool danger) override;
};
