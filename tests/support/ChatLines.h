#pragma once
// Chat lines for the tests and tools of the live chat: one of each type the chat knows.
#include "component/LiveParts/LiveEvent.h"

#include <QJsonObject>
#include <QList>

namespace test {

// A line of the given fields; a member with a level and an id from the text unless given.
inline LiveEventPtr chatLine(QJsonObject p)
{
    if (!p.contains("user"))
        p.insert("user", QJsonObject{{"id", "7"}, {"nickname", "Bia Rocha"}, {"level", 12}});
    if (!p.contains("id"))
        p.insert("id", QString::number(qHash(p.value("text").toString())));
    return LiveEvent::from(p);
}

inline QJsonObject rose() { return QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 5}}; }

// Every line type the chat knows.
inline QList<LiveEventPtr> everyChatLine()
{
    return {
        LiveEvent::system("Bem-vindo à live! Respeite a comunidade."),
        chatLine({{"type", "chat"}, {"text", "Boa noite, gente! 🎉 vamos ❤️ 👍🏽"}}),
        chatLine({{"type", "chat"}, {"text", "oi @ana, manda um salve pro @bruno"}}),
        chatLine({{"type", "chat"}, {"text", "sou o dono daqui"}, {"streamer", true},
                  {"user", QJsonObject{{"id", "s1"}, {"nickname", "Bruno Lima"}, {"level", 44}}}}),
        chatLine({{"type", "chat"}, {"text", "regras na descrição"}, {"mod", true},
                  {"user", QJsonObject{{"id", "9"}, {"nickname", "Duda"}, {"member", QJsonObject{{"level", 4}, {"lit", true}}}}}}),
        chatLine({{"type", "gift"}, {"gift", rose()}, {"quantity", 3}}),
        chatLine({{"type", "levelup"}, {"level", 36}}),
        chatLine({{"type", "member"}, {"joined", true}, {"level", 2},
                  {"user", QJsonObject{{"id", "8"}, {"nickname", "Eva"}, {"member", QJsonObject{{"level", 2}}}}}}),
    };
}

} // namespace test
