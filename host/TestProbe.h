#pragma once
// A read-only view of the window's controls for the end-to-end walks, opt-in through ZOMLY_TEST_PROBE.
//
// When the variable names a path, the program listens there on a local socket. Each connection sends one line
// and gets one JSON line back: "map" answers the shown controls (object name, class, text, global rectangle,
// enabled and focus state) and the shown top-level windows. Nothing can be changed through it: the walks drive
// the program only by the X server's pointer and keys.
#include <QJsonObject>

class QWidget;

namespace host {

class TestProbe
{
public:
    // Starts listening when ZOMLY_TEST_PROBE is set; does nothing otherwise.
    static void installFromEnvironment();
    // The map of every shown control, as sent to the walks.
    static QJsonObject map();
    // The text a control shows, where it has one to tell (never the text of a password field).
    static QString textOf(const QWidget *w);
};

} // namespace host
