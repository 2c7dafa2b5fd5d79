#pragma once
// How services without a screen reach the screens: the REST client's server actions, the routing of a
// push payload, push notices in front, the chat notices over a live, and where an e-mail link that needs
// a sign-in leads. The entry installs them at start-up.
#include "util/ZomlyTheme.h"

#include <QJsonObject>
#include <QString>

namespace AppHooks {

// Api::onAction, Push::onForeground / onOpen, the chat-event listener, EmailVerify's login opening, the
// live rings' way into a live or a profile, and the desktop update's dialogs. The chat-event listener is subscribed once per run.
void install();
// The pieces of install, for the entry's order: the server actions (with the screens EmailVerify and the
// live rings open), the push hooks, and the chat-event listener.
void installActions();
void installPush();
void subscribeChat();

// "#LOGOUT": session cleared, then Login as the only route; "#UPGRADE": UpdateRequired with the message;
// "#VERIFY": the confirmation dialog with the message.
void serverAction(const QString &action, const QString &message);

// Opens the screen a push or notice payload names; returns at once.
void openFromPush(const QJsonObject &data);

// A push that arrives while the program is in front: a bottom notice unless the rules say otherwise.
void foregroundNotice(const QString &title, const QString &body, const QJsonObject &data);

// A private message that arrives while a live is open: a top notice over the live.
void liveMessage(const QJsonObject &event);

Icon pushIcon(const QString &type);

} // namespace AppHooks
