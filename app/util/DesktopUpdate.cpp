#include "util/DesktopUpdate.h"

#include "util/I18n.h"
#include "util/Prefs.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cmath>

#ifndef ZOMLY_DOWNLOADS_BASE
#define ZOMLY_DOWNLOADS_BASE "https://downloads.zomly.com.br"
#endif
#ifndef ZOMLY_VERSION
#define ZOMLY_VERSION "1.0.0"
#endif
#ifndef ZOMLY_BUILD_NUMBER
#define ZOMLY_BUILD_NUMBER "0"
#endif
#ifndef ZOMLY_STORE_PRODUCT_ID
#define ZOMLY_STORE_PRODUCT_ID "9NZOMLY0000"
#endif

namespace {

int g_idleTimeoutMs = 60000;
int g_dialogs = 0;

std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// One manager for the role, alive for the whole program: awaited replies never die with a dialog.
QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager;
    return *manager;
}

// https anywhere; http only on the loopback (local runs and tests).
bool allowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString baseWithoutSlash()
{
    QString base = DesktopUpdate::downloadsBase();
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

const char *const downloadError = "Não foi possível baixar a atualização. Confira a conexão e tente de novo.";

} // namespace

bool DesktopUpdate::fromStore()
{
    return false;
}

DesktopUpdate::Version DesktopUpdate::running()
{
    const QString v = QCoreApplication::applicationVersion();
    const qsizetype plus = v.indexOf('+');
    if (plus > 0)
        return {v.left(plus), v.mid(plus + 1)};
    return {QStringLiteral(ZOMLY_VERSION), QStringLiteral(ZOMLY_BUILD_NUMBER)};
}

QString DesktopUpdate::downloadsBase()
{
    const QString env = qEnvironmentVariable("ZOMLY_DOWNLOADS_BASE");
    return env.isEmpty() ? QStringLiteral(ZOMLY_DOWNLOADS_BASE) : env;
}

qint64 DesktopUpdate::buildNumber(const QJsonValue &build)
{
    if (build.isDouble()) {
        const double d = build.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return 0;
    }
    if (build.isString()) {
        bool ok = false;
        const qint64 n = build.toString().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

bool DesktopUpdate::offers(const QJsonObject &description, const QString &runningBuild)
{
    bool ok = false;
    qint64 current = runningBuild.toLongLong(&ok);
    if (!ok)
        current = 0;
    return current < buildNumber(description.value(QStringLiteral("build")));
}

QCoro::Task<std::optional<QJsonObject>> DesktopUpdate::check(bool throwErrors)
{
    if (fromStore())
        co_return std::nullopt;
    try {
        const Version version = running();
        QUrl url(baseWithoutSlash() + QStringLiteral("/latest-windows.json"));
        if (!allowedUrl(url))
            throw DesktopUpdateError("downloads base refused");
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setTransferTimeout(10000);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network().get(request);
        co_await reply;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
            throw DesktopUpdateError("update check failed");
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        if (!doc.isObject())
            co_return std::nullopt;
        const QJsonObject description = doc.object();
        if (!offers(description, version.build))
            co_return std::nullopt;
        co_return description;
    } catch (...) {
        if (throwErrors)
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<void> DesktopUpdate::show(QWidget *context, QJsonObject description)
{
    QPointer<QWidget> ctx(context);
    const Version version = running();
    if (!ctx || !ctx->isVisible())
        co_return;
    auto *dialog = new DesktopUpdateDialog(description, version.version, ctx->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
}

QCoro::Task<void> DesktopUpdate::openStore()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-windows-store://pdp/?productid=" ZOMLY_STORE_PRODUCT_ID)));
    co_return;
}

QString DesktopUpdate::installerPath(qint64 build)
{
    // Not the shared temporary folder: another user could swap the file between the check and the start.
    const QString dir = Paths::cache() + QStringLiteral("/updates");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir + QStringLiteral("/zomly-") + QString::number(build) + QStringLiteral(".exe");
}

QCoro::Task<void> DesktopUpdate::install(QJsonObject description, std::function<void(qint64, qint64)> progress)
{
    const qint64 build = buildNumber(description.value(QStringLiteral("build")));
    const QString file = description.value(QStringLiteral("file")).toString();
    // The file name is one path segment of the downloads base, nothing else.
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") || file.contains('/')
        || file.contains('\\'))
        throw DesktopUpdateError("bad installer name");
    const QUrl url(baseWithoutSlash() + '/' + QString::fromLatin1(QUrl::toPercentEncoding(file)));
    if (!allowedUrl(url))
        throw DesktopUpdateError("installer address refused");

    const QString path = installerPath(build);
    auto out = std::make_shared<QFile>(path);
    if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DesktopUpdateError("cannot write the installer");
    out->setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QNetworkRequest request(url);
    // No limit on the whole download, but one on silence: a stalled transfer ends in an error.
    request.setTransferTimeout(g_idleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network().get(request);
    bool writeFailed = false;
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, out, &writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (out->write(chunk) != chunk.size())
            writeFailed = true;
    });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    co_await reply;
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    if (reply->isOpen())
        out->write(reply->readAll());
    out->close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || writeFailed)
        throw DesktopUpdateError("download failed");

    QFile in(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in))
        throw DesktopUpdateError("cannot read the installer");
    in.close();
    if (QString::fromLatin1(hash.result().toHex()) != description.value(QStringLiteral("sha256")).toString())
        throw DesktopUpdateError("digest mismatch");

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QProcess::startDetached(path, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART")}))
        throw DesktopUpdateError("cannot start the installer");
    if (exitHandler())
        exitHandler()(0);
    else
        QCoreApplication::exit(0);
}

void DesktopUpdate::setExitHandler(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}

void DesktopUpdate::setIdleTimeoutMs(int ms)
{
    g_idleTimeoutMs = ms;
}

// The dialog.

namespace {

const char *const dialogStyle =
    "QDialog { background: #0D0A16; }"
    "QLabel { color: #F7F2F8; font-size: 14px; }"
    "QLabel[role=\"title\"] { font-size: 18px; font-weight: 700; }"
    "QLabel[role=\"heading\"] { font-weight: 800; }"
    "QLabel[role=\"muted\"] { color: #A8A0B4; }"
    "QLabel[role=\"dim\"] { color: #6F6880; font-size: 12.5px; }"
    "QLabel[role=\"error\"] { color: #FF2D3D; }"
    "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
    "QPushButton { color: #F7F2F8; background: #FF2D3D; border: none; border-radius: 10px;"
    " padding: 8px 16px; font-weight: 700; }"
    "QPushButton[role=\"muted\"] { color: #A8A0B4; background: transparent; }"
    "QProgressBar { background: #24FFFFFF; border: none; border-radius: 2px; max-height: 4px; }"
    "QProgressBar::chunk { background: #FF2D3D; border-radius: 2px; }";

} // namespace

QLabel *DesktopUpdateDialog::label(const QString &text, const char *role)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (role)
        l->setProperty("role", role);
    return l;
}

DesktopUpdateDialog::DesktopUpdateDialog(const QJsonObject &description, const QString &runningVersion,
                                         QWidget *parent)
    : QDialog(parent), m_description(description), m_running(runningVersion)
{
    ++g_dialogs;
    setObjectName(QStringLiteral("DesktopUpdateDialog"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setStyleSheet(QString::fromLatin1(dialogStyle));
    setFixedWidth(380);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(label(I18n::t(QStringLiteral("Atualização disponível")), "title"));

    auto *offer = new QWidget;
    auto *offerLayout = new QVBoxLayout(offer);
    offerLayout->setContentsMargins(0, 0, 0, 0);
    offerLayout->setSpacing(0);
    const QString version = description.value(QStringLiteral("version")).toVariant().toString();
    offerLayout->addWidget(label(I18n::t(QStringLiteral("Há uma versão nova do Zomly ({0}). Você está na {1}."),
                                         {version, runningVersion})));
    const QString notes = description.value(QStringLiteral("notes")).toVariant().toString();
    if (!notes.isEmpty()) {
        offerLayout->addSpacing(12);
        offerLayout->addWidget(label(I18n::t(QStringLiteral("Novidades")), "heading"));
        offerLayout->addSpacing(4);
        auto *n = label(notes, "muted");
        n->setObjectName(QStringLiteral("notes"));
        offerLayout->addWidget(n);
    }
    m_errorLabel = label(QString(), "error");
    m_errorLabel->setObjectName(QStringLiteral("error"));
    offerLayout->addSpacing(12);
    offerLayout->addWidget(m_errorLabel);
    m_offer = new QScrollArea;
    m_offer->setWidgetResizable(true);
    m_offer->setFrameShape(QFrame::NoFrame);
    m_offer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_offer->setWidget(offer);
    layout->addWidget(m_offer);

    m_downloadBox = new QWidget;
    auto *downloadLayout = new QVBoxLayout(m_downloadBox);
    downloadLayout->setContentsMargins(0, 0, 0, 0);
    downloadLayout->setSpacing(14);
    m_downloadText = label(QString());
    m_downloadText->setObjectName(QStringLiteral("downloadText"));
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    downloadLayout->addWidget(m_downloadText);
    downloadLayout->addWidget(m_bar);
    layout->addWidget(m_downloadBox);

    m_buttons = new QWidget;
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch();
    auto *later = new QPushButton(I18n::t(QStringLiteral("Mais tarde")));
    later->setObjectName(QStringLiteral("later"));
    later->setProperty("role", "muted");
    auto *now = new QPushButton(I18n::t(QStringLiteral("Atualizar agora")));
    now->setObjectName(QStringLiteral("updateNow"));
    now->setDefault(true);
    buttons->addWidget(later);
    buttons->addWidget(now);
    layout->addWidget(m_buttons);
    connect(later, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(now, &QPushButton::clicked, this, &DesktopUpdateDialog::runUpdate);
    _rebuild();
}

DesktopUpdateDialog::~DesktopUpdateDialog()
{
    --g_dialogs;
}

bool DesktopUpdateDialog::exists()
{
    return g_dialogs > 0;
}

void DesktopUpdateDialog::closeEvent(QCloseEvent *e)
{
    e->ignore();
}

void DesktopUpdateDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

void DesktopUpdateDialog::_rebuild()
{
    m_offer->setVisible(!m_downloading);
    m_buttons->setVisible(!m_downloading);
    m_downloadBox->setVisible(m_downloading);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // As tall as its content, scrolling only beyond 360.
    if (QWidget *content = m_offer->widget()) {
        content->setFixedWidth(380 - 48);
        content->adjustSize();
        m_offer->setFixedHeight(qMin(360, content->sizeHint().height()));
    }
    m_downloadText->setText(m_progress >= 1
                                ? I18n::t(QStringLiteral("Abrindo o instalador..."))
                                : I18n::t(QStringLiteral("Baixando a atualização... {0}%"),
                                          {QString::number(qRound(m_progress * 100))}));
    if (m_progress > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(qRound(m_progress * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
}

void DesktopUpdateDialog::runUpdate()
{
    if (m_downloading)
        return;
    _update();
}

QCoro::Task<void> DesktopUpdateDialog::_update()
{
    QPointer<DesktopUpdateDialog> self(this);
    m_downloading = true;
    m_progress = 0;
    m_error.clear();
    _rebuild();
    try {
        co_await DesktopUpdate::install(m_description, [self](qint64 received, qint64 total) {
            if (self && total > 0) {
                self->m_progress = double(received) / double(total);
                self->_rebuild();
            }
        });
    } catch (...) {
        if (!self)
            co_return;
        self->m_downloading = false;
        self->m_error = I18n::t(QString::fromUtf8(downloadError));
        self->_rebuild();
    }
}
