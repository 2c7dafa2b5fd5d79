#pragma once
// Desktop self-update: the description of the latest build on the downloads base, the offer dialog, the
// download into a private folder, the SHA-256 check, and the installer started before the program ends.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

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
};

// The offer, then the download state; it cannot be closed except by "Mais tarde".
class DesktopUpdateDialog : public QDialog
{
public:
    DesktopUpdateDialog(const QJsonObject &description, const QString &runningVersion, QWidget *parent);
    ~DesktopUpdateDialog() override;

    // True while an update dialog exists.
    static bool exists();
    // A wrapping plain-text label of the desktop dialogs; `role` picks its look in their style sheets.
    static QLabel *label(const QString &text, const char *role = nullptr);

    bool downloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    QString errorText() const { return m_error; }

    // "Atualizar agora": download, check and start the installer.
    void runUpdate();
    // Only "Mais tarde" closes it.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void _rebuild();
    QCoro::Task<void> _update();

    QJsonObject m_description;
    QString m_running;
    bool m_downloading = false;
    double m_progress = 0;
    QString m_error;

    QScrollArea *m_offer = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_downloadBox = nullptr;
    QLabel *m_downloadText = nullptr;
    QProgressBar *m_bar = nullptr;
};
