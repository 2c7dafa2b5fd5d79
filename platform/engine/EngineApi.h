#pragma once
// The embedding interface as a C ABI: the host, the plug-ins and the application are separate libraries and
// meet the engine only through these functions. Everything here runs on the platform thread (the thread of
// the Qt application) except ZomlyWindowPostMessage, which any thread may call.
#include <stddef.h>
#include <stdint.h>

#if defined(ZOMLY_ENGINE_BUILDING)
#define ZOMLY_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define ZOMLY_ENGINE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZomlyEngineState *ZomlyEngineRef;
typedef struct ZomlyViewControllerState *ZomlyViewControllerRef;
typedef struct ZomlyViewState *ZomlyViewRef;
typedef struct ZomlyMessengerState *ZomlyMessengerRef;
typedef struct ZomlyPluginRegistrarState *ZomlyPluginRegistrarRef;
typedef struct ZomlyResponseHandleState ZomlyResponseHandle;
// A window of the process; 0 is none. Handles stay unique for the life of the process.
typedef uintptr_t ZomlyWindowHandle;

// What the application library receives when the engine runs it.
typedef struct {
    size_t struct_size;
    ZomlyMessengerRef messenger; // the application's side of the channels
    void *view;                  // the view's QWidget: the application puts its root widget into its layout
    int argc;                    // entry-point arguments, UTF-8
    const char *const *argv;
} ZomlyAppContext;

// The application's entry; a non-zero result means it could not start.
typedef int (*ZomlyAppEntry)(const ZomlyAppContext *context);
// Name of the entry the engine looks up when the settings name none.
#define ZOMLY_DEFAULT_APP_ENTRY "ZomlyAppMain"

typedef struct {
    int32_t reserved[4];
    uint8_t flags;
} ZomlyEngineOptions;

typedef struct {
    size_t struct_size;
    const char *assets_path;      // UTF-8; relative paths are taken from the executable's folder
    const char *icu_data_path;    // kept as a setting
    const char *aot_library_path; // the application library
    const char *entry_point;      // null or empty: ZOMLY_DEFAULT_APP_ENTRY
    int entry_argc;
    const char *const *entry_argv;
    ZomlyEngineOptions options;
    // When set, the engine runs this function instead of loading the application library.
    ZomlyAppEntry entry_override;
} ZomlyEngineProperties;

// Engine: null when the application library or its entry cannot be found.
ZOMLY_ENGINE_EXPORT ZomlyEngineRef ZomlyEngineCreate(const ZomlyEngineProperties *properties);
// Destroys an engine that no view controller has taken over.
ZOMLY_ENGINE_EXPORT void ZomlyEngineDestroy(ZomlyEngineRef engine);
// The platform side of the channels (host and plug-ins).
ZOMLY_ENGINE_EXPORT ZomlyMessengerRef ZomlyEngineGetMessenger(ZomlyEngineRef engine);
// The application side of the channels (what the application entry receives).
ZOMLY_ENGINE_EXPORT ZomlyMessengerRef ZomlyEngineGetAppMessenger(ZomlyEngineRef engine);
// One registrar per plug-in name; the same name gives the same registrar. Null for no engine.
ZOMLY_ENGINE_EXPORT ZomlyPluginRegistrarRef ZomlyEngineGetRegistrarForPlugin(ZomlyEngineRef engine, const char *name);
// Runs once, on the platform thread, after the next frame is drawn. Replaces a callback not yet run.
typedef void (*ZomlyVoidCallback)(void *user_data);
ZOMLY_ENGINE_EXPORT void ZomlyEngineSetNextFrameCallback(ZomlyEngineRef engine, ZomlyVoidCallback callback, void *user_data);
ZOMLY_ENGINE_EXPORT void ZomlyEngineReloadSystemFonts(ZomlyEngineRef engine);
// The settings as resolved: the absolute paths the engine uses (empty when unset).
ZOMLY_ENGINE_EXPORT const char *ZomlyEngineGetAssetsPath(ZomlyEngineRef engine);
ZOMLY_ENGINE_EXPORT const char *ZomlyEngineGetIcuDataPath(ZomlyEngineRef engine);
ZOMLY_ENGINE_EXPORT const char *ZomlyEngineGetAotLibraryPath(ZomlyEngineRef engine);

// View controller: takes the engine over (also on failure), makes the view and runs the application in it.
// Width and height are physical pixels. Null when the view or the application cannot start.
ZOMLY_ENGINE_EXPORT ZomlyViewControllerRef ZomlyViewControllerCreate(int width, int height, ZomlyEngineRef engine);
// Destroys the view and shuts the engine down: every registrar's plug-ins are deleted.
ZOMLY_ENGINE_EXPORT void ZomlyViewControllerDestroy(ZomlyViewControllerRef controller);
ZOMLY_ENGINE_EXPORT ZomlyEngineRef ZomlyViewControllerGetEngine(ZomlyViewControllerRef controller);
ZOMLY_ENGINE_EXPORT ZomlyViewRef ZomlyViewControllerGetView(ZomlyViewControllerRef controller);
// Schedules a frame.
ZOMLY_ENGINE_EXPORT void ZomlyViewControllerForceRedraw(ZomlyViewControllerRef controller);
// Offers a top-level window message to the plug-ins' delegates, in the order they were registered.
// True when one handled it; *result then holds its result.
ZOMLY_ENGINE_EXPORT bool ZomlyViewControllerHandleTopLevelWindowProc(ZomlyViewControllerRef controller,
                                                                     ZomlyWindowHandle window, uint32_t message,
                                                                     uint64_t wparam, int64_t lparam, int64_t *result);

ZOMLY_ENGINE_EXPORT ZomlyWindowHandle ZomlyViewGetWindow(ZomlyViewRef view);

// Windows. The widget is a QWidget*; handles of destroyed widgets resolve to nothing.
ZOMLY_ENGINE_EXPORT ZomlyWindowHandle ZomlyWindowFromWidget(void *widget);
ZOMLY_ENGINE_EXPORT void *ZomlyWindowGetWidget(ZomlyWindowHandle window);
// The top-level window that holds this one (itself when it is top-level); 0 when it no longer exists.
ZOMLY_ENGINE_EXPORT ZomlyWindowHandle ZomlyWindowGetRoot(ZomlyWindowHandle window);
// Any thread: queues the message for the window, delivered on the platform thread as a
// engine::WindowMessageEvent (see WindowMessage.h). False when there is no application to deliver it.
ZOMLY_ENGINE_EXPORT bool ZomlyWindowPostMessage(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
// DPI of the monitor nearest to a point in the desktop's coordinates (96 is 100 %).
ZOMLY_ENGINE_EXPORT uint32_t ZomlyGetDpiForPoint(int x, int y);
// After the host redirected its standard streams; nothing to do for this engine, kept for the host's order.
ZOMLY_ENGINE_EXPORT void ZomlyResyncOutputStreams(void);

// Messenger.
typedef struct {
    size_t struct_size;
    const char *channel;
    const uint8_t *message;
    size_t message_size;
    const ZomlyResponseHandle *response_handle;
} ZomlyPlatformMessage;
typedef void (*ZomlyMessageCallback)(ZomlyMessengerRef messenger, const ZomlyPlatformMessage *message, void *user_data);
// Called once with the reply; an empty reply means nobody handles the channel.
typedef void (*ZomlyReplyCallback)(const uint8_t *data, size_t size, void *user_data);

// Delivered asynchronously to the other side's handler of the channel. False when the engine is gone.
ZOMLY_ENGINE_EXPORT bool ZomlyMessengerSend(ZomlyMessengerRef messenger, const char *channel, const uint8_t *message,
                                            size_t message_size, ZomlyReplyCallback reply, void *user_data);
// Answers a received message, once; the handle is invalid afterwards.
ZOMLY_ENGINE_EXPORT void ZomlyMessengerSendResponse(ZomlyMessengerRef messenger, const ZomlyResponseHandle *handle,
                                                    const uint8_t *data, size_t data_size);
// A null callback removes the channel's handler.
ZOMLY_ENGINE_EXPORT void ZomlyMessengerSetCallback(ZomlyMessengerRef messenger, const char *channel,
                                                   ZomlyMessageCallback callback, void *user_data);

// Registrar.
ZOMLY_ENGINE_EXPORT ZomlyMessengerRef ZomlyPluginRegistrarGetMessenger(ZomlyPluginRegistrarRef registrar);
// The view of the engine, or null while it has none.
ZOMLY_ENGINE_EXPORT ZomlyViewRef ZomlyPluginRegistrarGetView(ZomlyPluginRegistrarRef registrar);
ZOMLY_ENGINE_EXPORT const char *ZomlyPluginRegistrarGetName(ZomlyPluginRegistrarRef registrar);
// Called when the engine shuts down, before the registrar goes away: the plug-in deletes what it owns.
typedef void (*ZomlyRegistrarDestroyedCallback)(ZomlyPluginRegistrarRef registrar, void *user_data);
ZOMLY_ENGINE_EXPORT void ZomlyPluginRegistrarSetDestructionHandler(ZomlyPluginRegistrarRef registrar,
                                                                   ZomlyRegistrarDestroyedCallback callback, void *user_data);
// True when the delegate handled the message and set *result.
typedef bool (*ZomlyWindowProcDelegate)(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam,
                                        void *user_data, int64_t *result);
ZOMLY_ENGINE_EXPORT void ZomlyPluginRegistrarRegisterTopLevelWindowProcDelegate(ZomlyPluginRegistrarRef registrar,
                                                                                ZomlyWindowProcDelegate delegate,
                                                                                void *user_data);
ZOMLY_ENGINE_EXPORT void ZomlyPluginRegistrarUnregisterTopLevelWindowProcDelegate(ZomlyPluginRegistrarRef registrar,
                                                                                  ZomlyWindowProcDelegate delegate);

#ifdef __cplusplus
}
#endif
