#include "AppBinding.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace engine {

namespace {

// Messenger objects are kept for the life of the process: channels made on an earlier engine may still
// point at theirs, and they go quietly dead with that engine instead of dangling.
struct Binding
{
    std::vector<std::unique_ptr<BinaryMessenger>> all;
    BinaryMessenger *messenger = nullptr;
    QPointer<QWidget> view;
};

Binding &binding()
{
    static auto *b = new Binding;
    return *b;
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
    Binding &b = binding();
    b.messenger = nullptr;
    if (messenger) {
        b.all.push_back(std::make_unique<BinaryMessenger>(messenger));
        b.messenger = b.all.back().get();
    }
    b.view = view;
}

void AppBinding::reset()
{
    binding().messenger = nullptr;
    binding().view = nullptr;
}

BinaryMessenger *AppBinding::messenger()
{
    return binding().messenger;
}

QWidget *AppBinding::view()
{
    return binding().view;
}

} // namespace engine
