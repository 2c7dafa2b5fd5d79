#pragma once
// The streamer's guest manager over the studio: the stage layout, the seat requests to accept or decline,
// the guests' microphone and camera permissions and removal, and invitations to viewers. Every change is a
// REST call; "live:guests" and "live:guestRequests" keep it current.
#include "component/Guests/Guests.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class GuestHostSheet
{
public:
    using OnUser = std::function<void(const QJsonObject &user)>;
    // Completes when the sheet closes.
    static QCoro::Task<void> open(QWidget *context, bool inBattle, QString liveId, OnUser onUser,
                                  QList<QJsonObject> requests, std::optional<GuestsState> guests);
    // The sheet's content alone (tests and screenshots); it loads and listens like the opened one.
    static QWidget *build(bool inBattle, QString liveId, OnUser onUser, QList<QJsonObject> requests,
                          std::optional<GuestsState> guests);
    // The sheet takes at most this share of the screen's height.
    static constexpr double kHeightFraction = 0.82;
    static const QStringList &layoutCodes();
};
