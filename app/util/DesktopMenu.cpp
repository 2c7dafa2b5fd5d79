#include "util/DesktopMenu.h"

#include "util/DesktopUpdate.h"
#include "util/I18n.h"

#include <engine/AppBinding.h>
#include <engine/MethodChannel.h>

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#ifndef ZOMLY_WEB_ADDRESS
#define ZOMLY_WEB_ADDRESS "zomly.com.br"
#endif

namespace {

DesktopMenu::Navigator g_navigator;
bool g_checking = false;
// Never destroyed at exit: the messenger it uses may be gone by then.
engine::MethodChannel *g_channel = nullptr;

const char *const style =
    "QDialog { background: #0D0A16; }"
    "QLabel { color: #F7F2F8; font-size: 14px; }"
    "QLabel[role=\"title\"] { font-size: 17px; font-weight: 700; }"
    "QLabel[role=\"logo\"] { color: #FF2D3D; font-size: 34px; font-weight: 800; }"
    "QLabel[role=\"muted\"] { color: #A8A0B4; }"
    "QLabel[role=\"dim\"] { color: #6F6880; font-size: 12.5px; }"
    "QPushButton { color: #F7F2F8; background: #FF2D3D; border: none; border-radius: 10px;"
    " padding: 8px 16px; font-weight: 700; }"
    "QPushButton[role=\"text\"] { color: #A8A0B4; background: transparent; padding: 8px 4px;"
    " font-size: 13px; font-weight: 600; }"
    "QProgressBar { background: #24FFFFFF; border: none; border-radius: 2px; max-height: 4px; }"
    "QProgressBar::chunk { background: #FF2D3D; border-radius: 2px; }";

QDialog *dialog(QWidget *context, const char *name)
{
    auto *d = new QDialog(context ? context->window() : nullptr);
    d->setObjectName(QString::fromLatin1(name));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setModal(true);
    d->setStyleSheet(QString::fromLatin1(style));
    return d;
}

bool shown(const QPointer<QWidget> &w)
{
    return w && w->isVisible();
}

QCoro::Task<void> answer(QString method, std::shared_ptr<engine::MethodResult> result)
{
    QWidget *screen = g_navigator ? g_navigator() : nullptr;
    QPointer<QWidget> context(screen);
    if (context) {
        try {
            if (method == QLatin1String("about"))
                co_await DesktopMenu::showAbout(context);
            else if (method == QLatin1String("checkUpdates") && shown(context))
                co_await DesktopMenu::checkUpdates(context);
        } catch (...) {
        }
    }
    result->success();
}

} // namespace

void DesktopMenu::init(Navigator navigator)
{
    g_navigator = std::move(navigator);
    delete g_channel;
    g_channel = nullptr;
    if (engine::BinaryMessenger *messenger = engine::AppBinding::messenger()) {
        g_channel = new engine::MethodChannel(messenger, "zomly/menu");
        g_channel->setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            answer(QString::fromStdString(call.method), std::shared_ptr<engine::MethodResult>(std::move(r)));
        });
    }
    labels();
    static bool listening = false;
    if (!listening) {
        listening = true;
        QObject::connect(&I18n::instance(), &I18n::changed, &I18n::instance(), [] { labels(); });
    }
}

void DesktopMenu::labels()
{
    if (!g_channel)
        return;
    g_channel->invokeMethod("labels", engine::EncodableMap{
                                          {"help", I18n::t(QStringLiteral("Ajuda")).toStdString()},
                                          {"about", I18n::t(QStringLiteral("Sobre o Zomly")).toStdString()},
                                          {"check", I18n::t(QStringLiteral("Verificar se há atualizações...")).toStdString()},
                                      });
}

bool DesktopMenu::checking()
{
    return g_checking;
}

QCoro::Task<void> DesktopMenu::showAbout(QWidget *context)
{
    QPointer<QWidget> ctx(context);
    const DesktopUpdate::Version version = DesktopUpdate::running();
    if (!shown(ctx))
        co_return;
    QDialog *d = dialog(ctx, "AboutDialog");
    d->setFixedWidth(320);
    auto *layout = new QVBoxLayout(d);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    auto *logo = DesktopUpdateDialog::label(QStringLiteral("Zomly"), "logo");
    logo->setFixedHeight(48);
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    auto *v = DesktopUpdateDialog::label(I18n::t(QStringLiteral("Versão {0} ({1})"), {version.version, version.build}), "muted");
    v->setObjectName(QStringLiteral("version"));
    v->setAlignment(Qt::AlignCenter);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(v);
    auto *web = DesktopUpdateDialog::label(QStringLiteral(ZOMLY_WEB_ADDRESS), "dim");
    web->setAlignment(Qt::AlignCenter);
    layout->addWidget(web);
    auto *buttons = new QHBoxLayout;
    auto *check = new QPushButton(I18n::t(QStringLiteral("Verificar se há atualizações")));
    check->setObjectName(QStringLiteral("check"));
    check->setProperty("role", "text");
    auto *close = new QPushButton(I18n::t(QStringLiteral("Fechar")));
    close->setObjectName(QStringLiteral("close"));
    buttons->addWidget(check);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    bool wantsCheck = false;
    QObject::connect(check, &QPushButton::clicked, d, [d, &wantsCheck] {
        wantsCheck = true;
        d->accept();
    });
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::reject);
    d->open();
    co_await qCoro(d, &QDialog::finished);
    if (wantsCheck && shown(ctx))
        co_await checkUpdates(ctx);
}

QCoro::Task<void> DesktopMenu::checkUpdates(QWidget *context)
{
    if (DesktopUpdate::fromStore()) {
        co_await DesktopUpdate::openStore();
        co_return;
    }
    if (g_checking || DesktopUpdateDialog::exists())
        co_return;
    g_checking = true;
    QPointer<QWidget> ctx(context);

    QPointer<QDialog> progress = dialog(ctx, "CheckProgressDialog");
    {
        auto *layout = new QHBoxLayout(progress);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(14);
        auto *spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(60);
        layout->addWidget(spinner);
        layout->addWidget(DesktopUpdateDialog::label(I18n::t(QStringLiteral("Verificando atualizações..."))));
        progress->open();
    }

    const DesktopUpdate::Version version = DesktopUpdate::running();
    std::optional<QJsonObject> result;
    QString error;
    try {
        result = co_await DesktopUpdate::check(true);
    } catch (...) {
        error = I18n::t(QStringLiteral("Não foi possível verificar agora. Confira a conexão e tente de novo."));
    }
    // Only the progress dialog itself, never whatever the member has on top by now.
    if (progress && progress->isVisible())
        progress->close();
    g_checking = false;

    if (!shown(ctx))
        co_return;
    if (result) {
        co_await DesktopUpdate::show(ctx, *result);
        co_return;
    }
    QDialog *d = dialog(ctx, "CheckResultDialog");
    d->setFixedWidth(340);
    auto *layout = new QVBoxLayout(d);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = DesktopUpdateDialog::label(error.isEmpty() ? I18n::t(QStringLiteral("Você está em dia"))
                                        : I18n::t(QStringLiteral("Verificar se há atualizações")),
                        "title");
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    auto *message = DesktopUpdateDialog::label(error.isEmpty()
                              ? I18n::t(QStringLiteral("O Zomly já está na versão mais recente ({0})."), {version.version})
                              : error);
    message->setObjectName(QStringLiteral("message"));
    layout->addWidget(message);
    auto *ok = new QPushButton(I18n::t(QStringLiteral("OK")));
    ok->setObjectName(QStringLiteral("ok"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->open();
    co_await qCoro(d, &QDialog::finished);
}
