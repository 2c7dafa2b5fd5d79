/*
 * Builds the route stack, notice host and overlay around one widget and keeps their theme current.
 * A language or theme change calls refresh(), which starts a rebuild from this host down, and
 * _rebuild() applies the palette and font again.
 */
#include "RootHost.h"

#include "Navigator.h"
#include "NoticeHost.h"
#include "Overlay.h"
#include "util/I18n.h"

#include <QPainter>

RootHost::RootHost(bool bindKeys, QWidget *parent) : UiView(parent)
{
    ZomlyTheme::loadFonts();
    m_navigator = new Navigator(this);
    m_notices = new NoticeHost(this);
    m_overlay = new Overlay(this);
    // A host made without bindKeys leaves the global keys as they were.
    if (bindKeys) {
        navigatorKey.bind(m_navigator);
        messengerKey.bind(m_notices);
    }
    connect(&I18n::instance(), &I18n::changed, this, &RootHost::refresh);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &RootHost::refresh);
    AppTheme::instance().watchPlatform();
    // Needed once here, as the signals above report only later changes.
    _applyTheme();
}

RootHost *RootHost::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *h = qobject_cast<const RootHost *>(w))
            return const_cast<RootHost *>(h);
    }
    return nullptr;
}

void RootHost::refresh() { Ui::rebuildAll(this); }

void RootHost::_rebuild() { _applyTheme(); }

void RootHost::_applyTheme()
{
    const ZomlyThemeData &theme = ZomlyTheme::of(AppTheme::instance().palette());
    setPalette(theme.palette);
    setFont(theme.font);
    setAutoFillBackground(false);
}

// Only the navigator is sized by hand; notices and overlay entries follow through their own resize
// filters.
void RootHost::resizeEvent(QResizeEvent *) { m_navigator->setGeometry(rect()); }

void RootHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
