// The native help menu: built by OnCreate, relabelled by the application, its items sent back as calls.
#include "HostWindow.h"
#include "Messages.h"

#include <QMenuBar>

namespace host {

namespace {

// Finds an item by the id buildMenu stored in its data, so relabelling depends on neither order
// nor text; null when no item has it.
QAction *itemById(QMenu *menu, uint16_t id)
{
    for (QAction *a : menu->actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

} // namespace

QString MenuLabelFromArgs(const engine::EncodableMap *arguments, const char *key)
{
    if (!arguments)
        return {};
    auto it = arguments->find(engine::EncodableValue(key));
    if (it == arguments->end())
        return {};
    auto text = it->second.getIf<std::string>();
    if (!text || text->empty())
        return {};
    // The explicit size keeps a zero byte inside the text from cutting it short.
    return QString::fromUtf8(text->data(), qsizetype(text->size()));
}

void HostWindow::buildMenu()
{
    NativeWindow *window = GetHandle();
    // The window is the popup's parent and deletes it; m_helpPopup, a QPointer, then reads as
    // null. The ampersand marks the shortcut letter.
    auto *popup = new QMenu(QStringLiteral("A&juda"), window);
    m_helpPopup = popup;
    auto addItem = [window, popup](uint16_t id, const QString &text) {
        QAction *action = popup->addAction(text);
        action->setData(int(id));
        // A click becomes a WM_COMMAND to the window, so it passes through MessageHandler like
        // other messages. The guarded pointer is empty once the window is gone.
        QPointer<NativeWindow> target = window;
        QObject::connect(action, &QAction::triggered, window, [target, id] {
            if (target)
                target->send(WM_COMMAND, makeWParam(id, 0), 0);
        });
    };
    addItem(menuAbout, QStringLiteral("&Sobre o Zomly"));
    addItem(menuCheckUpdates, QStringLiteral("&Verificar se há atualizações..."));
    auto *bar = new QMenuBar(window);
    bar->addMenu(popup);
    window->setMenuBar(bar);
}

void HostWindow::HandleMenuCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method != "labels") {
        result->notImplemented();
        return;
    }
    const auto *map = call.arguments.getIf<engine::EncodableMap>();
    // Arguments that are not a map give a null pointer here and so three empty labels. An empty
    // label leaves the present text alone, which lets a call change just some of them.
    const QString check = MenuLabelFromArgs(map, "check");
    const QString about = MenuLabelFromArgs(map, "about");
    const QString help = MenuLabelFromArgs(map, "help");
    NativeWindow *window = GetHandle();
    if (window && window->menuBar() && m_helpPopup) {
        if (!about.isEmpty())
            if (QAction *a = itemById(m_helpPopup, menuAbout))
                a->setText(about);
        if (!check.isEmpty())
            if (QAction *a = itemById(m_helpPopup, menuCheckUpdates))
                a->setText(check);
        if (!help.isEmpty())
            m_helpPopup->setTitle(help);
        window->menuBar()->update();
    }
    // Also reported when no label was given or the menu does not exist; only another method name
    // gets a different answer.
    result->success();
}

} // namespace host
