/*
 * Builds a desktop entry that points at a given executable and puts it into an applications
 * folder. install() compares the text from text() with the entry on disk and leaves a matching one
 * alone. Otherwise it replaces the entry and then, if asked, starts the desktop tools that
 * register it.
 */
#include "deeplink/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace deeplink {

namespace {

// The Exec key's quoting: inside double quotes, '"', '`', '$' and '\' are escaped; '%' is doubled.
QString quoted(const QString &path)
{
    // For example, /opt/a$b/100% becomes "/opt/a\$b/100%%", with the outer quotes included.
    QString out;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    return u'"' + out + u'"';
}

// Starts the tool detached and does not wait, so its outcome never reaches install().
void runIfPresent(const QString &tool, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (!path.isEmpty())
        QProcess::startDetached(path, args);
}

} // namespace

QString DesktopEntry::text(const QString &executable)
{
    // arg() fills %1 only; %u is no numbered marker and stays in the entry for the desktop to
    // replace with the link.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Zomly\n"
                          "Comment=Lives, videos and chat\n"
                          "Exec=%1 %u\n"
                          "Icon=zomly\n"
                          "Terminal=false\n"
                          "Categories=AudioVideo;Network;\n"
                          "MimeType=x-scheme-handler/zomly;\n"
                          "StartupWMClass=Zomly\n")
        .arg(quoted(executable));
}

QString DesktopEntry::defaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("applications"));
}

bool DesktopEntry::install(const QString &executable, const QString &folder, bool runTools)
{
    if (executable.isEmpty() || folder.isEmpty())
        return false;
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    const QByteArray wanted = text(executable).toUtf8();
    QFile current(path);
    // A matching entry returns before the tools, so they run only after a write.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == wanted)
        return true;
    current.close();
    if (!QDir().mkpath(folder))
        return false;
    // QSaveFile replaces the target only on commit(), so a failed write leaves the old entry
    // whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(wanted) != wanted.size() || !out.commit())
        return false;
    if (runTools) {
        runIfPresent(QStringLiteral("xdg-mime"),
                     {QStringLiteral("default"), QString::fromLatin1(fileName), QStringLiteral("x-scheme-handler/zomly")});
        runIfPresent(QStringLiteral("update-desktop-database"), {folder});
    }
    return true;
}

} // namespace deeplink
