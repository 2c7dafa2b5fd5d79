/*
 * Turns Packet values into Socket.IO text frames and back. encode writes type digit, attachment
 * count, namespace, id and payload in that order, and decode walks one index through the same
 * order, so the two must change together. json and parseJson also cover payloads that are bare
 * scalars. decode finishes by checking the payload's shape for the packet type; Socket::onPacket
 * removes the first element of an event array without testing that there is one, so it leans on
 * that check.
 */
#include "socketio/Packet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace socketio {

namespace {

// Ack ids are JavaScript numbers on the server: stay within the exactly representable range.
constexpr int kMaxIdDigits = 15;

QByteArray json(const QJsonValue &v)
{
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    // Scalars: QJsonDocument holds only containers, so wrap and strip the brackets.
    QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The string hi becomes ["hi"], six bytes, and mid(1, 4) leaves "hi" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

// text must not be empty, since front() reads its first byte; decode calls this only when bytes
// remain.
std::optional<QJsonValue> parseJson(QByteArrayView text)
{
    QJsonParseError err{};
    const char first = text.front();
    if (first == '[' || first == '{') {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &err);
        if (err.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text.data(), text.size()).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &err);
    // The size test stops text such as 1,2, which turns into a valid two-element array once
    // wrapped.
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

} // namespace

QByteArray encode(const Packet &p)
{
    QByteArray out;
    out.append(char('0' + int(p.type)));
    if (p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck)
        out.append(QByteArray::number(p.attachments)).append('-');
    // The default namespace is left out; another one ends with a comma. An event "hi" with id 7 in
    // /chat gives 2/chat,7["hi"].
    if (!p.nsp.isEmpty() && p.nsp != QLatin1String("/"))
        out.append(p.nsp.toUtf8()).append(',');
    if (p.id >= 0)
        out.append(QByteArray::number(p.id));
    // An Undefined value placed in an array turns into null, so without this test a packet with no
    // payload would end in the text null.
    if (!p.data.isUndefined())
        out.append(json(p.data));
    return out;
}

QByteArray encodeMessage(const Packet &p)
{
    return QByteArray("4") + encode(p);
}

std::optional<Packet> decode(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    Packet p;
    const char t = text[0];
    if (t < '0' || t > '6')
        return std::nullopt;
    p.type = PacketType(t - '0');
    qsizetype i = 1;
    const qsizetype n = text.size();

    if (p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck) {
        const qsizetype start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        // There must be at least one digit and a dash after it; the six-digit limit keeps toInt
        // from overflowing.
        if (i == start || i >= n || text[i] != '-' || i - start > 6)
            return std::nullopt;
        p.attachments = text.sliced(start, i - start).toByteArray().toInt();
        ++i;
    }

    // A namespace without a comma runs to the end of the text, so 0/chat is accepted; with no
    // slash, nsp keeps its default.
    if (i < n && text[i] == '/') {
        const qsizetype start = i;
        while (i < n && text[i] != ',')
            ++i;
        p.nsp = QString::fromUtf8(text.sliced(start, i - start));
        if (i < n)
            ++i; // the comma
    }

    if (i < n && text[i] >= '0' && text[i] <= '9') {
        const qsizetype start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i - start > kMaxIdDigits)
            return std::nullopt;
        p.id = text.sliced(start, i - start).toByteArray().toLongLong();
    }

    if (i < n) {
        const auto data = parseJson(text.sliced(i));
        if (!data)
            return std::nullopt;
        p.data = *data;
    }

    // The shapes each type must have; anything else is malformed.
    switch (p.type) {
    case PacketType::Connect:
        if (!p.data.isUndefined() && !p.data.isObject())
            return std::nullopt;
        break;
    case PacketType::Disconnect:
        if (!p.data.isUndefined())
            return std::nullopt;
        break;
    case PacketType::Event:
    case PacketType::BinaryEvent: {
        const QJsonArray a = p.data.toArray();
        // A missing payload is refused here too, and the event name may be a string or a number.
        if (!p.data.isArray() || a.isEmpty() || !(a.at(0).isString() || a.at(0).isDouble()))
            return std::nullopt;
        break;
    }
    case PacketType::Ack:
    case PacketType::BinaryAck:
        // The array may be empty, but without an id the reply could not be matched to a callback.
        if (!p.hasId() || !p.data.isArray())
            return std::nullopt;
        break;
    case PacketType::ConnectError:
        if (!p.data.isUndefined() && !p.data.isObject() && !p.data.isString())
            return std::nullopt;
        break;
    }
    return p;
}

} // namespace socketio
