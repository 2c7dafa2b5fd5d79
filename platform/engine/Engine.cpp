// The engine behind the C interface: settings, the application library and its entry, the two sides of the
// messenger, registrars with their delegates, the view and its frames, and window-message posting.
#include "EngineApi.h"
#include "WindowMessage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ZomlyEngineState;

// Target of the queued calls. It can outlive the engine by a few events, so each queued functor
// checks its engine pointer, which shutdown() sets to null, before touching the engine.
class ZomlyEngineContext : public QObject
{
public:
    ZomlyEngineState *engine = nullptr;
};

// One end of a pair. A message sent on one end is looked up among the handlers of its peer, so
// each side registers handlers on its own end and sends from that same end.
struct ZomlyMessengerState
{
    ZomlyEngineState *engine = nullptr; // null once the engine has shut down
    ZomlyMessengerState *peer = nullptr;
    struct Handler
    {
        ZomlyMessageCallback callback;
        void *user;
    };
    std::map<std::string, Handler> handlers;
};

// Remembers whom to answer for one delivered message. It sits in the engine's pending set until
// answered; after that the queued reply owns and deletes it.
struct ZomlyResponseHandleState
{
    ZomlyReplyCallback reply = nullptr;
    void *user = nullptr;
};

struct ZomlyPluginRegistrarState
{
    ZomlyEngineState *engine = nullptr;
    std::string name;
    ZomlyRegistrarDestroyedCallback destroyed = nullptr;
    void *destroyedUser = nullptr;
};

struct ZomlyViewState
{
    ZomlyViewControllerState *controller = nullptr;
    // Turns null by itself when the widget is deleted elsewhere, for example by a parent widget.
    QPointer<QWidget> widget;
};

struct ZomlyViewControllerState
{
    ZomlyEngineState *engine = nullptr;
    ZomlyViewState view;
};

struct ZomlyEngineState
{
    std::string assetsPath, icuDataPath, aotLibraryPath;
    std::vector<std::string> args;
    ZomlyAppEntry entry = nullptr;
    // Messenger states outlive the engine (never freed): a stale reference only finds a dead messenger.
    ZomlyMessengerState *platform = nullptr;
    ZomlyMessengerState *app = nullptr;
    // Held by pointer, so the references given to plug-ins stay valid when the vector grows.
    std::vector<std::unique_ptr<ZomlyPluginRegistrarState>> registrars;
    struct Delegate
    {
        ZomlyPluginRegistrarRef registrar;
        ZomlyWindowProcDelegate callback;
        void *user;
    };
    // In order of registration, which is also the order in which window messages are offered.
    std::vector<Delegate> delegates;
    ZomlyVoidCallback nextFrame = nullptr;
    void *nextFrameUser = nullptr;
    // Delivered messages that have not been answered yet; membership is what makes a handle valid.
    std::set<ZomlyResponseHandleState *> pending;
    // Queued deliveries run in this object's context; after shutdown they find no engine and do nothing.
    class ZomlyEngineContext *context = nullptr;
    // Set while a view controller owns this engine; ZomlyEngineDestroy() then leaves the engine
    // alone.
    ZomlyViewControllerState *controller = nullptr;

    void frameDrawn()
    {
        // The callback is cleared before it runs: it fires for one frame only, and it may set a
        // new one from inside without losing it.
        auto callback = nextFrame;
        void *user = nextFrameUser;
        nextFrame = nullptr;
        nextFrameUser = nullptr;
        if (callback)
            callback(user);
    }
};

namespace {

// The host widget the application fills with its own widgets. It reports a frame to the engine
// when it is painted with content in it.
class ViewWidget : public QWidget
{
public:
    explicit ViewWidget(ZomlyEngineState *engine) : m_engine(engine)
    {
        setObjectName(QStringLiteral("ZomlyView"));
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    // Called before the engine is deleted, so that later paints no longer reach it.
    void detach() { m_engine = nullptr; }

    // A frame exists only once the application has put something into the view.
    bool hasContent() const { return !findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty(); }

    void drawFrame()
    {
        if (!m_engine || !hasContent())
            return;
        if (isVisible()) {
            // paintEvent() reports the frame once Qt gets round to painting, so nothing is
            // reported here.
            update();
            return;
        }
        // Hidden (before the first show): draw offscreen, which is the frame the window waits for.
        QImage frame(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared before the widgets are drawn over
        // it.
        frame.fill(Qt::transparent);
        render(&frame);
        // render() goes through paintEvent(), which may have reported this frame already. The
        // callback is then cleared, and this call does nothing unless a new one was set meanwhile.
        if (m_engine)
            m_engine->frameDrawn();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_engine && hasContent())
            m_engine->frameDrawn();
    }

private:
    ZomlyEngineState *m_engine;
};

// Window handles: ids for widgets, main thread only. Leaked on purpose: plug-ins may ask during exit.
struct WindowTable
{
    std::map<ZomlyWindowHandle, QPointer<QWidget>> widgets;
    // Counts up and does not reuse numbers, so an old handle cannot come to mean a newer widget. 0
    // stands for no window.
    ZomlyWindowHandle next = 1;
};

WindowTable &windows()
{
    static auto *table = new WindowTable;
    return *table;
}

// The handle is also stored on the widget under this property, so asking again gives the same
// number.
const char *const handleProperty = "_zomly_window_handle";

// Relative paths are taken from the executable's folder, not the working directory: with the
// program in /opt/app, "data/../assets" gives /opt/app/assets. Null or empty input gives an empty
// string.
std::string resolvePath(const char *path)
{
    if (!path || !*path)
        return {};
    QString p = QString::fromUtf8(path);
    if (!QDir::isAbsolutePath(p))
        p = QDir(QCoreApplication::applicationDirPath()).filePath(p);
    return QDir::cleanPath(p).toStdString();
}

// False from the start of shutdown(), which makes sending, answering and setting callbacks do
// nothing from then on.
bool alive(ZomlyMessengerRef m)
{
    return m && m->engine && m->engine->context;
}

// Cuts the engine off from messages first, then tells the plug-ins, then drops what is left. The
// order matters because plug-in callbacks can call back into this interface. The caller deletes
// the engine afterwards.
void shutdown(ZomlyEngineState *engine)
{
    // No more sends from here on; handlers of the plug-ins being deleted can no longer be reached.
    engine->platform->engine = nullptr;
    engine->app->engine = nullptr;
    // Later, not now: shutdown may run inside one of the context's own deliveries.
    engine->context->engine = nullptr;
    engine->context->deleteLater();
    engine->context = nullptr;
    // Plug-ins go in the reverse order of their registration.
    for (auto it = engine->registrars.rbegin(); it != engine->registrars.rend(); ++it) {
        auto *registrar = it->get();
        if (auto callback = registrar->destroyed) {
            // Cleared first, so the callback cannot run a second time. The registrar itself lives
            // until the engine is deleted.
            registrar->destroyed = nullptr;
            callback(registrar, registrar->destroyedUser);
        }
    }
    // Only after the callbacks, which may still unregister their own delegates from this list.
    engine->delegates.clear();
    engine->platform->handlers.clear();
    engine->app->handlers.clear();
    // An answered handle has already left the set and is deleted by its queued reply, so no handle
    // is freed twice.
    for (auto *handle : engine->pending)
        delete handle;
    engine->pending.clear();
}

} // namespace

QEvent::Type engine::WindowMessageEvent::eventType()
{
    // Registered on the first call and kept, so senders and receivers compare against the same
    // number.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

extern "C" {

ZomlyEngineRef ZomlyEngineCreate(const ZomlyEngineProperties *properties)
{
    // The size check comes before the other fields are read, so a caller built with a smaller
    // struct is refused. The application object is needed for its folder and its thread.
    if (!properties || properties->struct_size < sizeof(ZomlyEngineProperties) || !QCoreApplication::instance())
        return nullptr;
    // The early returns below free the engine through this pointer. The messenger states, which
    // are not freed with it, are made only after the last of those returns.
    auto engine = std::make_unique<ZomlyEngineState>();
    engine->assetsPath = resolvePath(properties->assets_path);
    engine->icuDataPath = resolvePath(properties->icu_data_path);
    engine->aotLibraryPath = resolvePath(properties->aot_library_path);
    // Arguments are copied, so the caller's array need not outlive this call. A null argument
    // becomes an empty string and keeps its position.
    for (int i = 0; i < properties->entry_argc && properties->entry_argv; ++i)
        engine->args.emplace_back(properties->entry_argv[i] ? properties->entry_argv[i] : "");

    // With an override no library is loaded, and aot_library_path may be empty.
    if (properties->entry_override) {
        engine->entry = properties->entry_override;
    } else {
        if (engine->aotLibraryPath.empty())
            return nullptr;
        // The library stays loaded for the life of the process: its objects may outlive the engine.
        QLibrary library(QString::fromStdString(engine->aotLibraryPath));
        if (!library.load()) {
            qWarning("engine: cannot load the application: %s", qPrintable(library.errorString()));
            return nullptr;
        }
        const char *name = properties->entry_point && *properties->entry_point ? properties->entry_point
                                                                                 : ZOMLY_DEFAULT_APP_ENTRY;
        engine->entry = reinterpret_cast<ZomlyAppEntry>(library.resolve(name));
        if (!engine->entry) {
            qWarning("engine: the application has no entry %s", name);
            return nullptr;
        }
    }

    engine->platform = new ZomlyMessengerState;
    engine->app = new ZomlyMessengerState;
    engine->platform->engine = engine->app->engine = engine.get();
    engine->platform->peer = engine->app;
    engine->app->peer = engine->platform;
    engine->context = new ZomlyEngineContext;
    engine->context->engine = engine.get();
    // The engine may be created on another thread; the move makes queued deliveries run on the
    // application's thread.
    engine->context->moveToThread(QCoreApplication::instance()->thread());
    return engine.release();
}

void ZomlyEngineDestroy(ZomlyEngineRef engine)
{
    // An engine with a controller belongs to it and goes with ZomlyViewControllerDestroy().
    if (!engine || engine->controller)
        return;
    shutdown(engine);
    delete engine;
}

ZomlyMessengerRef ZomlyEngineGetMessenger(ZomlyEngineRef engine)
{
    return engine ? engine->platform : nullptr;
}

ZomlyMessengerRef ZomlyEngineGetAppMessenger(ZomlyEngineRef engine)
{
    return engine ? engine->app : nullptr;
}

ZomlyPluginRegistrarRef ZomlyEngineGetRegistrarForPlugin(ZomlyEngineRef engine, const char *name)
{
    // Refusing once the context is gone also keeps the vector from growing while shutdown()
    // iterates over it.
    if (!engine || !engine->context || !name)
        return nullptr;
    // One registrar per name: a repeated request returns the first one, with its destruction
    // handler and delegates.
    for (auto &r : engine->registrars)
        if (r->name == name)
            return r.get();
    auto registrar = std::make_unique<ZomlyPluginRegistrarState>();
    registrar->engine = engine;
    registrar->name = name;
    engine->registrars.push_back(std::move(registrar));
    return engine->registrars.back().get();
}

void ZomlyEngineSetNextFrameCallback(ZomlyEngineRef engine, ZomlyVoidCallback callback, void *user_data)
{
    if (!engine)
        return;
    // Replaces a callback that has not fired yet; null cancels it.
    engine->nextFrame = callback;
    engine->nextFrameUser = user_data;
}

void ZomlyEngineReloadSystemFonts(ZomlyEngineRef engine)
{
    if (engine && engine->controller && engine->controller->view.widget)
        engine->controller->view.widget->update();
}

const char *ZomlyEngineGetAssetsPath(ZomlyEngineRef engine)
{
    // The pointer refers to the engine's own string and is valid only as long as the engine.
    return engine ? engine->assetsPath.c_str() : "";
}

const char *ZomlyEngineGetIcuDataPath(ZomlyEngineRef engine)
{
    return engine ? engine->icuDataPath.c_str() : "";
}

const char *ZomlyEngineGetAotLibraryPath(ZomlyEngineRef engine)
{
    return engine ? engine->aotLibraryPath.c_str() : "";
}

// Takes over the engine, also on failure: when null is returned for a bad size, a missing
// QApplication or a failed entry, the engine has been destroyed too. Only the entry's return value
// 0 counts as a start.
ZomlyViewControllerRef ZomlyViewControllerCreate(int width, int height, ZomlyEngineRef engine)
{
    if (!engine)
        return nullptr;
    auto *controller = new ZomlyViewControllerState;
    controller->engine = engine;
    controller->view.controller = controller;
    // Linked before the checks, so that ZomlyViewControllerDestroy() can clean up the engine on
    // the failure paths.
    engine->controller = controller;
    if (width <= 0 || height <= 0 || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        ZomlyViewControllerDestroy(controller);
        return nullptr;
    }
    auto *view = new ViewWidget(engine);
    qreal ratio = 1.0;
    if (auto *screen = QGuiApplication::primaryScreen())
        ratio = screen->devicePixelRatio();
    // The size comes in physical pixels while Qt works in logical ones: 1280x720 at ratio 1.5
    // becomes 853x480. A result of 0 is raised to 1.
    view->resize(qMax(1, int(width / ratio)), qMax(1, int(height / ratio)));
    controller->view.widget = view;

    std::vector<const char *> argv;
    for (const auto &a : engine->args)
        argv.push_back(a.c_str());
    // The array ends with a null that the count leaves out. It exists only during the entry call,
    // while the strings belong to the engine.
    argv.push_back(nullptr);
    ZomlyAppContext context{sizeof(ZomlyAppContext), engine->app, view, int(engine->args.size()), argv.data()};
    if (engine->entry(&context) != 0) {
        qWarning("engine: the application did not start");
        ZomlyViewControllerDestroy(controller);
        return nullptr;
    }
    return controller;
}

void ZomlyViewControllerDestroy(ZomlyViewControllerRef controller)
{
    if (!controller)
        return;
    ZomlyEngineState *engine = controller->engine;
    QWidget *view = controller->view.widget;
    // The cast relies on ZomlyViewControllerCreate() being the one place that sets this widget,
    // with a ViewWidget.
    if (view)
        static_cast<ViewWidget *>(view)->detach();
    // The engine goes before the view, so plug-in callbacks run while the widgets still exist.
    // With controller already null, though, their registrars no longer return the view.
    if (engine) {
        engine->controller = nullptr;
        shutdown(engine);
        delete engine;
    }
    // Null when the widget was already deleted elsewhere, and deleting null does nothing.
    delete view;
    delete controller;
}

ZomlyEngineRef ZomlyViewControllerGetEngine(ZomlyViewControllerRef controller)
{
    return controller ? controller->engine : nullptr;
}

ZomlyViewRef ZomlyViewControllerGetView(ZomlyViewControllerRef controller)
{
    return controller && controller->view.widget ? &controller->view : nullptr;
}

void ZomlyViewControllerForceRedraw(ZomlyViewControllerRef controller)
{
    if (!controller || !controller->engine || !controller->engine->context)
        return;
    QPointer<QWidget> view = controller->view.widget;
    ZomlyEngineContext *context = controller->engine->context;
    // Queued, so the redraw does not run inside the caller. By then the engine or the widget may
    // be gone, hence both checks.
    QMetaObject::invokeMethod(
        context,
        [context, view] {
            if (context->engine && view)
                static_cast<ViewWidget *>(view.data())->drawFrame();
        },
        Qt::QueuedConnection);
}

// Offers the message to the delegates in turn until one returns true. result is written only in
// that case; otherwise it keeps the caller's value.
bool ZomlyViewControllerHandleTopLevelWindowProc(ZomlyViewControllerRef controller, ZomlyWindowHandle window,
                                                 uint32_t message, uint64_t wparam, int64_t lparam, int64_t *result)
{
    if (!controller || !controller->engine)
        return false;
    ZomlyEngineState *engine = controller->engine;
    // A copy: a delegate may unregister delegates while it runs.
    auto delegates = engine->delegates;
    for (const auto &d : delegates) {
        // The copy can hold delegates that are already removed. If the first unregisters the
        // second, the second is still in the copy but is skipped here. One added meanwhile has to
        // wait for the next message.
        bool still = std::any_of(engine->delegates.begin(), engine->delegates.end(), [&](const auto &e) {
            return e.registrar == d.registrar && e.callback == d.callback && e.user == d.user;
        });
        if (!still)
            continue;
        int64_t r = 0;
        if (d.callback(window, message, wparam, lparam, d.user, &r)) {
            if (result)
                *result = r;
            return true;
        }
    }
    return false;
}

ZomlyWindowHandle ZomlyViewGetWindow(ZomlyViewRef view)
{
    return view && view->widget ? ZomlyWindowFromWidget(view->widget.data()) : 0;
}

// The pointer must have been made from a QWidget pointer, because it is cast back without a check.
ZomlyWindowHandle ZomlyWindowFromWidget(void *widget)
{
    auto *w = static_cast<QWidget *>(widget);
    if (!w)
        return 0;
    bool ok = false;
    // Without the property the conversion fails and yields 0, so the widget gets a new handle
    // below.
    auto existing = w->property(handleProperty).toULongLong(&ok);
    if (ok && existing)
        return ZomlyWindowHandle(existing);
    auto &table = windows();
    ZomlyWindowHandle handle = table.next++;
    table.widgets[handle] = w;
    w->setProperty(handleProperty, qulonglong(handle));
    // Removes the entry with its widget, so the table does not fill up with dead handles.
    QObject::connect(w, &QObject::destroyed, [handle] { windows().widgets.erase(handle); });
    return handle;
}

void *ZomlyWindowGetWidget(ZomlyWindowHandle window)
{
    auto &table = windows();
    auto it = table.widgets.find(window);
    return it == table.widgets.end() ? nullptr : it->second.data();
}

ZomlyWindowHandle ZomlyWindowGetRoot(ZomlyWindowHandle window)
{
    auto *w = static_cast<QWidget *>(ZomlyWindowGetWidget(window));
    // A top-level widget is its own root. The root gets a handle here if it had none.
    return w ? ZomlyWindowFromWidget(w->window()) : 0;
}

// True means the message was queued, not that a widget received it. The handle is looked up on
// delivery, in the application's thread where the table may be used; if the widget is gone by
// then, the message is dropped.
bool ZomlyWindowPostMessage(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !window)
        return false;
    // invokeMethod with a queued functor posts an event, which is safe from any thread.
    return QMetaObject::invokeMethod(
        app,
        [window, message, wparam, lparam] {
            if (auto *w = static_cast<QWidget *>(ZomlyWindowGetWidget(window))) {
                engine::WindowMessageEvent event(message, wparam, lparam);
                QCoreApplication::sendEvent(w, &event);
            }
        },
        Qt::QueuedConnection);
}

uint32_t ZomlyGetDpiForPoint(int x, int y)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // 96 is the value at scale 1, so a ratio of 1.5 gives 144. A point outside the screens uses
    // the primary one, and without any screen the result is 96.
    return screen ? uint32_t(qRound(96.0 * screen->devicePixelRatio())) : 96;
}

void ZomlyResyncOutputStreams(void) {}

// Queues the message for the peer's handler. False means that nothing was queued and reply will
// not be called, so user_data stays with the caller.
bool ZomlyMessengerSend(ZomlyMessengerRef messenger, const char *channel, const uint8_t *message, size_t message_size,
                        ZomlyReplyCallback reply, void *user_data)
{
    if (!alive(messenger) || !channel)
        return false;
    ZomlyEngineContext *context = messenger->engine->context;
    // May be captured as a plain pointer, since messenger states are not freed with the engine.
    ZomlyMessengerState *target = messenger->peer;
    std::string name(channel);
    // Copied because delivery happens after this call returns. A null message counts as empty
    // whatever its size.
    std::vector<uint8_t> bytes(message, message + (message ? message_size : 0));
    QMetaObject::invokeMethod(
        context,
        [context, target, name = std::move(name), bytes = std::move(bytes), reply, user_data] {
            ZomlyEngineState *engine = context->engine;
            if (!engine)
                return;
            auto it = target->handlers.find(name);
            if (it == target->handlers.end()) {
                // Null data with size 0 tells the sender that nobody handles the channel.
                if (reply)
                    reply(nullptr, 0, user_data);
                return;
            }
            auto *handle = new ZomlyResponseHandleState{reply, user_data};
            engine->pending.insert(handle);
            ZomlyPlatformMessage msg{sizeof(ZomlyPlatformMessage), it->first.c_str(), bytes.data(), bytes.size(), handle};
            // A copy, because the handler may replace or remove its own registration while it
            // runs.
            auto handler = it->second;
            handler.callback(target, &msg, handler.user);
        },
        Qt::QueuedConnection);
    return true;
}

void ZomlyMessengerSendResponse(ZomlyMessengerRef messenger, const ZomlyResponseHandle *handle, const uint8_t *data,
                                size_t data_size)
{
    if (!alive(messenger) || !handle)
        return;
    ZomlyEngineState *engine = messenger->engine;
    auto *h = const_cast<ZomlyResponseHandleState *>(handle);
    // A handle answers once; an unknown or spent one is ignored.
    if (!engine->pending.erase(h))
        return;
    std::vector<uint8_t> bytes(data, data + (data ? data_size : 0));
    ZomlyEngineContext *context = engine->context;
    // The reply is queued as well, so the sender's callback does not run nested inside the handler
    // that answers. The handle is deleted there even if the engine has shut down by then.
    QMetaObject::invokeMethod(
        context,
        [context, h, bytes = std::move(bytes)] {
            if (context->engine && h->reply)
                h->reply(bytes.data(), bytes.size(), h->user);
            delete h;
        },
        Qt::QueuedConnection);
}

// A channel has one callback at a time: setting another replaces it, and null removes it.
void ZomlyMessengerSetCallback(ZomlyMessengerRef messenger, const char *channel, ZomlyMessageCallback callback,
                               void *user_data)
{
    if (!alive(messenger) || !channel)
        return;
    if (callback)
        messenger->handlers[channel] = {callback, user_data};
    else
        messenger->handlers.erase(channel);
}

ZomlyMessengerRef ZomlyPluginRegistrarGetMessenger(ZomlyPluginRegistrarRef registrar)
{
    // Plug-ins get the platform end; the application's end goes to its entry through the context.
    return registrar && registrar->engine ? registrar->engine->platform : nullptr;
}

ZomlyViewRef ZomlyPluginRegistrarGetView(ZomlyPluginRegistrarRef registrar)
{
    if (!registrar || !registrar->engine || !registrar->engine->controller)
        return nullptr;
    return ZomlyViewControllerGetView(registrar->engine->controller);
}

const char *ZomlyPluginRegistrarGetName(ZomlyPluginRegistrarRef registrar)
{
    return registrar ? registrar->name.c_str() : "";
}

void ZomlyPluginRegistrarSetDestructionHandler(ZomlyPluginRegistrarRef registrar,
                                               ZomlyRegistrarDestroyedCallback callback, void *user_data)
{
    if (!registrar)
        return;
    // One handler per registrar, run once by shutdown(); a later call replaces it and null clears
    // it.
    registrar->destroyed = callback;
    registrar->destroyedUser = user_data;
}

void ZomlyPluginRegistrarRegisterTopLevelWindowProcDelegate(ZomlyPluginRegistrarRef registrar,
                                                            ZomlyWindowProcDelegate delegate, void *user_data)
{
    if (!registrar || !registrar->engine || !delegate)
        return;
    // Duplicates are not filtered: a delegate registered twice is offered the message twice unless
    // it handles it the first time.
    registrar->engine->delegates.push_back({registrar, delegate, user_data});
}

void ZomlyPluginRegistrarUnregisterTopLevelWindowProcDelegate(ZomlyPluginRegistrarRef registrar,
                                                              ZomlyWindowProcDelegate delegate)
{
    if (!registrar || !registrar->engine)
        return;
    auto &list = registrar->engine->delegates;
    // Removes every entry of this registrar with this callback, whatever user_data it was
    // registered with.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto &d) { return d.registrar == registrar && d.callback == delegate; }),
               list.end());
}

} // extern "C"
