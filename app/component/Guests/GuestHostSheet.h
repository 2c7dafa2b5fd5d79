#pragma once
// The streamer's guest manager over the studio: the seat requests to accept or decline and the guests on
// the stage to take off. Every change is a REST call; "live:guests" and "live:guestRequests" keep it current.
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
};
