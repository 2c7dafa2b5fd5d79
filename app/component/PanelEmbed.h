#pragma once
// The marker the administration panel's shell puts around the pages it embeds.
#include <QWidget>

namespace PanelEmbed {
inline void mark(QWidget *shell) { shell->setProperty("zomly.panelEmbed", true); }
inline bool of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property("zomly.panelEmbed").toBool())
            return true;
    }
    return false;
}
} // namespace PanelEmbed
