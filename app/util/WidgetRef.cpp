/*
 * Asks two installed function pointers about a widget, and answers null or false for a null widget
 * or an unset pointer.
 */
#include "util/WidgetRef.h"

namespace {

WidgetRef::Bridge &bridge()
{
    static WidgetRef::Bridge b;
    return b;
}

} // namespace

void WidgetRef::install(Bridge b) { bridge() = b; }

QObject *WidgetRef::object(const QWidget *w) { return w && bridge().object ? bridge().object(w) : nullptr; }

bool WidgetRef::visible(const QWidget *w) { return w && bridge().visible && bridge().visible(w); }

// Depends on m_object being declared before m_widget, so it is already set when tested here.
WidgetRef::WidgetRef(QWidget *w) : m_object(object(w)), m_widget(m_object ? w : nullptr) {}
