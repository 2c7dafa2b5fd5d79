#pragma once
// What viewers need to draw a live's effects: filter, sticker, fit and the streamer's face boxes.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class LiveFxState
{
public:
    QString filter = QStringLiteral("none");
    QString sticker = QStringLiteral("none");
    QString fit = QStringLiteral("cover");
    QList<QJsonObject> faces;

    // Texts of the wrong kind take their defaults; "faces" keeps the map items of its list.
    static LiveFxState fromMap(const std::optional<QJsonObject> &map);
    QJsonObject toMap() const;

    bool operator==(const LiveFxState &) const = default;
};
