#pragma once
// The decisions behind the platform calls of the host, as pure functions, and their Linux sources.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Origin and size in logical units (96 DPI) to physical pixels at a monitor's DPI, each product truncated.
QRect scaleWindowRect(QPoint origin, QSize size, uint32_t dpi);

// Dark title bar when the app theme value is 0; none when the value could not be read (keep the default).
std::optional<bool> darkTitleBar(std::optional<uint32_t> appsUseLightTheme);
// The desktop colour scheme (0 no preference, 1 prefer dark, 2 prefer light) as the light-theme value.
std::optional<uint32_t> appsUseLightThemeFromColorScheme(std::optional<uint32_t> colorScheme);
// The desktop's colour scheme, read from the settings portal; none without a session bus or a portal.
std::optional<uint32_t> readDesktopColorScheme();

enum class ConsoleAction { None, Attached, Create };
// A program started from a console keeps it; one under a debugger without a console gets its own.
ConsoleAction consoleAction(bool attachedToParentConsole, bool debuggerPresent);
bool hasParentConsole();
bool debuggerPresent();

// UTF-8 of a zero-terminated UTF-16 text: at most 32,767 units; empty for none or invalid UTF-16.
std::string Utf8FromUtf16(const char16_t *text);
// The arguments without the program path, each as UTF-8; one that is not valid text becomes "".
std::vector<std::string> GetCommandLineArguments(int argc, const char *const *argv);

} // namespace host
