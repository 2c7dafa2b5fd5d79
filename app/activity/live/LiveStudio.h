#pragma once
// The broadcaster's studio: camera preview, going live, the on-air screen and the end with its summary.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class LiveClock;
class LiveStudioState;
class StudioView;

// Makes sure the member has a profile photo, then pushes the studio (replacing the page when asked).
QCoro::Task<void> openStudio(QWidget *context, bool replace = false);

class LiveStudio : public UiView
{
    Q_OBJECT
public:
    // The clock is the process's monotonic one unless a test hands its own (it must outlive the studio).
    explicit LiveStudio(LiveClock *clock = nullptr, QWidget *parent = nullptr);
    ~LiveStudio() override;

    LiveStudioState *state() const { return m_state; }
    StudioView *view() const { return m_view; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void refresh();
    LiveStudioState *m_state = nullptr;
    StudioView *m_view = nullptr;
    bool m_guarded = false;
};
