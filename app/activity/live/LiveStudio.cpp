/*
 * Opens the broadcaster's page and ties its state object to its view. The state emits changed,
 * refresh() records or forgets the live route, and the view then redraws itself. The camera is
 * opened in the constructor, after changed is connected, so a change it announces already reaches
 * refresh().
 */
#include "activity/live/LiveStudio.h"

#include "Navigator.h"
#include "activity/live/LiveStudioClock.h"
#include "activity/live/LiveStudioState.h"
#include "activity/live/LiveStudioView.h"
#include "activity/photo/Photo.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/Ui/Chrome.h"
#include "util/I18n.h"

#include <QVBoxLayout>

QCoro::Task<void> openStudio(QWidget *context, bool replace)
{
    QPointer<QWidget> ctx(context);
    const bool ok = co_await Photo::ensure(context);
    // The photo step waits, so the context is checked again before a navigator is looked up from
    // it.
    if (!ok || !ctx || !Ui::mounted(ctx))
        co_return;
    Navigator *nav = Navigator::ofOrRoot(ctx);
    if (!nav)
        co_return;
    if (replace)
        nav->replace(new LiveStudio);
    else
        nav->push(new LiveStudio);
}

LiveStudio::LiveStudio(LiveClock *clock, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("LiveStudio"));
    m_state = new LiveStudioState(this, clock ? *clock : LiveClock::system());
    m_view = new StudioView(m_state);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DarkWorld(m_view));
    connect(m_state, &LiveStudioState::changed, this, [this] { refresh(); });
    m_state->openCamera();
}

LiveStudio::~LiveStudio()
{
    // Both calls run before the base class deletes the child widgets, so the view lets go of the
    // state first.
    m_state->dispose();
    m_view->detachState();
}

void LiveStudio::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    if (m_guarded)
        return;
    // Without a navigator m_guarded stays false and the next show tries again.
    if (Navigator *nav = Navigator::of(this)) {
        m_guarded = true;
        QPointer<LiveStudio> self(this);
        // On air the back gesture asks to end the live instead of leaving it.
        nav->setPopGuard(this, [self]() -> QCoro::Task<bool> {
            if (self && self->m_state->onAir() && !self->m_state->ended) {
                self->m_state->end();
                co_return false;
            }
            co_return true;
        });
    }
    refresh();
}

void LiveStudio::refresh()
{
    LiveStudioState *s = m_state;
    if (!s->onAir())
        s->clearPage = 0;
    if (s->onAir() && !s->ended && Navigator::of(this))
        LiveFocus::liveRoute(s->level, this, this, I18n::t(QStringLiteral("Você está ao vivo")));
    else
        LiveFocus::forgetRoute(s->level, this);
    m_view->refresh();
}
