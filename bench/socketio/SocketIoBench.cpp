// Packet encode and decode of chat-sized events: packets per second on one core.
#include <socketio/Packet.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <benchmark/benchmark.h>

using namespace socketio;

namespace {

// The id goes into the chat line's payload as a string, while the packet's own id field stays -1;
// only the encode benchmark gives that field a number. The text mixes accents and emoji, so UTF-8
// conversion meets multi-byte characters.
Packet chatPacket(int id)
{
    const QJsonObject user{{"id", "u-1842"}, {"nickname", "Mariana ✨"}, {"username", "mari.live"},
                           {"pictureUrl", "https://cdn.example.test/p/u-1842.webp"}, {"level", 37}};
    const QJsonObject line{{"liveId", "live-77"}, {"id", QString::number(id)}, {"type", "chat"},
                           {"text", "Boa noite pessoal! Que live incrível, manda um salve pro Rio 🎉"},
                           {"user", user}, {"streamer", false}, {"mod", false}};
    return {PacketType::Event, "/", -1, QJsonArray{"live:chat", line}};
}

// What arrives from the WebSocket: a text frame, "4" + the packet.
void BM_DecodeChatEvent(benchmark::State &state)
{
    const QString frame = QString::fromUtf8(encodeMessage(chatPacket(1)));
    for (auto _ : state) {
        // Converting the frame back to UTF-8 is timed with the decode. The bytes need a named
        // variable because decode is handed a view into them, and sliced(1) drops the leading "4".
        const QByteArray utf8 = frame.toUtf8();
        auto p = decode(QByteArrayView(utf8).sliced(1));
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_DecodeChatEvent);

void BM_DecodeAck(benchmark::State &state)
{
    // There is no leading "4" here, so decode takes the text whole: 3 is the acknowledgement type,
    // 17 the id, then the JSON array of arguments.
    const QByteArray text = R"(317[{"ok":true,"msg":"Mensagem enviada."}])";
    for (auto _ : state) {
        auto p = decode(text);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAck);

void BM_EncodeChatEvent(benchmark::State &state)
{
    Packet p = chatPacket(1);
    p.id = 12;
    for (auto _ : state) {
        QByteArray out = encodeMessage(p);
        // Timed too, as the socket takes text, not bytes.
        QString frame = QString::fromUtf8(out); // what QWebSocket takes
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeChatEvent);

} // namespace

BENCHMARK_MAIN();
