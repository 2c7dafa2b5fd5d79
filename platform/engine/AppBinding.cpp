#include "AppBinding.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace engine {

namespace {

struct Binding
{
    std::unique_ptr<BinaryMessenger> messenger;
    QPointer<QWidget> view;
};

Binding &binding()
{
    static Binding b;
    return b;
}

} // namespace

void AppBinding::initialize(const ZomlyAppContext *context)
{
    if (!context)
        return;
    initialize(context->messenger, static_cast<QWidget *>(context->view));
}

void AppBinding::initialize(ZomlyMessengerRef messenger, QWidget *view)
{
    binding().messenger = messenger ? std::make_unique<BinaryMessenger>(messenger) : nullptr;
    binding().view = view;
}

void AppBinding::reset()
{
    binding().messenger.reset();
    binding().view = nullptr;
}

BinaryMessenger *AppBinding::messenger()
{
    return binding().messenger.get();
}

QWidget *AppBinding::view()
{
    return binding().view;
}

} // namespace engine
