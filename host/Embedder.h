#pragma once
// The engine operations the host window calls, behind an interface so that tests can record them.
#include "ProjectSettings.h"

#include <engine/BinaryMessenger.h>
#include <engine/EngineApi.h>

#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace host {

class Embedder
{
public:
    virtual ~Embedder() = default;

    // The engine of the process's embedding library.
    static Embedder &real();

    virtual ZomlyEngineRef createEngine(const ProjectSettings &settings) = 0;
    // Physical pixels; the controller takes the engine over.
    virtual ZomlyViewControllerRef createViewController(int width, int height, ZomlyEngineRef engine) = 0;
    virtual void destroyViewController(ZomlyViewControllerRef controller) = 0;
    virtual ZomlyEngineRef engineOf(ZomlyViewControllerRef controller) = 0;
    // The view's widget, to embed; null when the controller has no view.
    virtual QWidget *viewWidget(ZomlyViewControllerRef controller) = 0;
    virtual engine::BinaryMessenger *messenger(ZomlyEngineRef engine) = 0;
    virtual ZomlyPluginRegistrarRef registrar(ZomlyEngineRef engine, const char *pluginName) = 0;
    virtual void setNextFrameCallback(ZomlyEngineRef engine, std::function<void()> callback) = 0;
    virtual void forceRedraw(ZomlyViewControllerRef controller) = 0;
    virtual std::optional<int64_t> handleTopLevelWindowProc(ZomlyViewControllerRef controller, QWidget *window,
                                                            uint32_t message, uint64_t wparam, int64_t lparam) = 0;
    virtual void reloadSystemFonts(ZomlyEngineRef engine) = 0;
    virtual uint32_t monitorDpi(QPoint point) = 0;
};

} // namespace host
