// The host program: one window running the client.
#include "Entry.h"
#include "TestProbe.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zomly"));
    // The version the application reports: version before the "+", build number after it.
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOMLY_VERSION "+" ZOMLY_BUILD_NUMBER));
    // Closing the window ends the program, not the last window closing (dialogs of the application).
    QApplication::setQuitOnLastWindowClosed(false);
    host::TestProbe::installFromEnvironment();
    return host::runHost(argc, argv);
}
