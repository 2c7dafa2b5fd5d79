#include "util/CardTokenIo.h"

#include "util/Api.h"
#include "util/Completion.h"
#include "webview/HeadlessPage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace {

QPointer<HeadlessPage> s_page;
std::shared_ptr<Completion> s_ready;
int s_nextCall = 1;

QJsonObject failure(const char *code)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromLatin1(code)}};
}

// A JSON text as a JS string literal (line and paragraph separators escaped for older parsers).
QString stringLiteral(const QString &text)
{
    QByteArray arr = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString lit = QString::fromUtf8(arr.mid(1, arr.size() - 2));
    arr.fill('\0');
    lit.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return lit;
}

void scrub(QString &s)
{
    s.fill(QChar(u'\0'));
    s.clear();
}

// Polls the page every kPollMs until it has the outcome of this call.
void poll(QPointer<HeadlessPage> page, int id, std::shared_ptr<Completion> done, std::shared_ptr<QVariant> out)
{
    if (!page || done->completed())
        return;
    page->run(CardTokenIo::pollScript(id), [page, id, done, out](const QVariant &v) {
        if (done->completed())
            return;
        if (v.isValid() && !v.isNull()) {
            *out = v;
            done->complete();
            return;
        }
        QTimer::singleShot(CardTokenIo::kPollMs, page, [page, id, done, out] { poll(page, id, done, out); });
    });
}

struct Offline : std::runtime_error
{
    Offline() : std::runtime_error("card page") {}
};

} // namespace

QUrl CardTokenIo::pageUrl()
{
    QUrl u = Api::endpoint();
    u.setPath(QStringLiteral("/public/pay/card.html"));
    u.setQuery(QString());
    u.setFragment(QString());
    return u;
}

bool CardTokenIo::hasPage()
{
    return bool(s_page);
}

std::shared_ptr<Completion> CardTokenIo::_controller()
{
    if (s_ready)
        return s_ready;
    std::shared_ptr<Completion> ready = Completion::make();
    s_ready = ready;
    auto *page = new HeadlessPage(pageUrl());
    s_page = page;
    std::weak_ptr<Completion> weak = ready;
    QObject::connect(page, &HeadlessPage::ready, page, [weak] {
        if (auto r = weak.lock())
            r->complete();
    });
    QObject::connect(page, &HeadlessPage::failed, page, [weak](const QString &) {
        if (auto r = weak.lock())
            r->complete(std::make_exception_ptr(Offline()));
    });
    // Web engine objects must go before the application does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, page, [page] { delete page; });
    page->start();
    return ready;
}

QString CardTokenIo::startScript(int id, const QJsonObject &data)
{
    QString json = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    QString lit = stringLiteral(json);
    scrub(json);
    QString script = QStringLiteral(
                         "(function(){var id=%1;var calls=window.__zomlyCalls=window.__zomlyCalls||{};"
                         "var put=function(r){calls[id]=r;};"
                         "var fail=function(e){put({error:String((e&&e.message)||e||'error')});};"
                         "try{var data=%2;"
                         "Promise.resolve(window.zomlyCardToken(data)).then(function(v){"
                         "put({kind:v===null?'null':typeof v,text:typeof v==='string'?v:null});},fail);}"
                         "catch(e){fail(e);}return true;})()")
                         .arg(id)
                         .arg(lit);
    scrub(lit);
    return script;
}

QString CardTokenIo::pollScript(int id)
{
    return QStringLiteral("(function(){var c=window.__zomlyCalls;var r=c&&c[%1];"
                          "if(!r)return null;delete c[%1];return r;})()")
        .arg(id);
}

QJsonObject CardTokenIo::outcome(const QVariant &polled, bool *offline)
{
    *offline = false;
    const QVariantMap r = polled.toMap();
    const QVariant error = r.value(QStringLiteral("error"));
    if (polled.typeId() != QMetaType::QVariantMap || (error.isValid() && !error.isNull()))
        return failure("token");
    const QString kind = r.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("undefined") || kind == QLatin1String("null"))
        return failure("token");
    if (kind != QLatin1String("string")) {
        *offline = true;
        return failure("offline");
    }
    const QString text = r.value(QStringLiteral("text")).toString();
    if (text.isEmpty())
        return failure("token");
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *offline = true;
        return failure("offline");
    }
    return doc.object();
}

QCoro::Task<QJsonObject> CardTokenIo::cardToken(QJsonObject data)
{
    bool offline = false;
    QJsonObject result;
    try {
        std::shared_ptr<Completion> ready = _controller();
        auto loading = ready->wait(kLoadMs);
        const bool loaded = co_await std::move(loading);
        // The page must still be the one on the configured origin before card data goes in.
        QPointer<HeadlessPage> page = s_page;
        if (!loaded || ready->failed() || ready != s_ready || !page || !page->atOrigin())
            throw Offline();
        const int id = s_nextCall++;
        QString script = startScript(id, data);
        data = QJsonObject();
        auto done = Completion::make();
        auto out = std::make_shared<QVariant>();
        page->run(script, [page, id, done, out](const QVariant &) { poll(page, id, done, out); });
        scrub(script);
        auto calling = done->wait(kCallMs);
        const bool answered = co_await std::move(calling);
        if (!answered)
            throw Offline();
        result = outcome(*out, &offline);
    } catch (...) {
        offline = true;
    }
    if (offline) {
        auto closing = closeCardToken();
        co_await std::move(closing);
        co_return failure("offline");
    }
    co_return result;
}

QCoro::Task<void> CardTokenIo::closeCardToken()
{
    QPointer<HeadlessPage> page = s_page;
    s_page = nullptr;
    s_ready.reset();
    if (page)
        page->deleteLater();
    co_return;
}
