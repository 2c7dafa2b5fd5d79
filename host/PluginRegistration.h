#pragma once
// The native plug-ins in their fixed registration order.
#include <engine/EngineApi.h>

#include <vector>

namespace host {

class Embedder;

using PluginRegistrationEntry = void (*)(ZomlyPluginRegistrarRef registrar);

struct PluginEntry
{
    const char *name;
    // Null when the plug-in's library is not part of this build: it is registered as absent.
    PluginRegistrationEntry entry;
};

using PluginList = std::vector<PluginEntry>;

// The twelve plug-ins; the camera-effects plug-in is ninth, after the WebRTC plug-in it looks up.
const PluginList &defaultPlugins();

// Asks the engine for each plug-in's registrar, in order, and hands it to the plug-in's entry.
void RegisterPlugins(Embedder &embedder, ZomlyEngineRef engine, const PluginList &plugins = defaultPlugins());

} // namespace host
