/*
 * Answers one-line requests on a local socket with a JSON picture of the widgets on screen. The
 * listener set up at start-up gets each request through socket signals and calls `map()`, which
 * visits the visible top-level windows and descends through their children, listing a parent
 * before its children. Small helpers work out each row's rectangle, visible part and text. It all
 * runs on the application's thread, so a reply shows the state between two events.
 */
#include "TestProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace host {

namespace {

QJsonObject rectOf(const QWidget *w, const QRect &local)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return {{"x", at.x()}, {"y", at.y()}, {"w", local.width()}, {"h", local.height()}};
}

// The part of a control inside every parent's bounds (scroll areas, clipping frames), in its own coordinates.
// Widgets stacked above it do not count: whether they cover it is told apart by "reachable".
QRect clipped(const QWidget *w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    // All rectangles are intersected in global coordinates, and the window itself is the last one
    // applied. A child at x 90, 40 wide, in a parent spanning 0 to 99 keeps 10 pixels.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return r.isEmpty() ? QRect() : QRect(w->mapFromGlobal(r.topLeft()), r.size());
}

void addShown(QJsonArray &out, const QWidget *w, int windowIndex)
{
    for (QObject *o : w->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        // A child that is itself a window, such as a dialog, is left out because `map()` meets it
        // among the top-level windows; descending here would list its controls twice.
        if (!child || !child->isVisible() || child->isWindow())
            continue;
        const QRect shown = clipped(child);
        if (!shown.isEmpty()) {
            QJsonObject row = rectOf(child, shown);
            row["name"] = child->objectName();
            row["class"] = QString::fromLatin1(child->metaObject()->className());
            row["window"] = windowIndex;
            row["enabled"] = child->isEnabled();
            row["focus"] = child->hasFocus();
            const QString text = TestProbe::textOf(child);
            if (!text.isEmpty())
                row["text"] = text;
            // The whole rectangle too: a control partly scrolled out of view is still found.
            row["full"] = rectOf(child, child->rect());
            // Whether a click in its middle reaches it, or something above it (a dialog, a sheet) takes it.
            const QWidget *at = QApplication::widgetAt(child->mapToGlobal(shown.center()));
            // A hit on a descendant counts, since a child of the control may lie under its middle.
            // No widget of this program at that point gives false.
            row["reachable"] = at && (at == child || child->isAncestorOf(at));
            out.append(row);
        }
        addShown(out, child, windowIndex);
    }
}

} // namespace

// The known classes answer at once, even with an empty text, so an empty line edit does not fall
// through to its tool tip. Other classes try a `text` property, then the accessible name, then the
// tool tip.
QString TestProbe::textOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return e->toPlainText();
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        return e->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    const QVariant text = w->property("text");
    if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
        return text.toString();
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    return w->toolTip();
}

QJsonObject TestProbe::map()
{
    QJsonArray windows, widgets;
    const QWidget *focus = QApplication::focusWidget();
    // Counts visible windows only, so it equals the window's place in `windows`: with the second
    // of three hidden, the rows get 0 and 1.
    int index = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QJsonObject win = rectOf(top, top->rect());
        win["name"] = top->objectName();
        win["class"] = QString::fromLatin1(top->metaObject()->className());
        win["title"] = top->windowTitle();
        win["active"] = top->isActiveWindow();
        win["index"] = index;
        windows.append(win);
        addShown(widgets, top, index);
        ++index;
    }
    QJsonObject out{{"windows", windows}, {"widgets", widgets}};
    if (focus) {
        out["focus"] = QJsonObject{{"name", focus->objectName()},
                                   {"class", QString::fromLatin1(focus->metaObject()->className())},
                                   {"text", textOf(focus)}};
    }
    return out;
}

void TestProbe::installFromEnvironment()
{
    const QString path = qEnvironmentVariable("ZOMLY_TEST_PROBE");
    if (path.isEmpty())
        return;
    // The application owns the server, so it must exist before this call.
    auto *server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by an earlier run would make `listen` fail, so it goes first.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("test probe: cannot listen on %s", qPrintable(path));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // A request may arrive in pieces; until its newline is there the bytes stay
                // buffered for the next signal.
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine().trimmed();
                QJsonObject reply;
                if (line == "map")
                    reply = map();
                else
                    reply = {{"error", "unknown request"}};
                socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
                socket->flush();
                // Closes once the pending reply is written; the disconnected signal then deletes
                // the socket.
                socket->disconnectFromServer();
            });
        }
    });
}

} // namespace host
