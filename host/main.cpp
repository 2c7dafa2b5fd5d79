// The host program: one window running the client.
#include "Entry.h"
#include "TestProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

// With ZOMLY_START_MARK set, the first frame painted into a shown window is told on stderr, with the
// milliseconds since the program started (the start benchmark reads it).
class FirstFrameMark : public QObject
{
public:
    explicit FirstFrameMark(QObject *parent) : QObject(parent) { m_clock.start(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window()->isVisible()) {
            std::fprintf(stderr, "zomly: first frame %lld ms\n", static_cast<long long>(m_clock.elapsed()));
            std::fflush(stderr);
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char **argv)
{
    // The hidden card page's web engine shares GL contexts; it must be said before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zomly"));
    // The version the application reports: version before the "+", build number after it.
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOMLY_VERSION "+" ZOMLY_BUILD_NUMBER));
    // Closing the window ends the program, not the last window closing (dialogs of the application).
    QApplication::setQuitOnLastWindowClosed(false);
    if (qEnvironmentVariableIsSet("ZOMLY_START_MARK"))
        app.installEventFilter(new FirstFrameMark(&app));
    host::TestProbe::installFromEnvironment();
    return host::runHost(argc, argv);
}
