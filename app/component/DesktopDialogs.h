#pragma once
// The dialogs of the desktop update and of the help menu, over the route stack like every other dialog:
// the update offer and its download, the About dialog, and the progress and result of a manual check.
#include "component/Ui/Ui.h"
#include "util/DesktopUpdate.h"

#include <QJsonObject>
#include <QString>

class QLabel;
class QProgressBar;
class QScrollArea;

// The offer, then the download state; only "Mais tarde" closes it.
class DesktopUpdateDialog : public UiView
{
    Q_OBJECT
public:
    DesktopUpdateDialog(const QJsonObject &description, const QString &runningVersion, QWidget *parent = nullptr);

    // A wrapping plain-text label of the desktop dialogs; `role` picks its look in their style sheet.
    static QLabel *label(const QString &text, const char *role = nullptr);

    bool downloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    QString errorText() const { return m_error; }

    // "Atualizar agora": download, check and start the installer.
    void runUpdate();

protected:
    void _rebuild() override;

private:
    QCoro::Task<void> _update();

    QJsonObject m_description;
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

namespace DesktopDialogs {

// DesktopUpdate's screens, installed by the entry.
DesktopUpdate::Screens screens();

} // namespace DesktopDialogs
