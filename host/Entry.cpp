/*
 * Starts the host inside an existing QApplication: it settles the console, gathers settings and
 * arguments, creates the main window and runs the event loop, then destroys the window before
 * returning.
 */
#include "Entry.h"

#include "HostWindow.h"
#include "Platform.h"

#include <QApplication>

namespace host {

void CreateAndAttachConsole()
{
    ZomlyResyncOutputStreams();
}

int runHost(int argc, const char *const *argv, Embedder &embedder, const PluginList &plugins)
{
    if (consoleAction(hasParentConsole(), debuggerPresent()) == ConsoleAction::Create)
        CreateAndAttachConsole();
    // No apartment to enter here: the platform thread is simply the Qt application's thread.

    ProjectSettings settings = projectSettingsFor("data");
    settings.entryPointArguments = GetCommandLineArguments(argc, argv);

    auto window = std::make_unique<HostWindow>(settings, embedder, plugins);
    if (!window->Create(QStringLiteral("Zomly"), {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->SetQuitOnClose(true);
    // The loop's own exit code is dropped; once the window was created the result is 0.
    QApplication::exec();
    window.reset();
    return 0;
}

} // namespace host
