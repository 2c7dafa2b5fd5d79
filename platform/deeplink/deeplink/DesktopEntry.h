#pragma once
// Registers the program with the desktop as the handler of "zomly:" links: a desktop entry in the
// user's applications folder and the default handler for the scheme. Missing tools are not an error.
#include <QString>

namespace deeplink {

class DesktopEntry
{
public:
    static constexpr const char *fileName = "zomly.desktop";

    // The entry's text for a program at executable.
    static QString text(const QString &executable);
    // The user's applications folder (XDG data home).
    static QString defaultFolder();

    // Writes the entry when it is missing or names another program, then makes it the scheme's handler
    // (xdg-mime) and refreshes the desktop database, each only when the tool exists. True when the entry
    // on disk is current afterwards.
    static bool install(const QString &executable, const QString &folder = defaultFolder(), bool runTools = true);
};

} // namespace deeplink
