#include "util/Session.h"

#include "util/Api.h"
#include "util/Json.h"
#include "util/Prefs.h"
#include "util/Realtime.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace TokenStore {

namespace {

const QString kService = QStringLiteral("Zomly");
const QString kKey = QStringLiteral("security-token");
bool g_lastUsedKeychain = false;

struct JobDeleter
{
    void operator()(QKeychain::Job *j) const { j->deleteLater(); }
};

template<class J>
std::unique_ptr<J, JobDeleter> makeJob()
{
    std::unique_ptr<J, JobDeleter> job(new J(kService));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never the plain settings file
    job->setKey(kKey);
    return job;
}

QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error e = job->error();
    // Not found is an answer of a reachable secret service; anything else means it could not serve us.
    g_lastUsedKeychain = e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    co_return e;
}

std::optional<QString> readFile()
{
    QFile f(fallbackPath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString token = QString::fromUtf8(f.readAll()).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

void writeFile(const QString &token)
{
    const QString path = fallbackPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // Owner-only before a byte of the token is written.
    if (!f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        f.cancelWriting();
        return;
    }
    f.write(token.toUtf8());
    f.commit();
}

} // namespace

QString fallbackPath() { return Paths::support() + QStringLiteral("/secrets/security-token"); }

bool lastUsedKeychain() { return g_lastUsedKeychain; }

QCoro::Task<std::optional<QString>> read()
{
    auto job = makeJob<QKeychain::ReadPasswordJob>();
    if (co_await runJob(job.get()) == QKeychain::NoError) {
        const QString token = job->textData();
        if (!token.isEmpty())
            co_return token;
    }
    // Also when the secret service answers "not found": the token may have been kept while it was away.
    co_return readFile();
}

QCoro::Task<void> write(QString token)
{
    auto job = makeJob<QKeychain::WritePasswordJob>();
    job->setTextData(token);
    const QKeychain::Error e = co_await runJob(job.get());
    if (e == QKeychain::NoError)
        QFile::remove(fallbackPath()); // no second copy outside the secret service
    else if (e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError)
        writeFile(token);
    // A secret service that refused us (access denied) is not bypassed: the token then lasts this run only.
}

QCoro::Task<void> remove()
{
    auto job = makeJob<QKeychain::DeletePasswordJob>();
    co_await runJob(job.get());
    QFile::remove(fallbackPath());
}

} // namespace TokenStore

Session &Session::instance()
{
    static Session *self = new Session;
    return *self;
}

QCoro::Task<void> Session::start(QJsonValue reply)
{
    const auto token = Json::str(Json::map(reply).value_or(QJsonObject{}).value(QStringLiteral("securityToken")));
    if (!token || token->isEmpty())
        throw std::runtime_error("login reply without a security token");
    Api::securityToken = *token;
    co_await TokenStore::write(*token);
    co_await refresh();
}

QCoro::Task<bool> Session::restore()
{
    Api::securityToken = co_await TokenStore::read();
    if (!Api::securityToken)
        co_return false;
    std::exception_ptr failure;
    bool rejected = false;
    try {
        co_await refresh();
        co_return true;
    } catch (const ApiException &e) {
        rejected = e.status == 401 || e.status == 403;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A token the service rejects is forgotten before the caller hears of it; any other failure keeps it.
    if (rejected)
        co_await clear();
    std::rethrow_exception(failure);
}

QCoro::Task<void> Session::refresh()
{
    const QJsonValue reply = co_await Api::get(QStringLiteral("/user/me"));
    if (!reply.isObject())
        throw std::runtime_error("user record is not a map");
    Session &self = instance();
    self.user = reply.toObject();
    emit self.changed();
}

QCoro::Task<void> Session::logout()
{
    try {
        co_await Api::post(QStringLiteral("/user/logout"));
    } catch (...) {
        // The server call may fail; the local sign-out happens regardless.
    }
    co_await clear();
}

namespace {

QList<std::function<void()>> &clearSteps()
{
    static QList<std::function<void()>> steps;
    return steps;
}

} // namespace

void Session::onClear(std::function<void()> forget) { clearSteps().append(std::move(forget)); }

QCoro::Task<void> Session::clear()
{
    Session &self = instance();
    Api::securityToken.reset();
    Realtime::close();
    for (const auto &forget : clearSteps())
        forget();
    self.user.reset();
    co_await TokenStore::remove();
    emit self.changed();
}

bool Session::isAdmin()
{
    const auto &u = instance().user;
    return u && Json::isTrue(*u, u"isAdmin");
}

bool Session::isStreamer()
{
    const auto &u = instance().user;
    return u && Json::isTrue(*u, u"isStreamer");
}

QList<QJsonObject> Session::agencies()
{
    const auto &u = instance().user;
    if (!u)
        return {};
    return Json::maps(Json::list(*u, u"agencies"));
}
