#pragma once
// Desktop self-update: the description of the latest build on the downloads base, the offer, the download
// into a private folder, the SHA-256 check, and the installer started before the program ends.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

// A failed check or download, for callers that asked for errors.
class DesktopUpdateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class DesktopUpdate
{
public:
    struct Version
    {
        QString version; // "1.0.123"
        QString build;   // "123"
    };

    // Installed from the platform's store; this platform has none, so never.
    static bool fromStore();
    static bool supported() { return !fromStore(); }

    // The running program's version and build, as the host reports them ("1.0.123+123").
    static Version running();
    // The build setting, or ZOMLY_DOWNLOADS_BASE from the environment (local runs and tests).
    static QString downloadsBase();

    // The description when a newer build is offered, else none; failures give none unless throwErrors.
    static QCoro::Task<std::optional<QJsonObject>> check(bool throwErrors = false);
    static QCoro::Task<void> show(QWidget *context, QJsonObject description);
    static QCoro::Task<void> openStore();

    // "build" read as an integer through its text form; 0 when absent or not an integer.
    static qint64 buildNumber(const QJsonValue &build);
    static bool offers(const QJsonObject &description, const QString &runningBuild);

    // Where the installer of a build is saved: a folder of this user's alone.
    static QString installerPath(qint64 build);
    // Downloads, verifies and starts the installer, then ends the program. Raises DesktopUpdateError.
    static QCoro::Task<void> install(QJsonObject description, std::function<void(qint64, qint64)> progress);

    // Tests: how the program ends, and how long a download may stall.
    static void setExitHandler(std::function<void(int)> handler);
    static void setIdleTimeoutMs(int ms);

    // The dialogs, which live with the screens (component/DesktopDialogs); the entry sets them once.
    struct Screens
    {
        // The update dialog over the screen of `context`, closed only by "Mais tarde"; completes then.
        std::function<QCoro::Task<void>(QWidget *context, QJsonObject description, QString runningVersion)> update;
        // The About dialog; true when the member chose the update check.
        std::function<QCoro::Task<bool>(QWidget *context, Version running)> about;
        // Opens the progress dialog of a manual check and returns what closes it (only it).
        std::function<std::function<void()>(QWidget *context)> progress;
        // The outcome of a manual check, with one "OK".
        std::function<QCoro::Task<void>(QWidget *context, QString title, QString message)> result;
    };
    static Screens screens;
    // True while an update dialog is open.
    static bool dialogShown();
};
