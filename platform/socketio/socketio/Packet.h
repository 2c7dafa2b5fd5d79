#pragma once
// Socket.IO v5 packets carried in Engine.IO v4 "message" packets: text encoding and decoding.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace socketio {

enum class PacketType : int {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct Packet
{
    PacketType type = PacketType::Event;
    QString nsp = QStringLiteral("/");
    qint64 id = -1;                       // -1: no acknowledgement id
    QJsonValue data = QJsonValue::Undefined; // Undefined: no payload
    int attachments = 0;                  // binary packets only

    bool hasId() const { return id >= 0; }
};

// Text form of a non-binary packet, without the Engine.IO type prefix.
QByteArray encode(const Packet &packet);
// An Engine.IO "message" frame ("4" + the packet).
QByteArray encodeMessage(const Packet &packet);

// Parses the packet text (without the Engine.IO prefix). Malformed text gives nullopt, never throws.
std::optional<Packet> decode(QByteArrayView text);

} // namespace socketio
