#pragma once
// The start-up sequence behind the splash screen (minimum build, optional update, session restore)
// and the forced-update screen's way out.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

struct SplashNext
{
    enum Kind { UpdateRequired, Home, Login };
    Kind kind = Login;
    QString storeUrl; // UpdateRequired only
    QString whatsNew;
};

class SplashFlow
{
public:
    // GET "/version/windows": none on any failure or when the reply is not a map.
    static QCoro::Task<std::optional<QJsonObject>> version();
    // Whether this build is below the service's minimum; a build that is not a positive integer, or a
    // minimum that is absent or not a number, never forces.
    static bool forced(const std::optional<QJsonObject> &version, const QString &build);
    // The session restore and the first real screen.
    static QCoro::Task<SplashNext::Kind> openApp();
    // The sequence after Api::init (the caller's first step); optionalUpdate runs between the build check
    // and the restore.
    static QCoro::Task<SplashNext> run(std::function<QCoro::Task<void>()> optionalUpdate = {});
};

namespace UpdateTarget {

// The service's public web site, a setting of the build.
QUrl publicSite();
// Where "Atualizar agora" leads outside a store install: the store address when it is a web address,
// else the public site. Anything else the service sends (file:, custom schemes) is not opened.
QUrl of(const QString &storeUrl);

} // namespace UpdateTarget

#include "component/Ui/Ui.h"

#include <QImage>
#include <QPointer>

// The blocking screen of a build the service no longer accepts; it cannot be left.
class UpdateRequired : public UiView
{
    Q_OBJECT
public:
    UpdateRequired(std::optional<QString> message = std::nullopt, std::optional<QString> storeUrl = std::nullopt,
                   std::optional<QString> whatsNew = std::nullopt, QWidget *parent = nullptr);

    QString message() const;
    // Where the button leads (a store install goes to the store's own page instead).
    QUrl target() const;
    void open();

private:
    std::optional<QString> m_message, m_storeUrl, m_whatsNew;
};

// The first screen: logo and spinner while the start-up sequence runs, then Home, Login or UpdateRequired.
class Splash : public UiView
{
    Q_OBJECT
public:
    static constexpr int fadeMs = 400;

    explicit Splash(QWidget *parent = nullptr);
    bool started() const { return m_started; }

    // The optional desktop update: unless installed from a store, the check and, when a newer build is
    // offered and the splash is still shown, the update dialog. Always completes.
    static QCoro::Task<void> optionalUpdate(QPointer<QWidget> splash);
    // Tests replace the step (the check goes to the downloads base otherwise).
    static inline std::function<QCoro::Task<void>(QPointer<QWidget> splash)> optionalUpdateStep;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QCoro::Task<void> start();
    void go(QWidget *screen);
    bool m_started = false;
};
