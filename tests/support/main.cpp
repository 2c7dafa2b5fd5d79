// Test entry: a headless Qt application around GoogleTest.
#include <QApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // ctest runs the binaries in parallel: each gets its own preference store, data (token file) and cache.
    const QByteArray self = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toUtf8();
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray base = qgetenv(var);
        if (!base.isEmpty())
            qputenv(var, base + '/' + self);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZomlyTests");
    QCoreApplication::setApplicationName("zomly-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
