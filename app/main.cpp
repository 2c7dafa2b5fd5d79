// The application's entry, run by the engine inside the host's view.
#include "util/DesktopMenu.h"

#include <engine/AppBinding.h>
#include <engine/EngineApi.h>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> g_root;

// Stands in for the root view until the client's screens arrive.
QWidget *placeholderRoot(QWidget *parent)
{
    auto *root = new QLabel(QStringLiteral("Zomly"), parent);
    root->setObjectName(QStringLiteral("ZomlyApp"));
    root->setAlignment(Qt::AlignCenter);
    root->setAutoFillBackground(true);
    root->setStyleSheet(QStringLiteral("QLabel#ZomlyApp { background: #0E0E12; color: #FF5A3C;"
                                       " font-size: 48px; font-weight: 800; }"));
    return root;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ZomlyAppMain(const ZomlyAppContext *context)
{
    if (!context || context->struct_size < sizeof(ZomlyAppContext))
        return 1;
    engine::AppBinding::initialize(context);
    if (auto *view = static_cast<QWidget *>(context->view)) {
        g_root = placeholderRoot(view);
        if (view->layout())
            view->layout()->addWidget(g_root);
    }
    DesktopMenu::init([]() -> QWidget * { return g_root; });
    return 0;
}
