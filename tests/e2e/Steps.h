#pragma once
// Steps of the real program that the walks and the screen benchmarks share: signing in, opening a live,
// opening the studio, and reading pictures of the screen. Each acts only through the desktop's pointer and keys.
#include "Client.h"
#include "Desktop.h"

#include <QImage>
#include <QJsonArray>
#include <QRect>
#include <optional>

namespace e2e {

// Signs in on the login screen by pointer and keys; true once the home shell shows.
bool signIn(Desktop &desktop, Client &c, const QString &login, const QString &password = QStringLiteral("zomly123"));
// Types into the field behind a control by clicking it first.
void typeInto(Desktop &desktop, const Control &field, const QString &text);

// Wheels the page (a control by name) until the named control shows whole and clickable; none when it never does.
std::optional<Control> scrollIntoView(Desktop &desktop, const Client &c, const QString &name, const QString &page);
// How many "live:chat" events of the realtime log carry exactly this text.
int countChatLines(const QJsonArray &events, const QString &text);
// The middle of a live's stage, away from the top bar and the chat.
QRect stageMiddle(const Control &video);
// The stage ("hostVideo") once its picture is lit and moves.
std::optional<Control> waitForMovingVideo(Desktop &desktop, const Client &c, int ms = 40000);
// From home: opens the live on the rail whose text holds `label` ("@bruno"); the stage once its picture moves.
std::optional<Control> openLive(Desktop &desktop, Client &c, const QString &label);
// From home: the create button, then the studio; the studio once its start button is ready.
std::optional<Control> openStudio(Client &c);
// The studio's control column scrolls: wheels it until the named button shows whole, then clicks it.
bool clickStudioControl(Client &c, Desktop &desktop, const QString &name);

// Fraction of pixels in `box` that differ clearly between two pictures of the screen.
double changedShare(const QImage &a, const QImage &b, const QRect &box);
// Fraction of pixels in `box` that are not near black.
double litShare(const QImage &img, const QRect &box);
// Mean spread between the strongest and weakest colour channel inside `box`: near 0 for grey.
double colourfulness(const QImage &img, const QRect &box);

} // namespace e2e
