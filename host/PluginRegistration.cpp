#include "PluginRegistration.h"

#include "Embedder.h"

#include <QtDebug>

extern "C" void ZomlyFxPluginCApiRegisterWithRegistrar(ZomlyPluginRegistrarRef registrar);

namespace host {

const PluginList &defaultPlugins()
{
    // The platform plug-ins other than the effects are not built here; their rows stay so that the order
    // and the names are the ones the application's channels expect.
    static const PluginList plugins = {
        {"ZomlyDeepLinksPlugin", nullptr},
        {"ZomlySoundPlayerPlugin", nullptr},
        {"ZomlyFileDialogPlugin", nullptr},
        {"ZomlyIdentitySignInPlugin", nullptr},
        {"ZomlyIdentityCorePlugin", nullptr},
        {"ZomlyHeadlessWebViewPlugin", nullptr},
        {"ZomlyWebRtcPlugin", nullptr},
        {"ZomlyLocationPlugin", nullptr},
        {"ZomlyFxPluginCApi", &ZomlyFxPluginCApiRegisterWithRegistrar},
        {"ZomlySharePlugin", nullptr},
        {"ZomlyUrlLauncherPlugin", nullptr},
        {"ZomlyVideoPlayerPlugin", nullptr},
    };
    return plugins;
}

void RegisterPlugins(Embedder &embedder, ZomlyEngineRef engine, const PluginList &plugins)
{
    for (const PluginEntry &plugin : plugins) {
        ZomlyPluginRegistrarRef registrar = embedder.registrar(engine, plugin.name);
        if (!plugin.entry) {
            qDebug("host: plug-in %s is absent from this build", plugin.name);
            continue;
        }
        plugin.entry(registrar);
    }
}

} // namespace host
