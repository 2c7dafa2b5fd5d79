#pragma once
// The bridge to the host window's help menu over "zomly/menu": the menu's texts in the member's language,
// and its two items, the About dialog and a manual update check.
#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

class DesktopMenu
{
public:
    // The root navigator's current screen, or null while there is none.
    using Navigator = std::function<QWidget *()>;

    // Installs the handler, sends the labels, and sends them again at every change of language.
    static void init(Navigator navigator);
    static void labels();
    static QCoro::Task<void> showAbout(QWidget *context);
    static QCoro::Task<void> checkUpdates(QWidget *context);

    // Tests: whether a manual check is under way.
    static bool checking();
};
