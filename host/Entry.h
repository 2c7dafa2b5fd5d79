#pragma once
// The host program's start and end: console, settings, the main window and the message loop.
#include "Embedder.h"
#include "PluginRegistration.h"

namespace host {

// Points the standard streams at a console of the process's own; here the terminal is the only console,
// so there is nothing to create and the streams stay as they are.
void CreateAndAttachConsole();

// Runs the host in an existing QApplication: 0 after the main window closed, 1 when it could not start.
int runHost(int argc, const char *const *argv, Embedder &embedder = Embedder::real(),
            const PluginList &plugins = defaultPlugins());

} // namespace host
