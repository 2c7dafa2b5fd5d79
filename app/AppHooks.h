#pragma once
// How services without a screen reach the screens: the REST client's server actions, the routing of a
// push payload, and where an e-mail link that needs a sign-in leads. The entry installs them at start-up.
#include <QJsonObject>
#include <QString>

namespace AppHooks {

// Api::onAction, Push::onOpen and EmailVerify's login opening.
void install();

// "#LOGOUT": session cleared, then Login as the only route; "#UPGRADE": UpdateRequired with the message;
// "#VERIFY": the confirmation dialog with the message.
void serverAction(const QString &action, const QString &message);

// Opens the screen a push or notice payload names; returns at once.
void openFromPush(const QJsonObject &data);

} // namespace AppHooks
