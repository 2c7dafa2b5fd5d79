#pragma once
// The short-video feed of the home screen's first tab (the shared short-video state is in VideoControls).
#include "component/Ui/Ui.h"
#include "component/VideoControls/VideoState.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class SafeText;

// Loads the posting limits, lets the member pick a video within them and opens the new-video page.
QCoro::Task<void> postVideo(QWidget *context);

namespace VideoPicker {
// A gallery video no longer than maxSeconds, or none. This desktop build has no gallery picker yet;
// the application or a test may set one.
inline std::function<QCoro::Task<std::optional<QString>>(QWidget *context, int maxSeconds)> pick;
// The new-video page for a picked file; postVideo awaits it.
inline std::function<QWidget *(const QString &file, int maxSeconds)> newVideoPage;
} // namespace VideoPicker

class HomeFeed : public UiView
{
    Q_OBJECT
public:
    explicit HomeFeed(bool active, QWidget *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    // Times the feed went back to its first page after homeAgain.
    int reloads() const { return m_reloads; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _again();
    bool m_active;
    int m_reloads = 0;
    SafeText *m_title;
    SafeText *m_text;
};
