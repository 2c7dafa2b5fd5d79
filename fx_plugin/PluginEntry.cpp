// The exported registration entry of the effects plug-in: the "zomly/fx" channel and the plug-in object,
// which the registrar owns from then on.
#include <engine/EngineApi.h>
#include <engine/MethodChannel.h>
#include <engine/PluginRegistrar.h>

#include <memory>

#include "ZomlyFxPlugin.h"

extern "C" __attribute__((visibility("default"))) void
ZomlyFxPluginCApiRegisterWithRegistrar(ZomlyPluginRegistrarRef registrarRef)
{
    engine::PluginRegistrar *registrar = engine::PluginRegistrar::forRef(registrarRef);
    if (!registrar)
        return;
    auto channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), "zomly/fx");
    registrar->addPlugin(std::make_unique<fx::ZomlyFxPlugin>(registrar, std::move(channel)));
}
