#pragma once
// A widget handed to a service, held without the widget headers: util/ stands below the widgets, so the view
// floor installs how a widget is seen as an object and whether it is visible (component/WidgetBridge.cpp).
#include <QObject>
#include <QPointer>

class QWidget;

class WidgetRef
{
public:
    struct Bridge
    {
        QObject *(*object)(const QWidget *w) = nullptr;
        bool (*visible)(const QWidget *w) = nullptr;
    };
    static void install(Bridge bridge);
    // The widget as an object; null for null or before the view floor installed its bridge.
    static QObject *object(const QWidget *w);
    static bool visible(const QWidget *w);

    WidgetRef(QWidget *w = nullptr);
    WidgetRef &operator=(QWidget *w) { return *this = WidgetRef(w); }

    // The widget while it lives, else null.
    QWidget *get() const { return m_object ? m_widget : nullptr; }
    operator QWidget *() const { return get(); }
    // Alive and shown.
    bool visible() const { return visible(get()); }

private:
    QPointer<QObject> m_object;
    QWidget *m_widget = nullptr;
};
