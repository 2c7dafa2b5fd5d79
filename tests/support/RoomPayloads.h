/*
 * Feeds a callback one payload after another, good and malformed, so that a test can hand them to
 * a room. forEachCase takes its event names from wellFormed. For each name forEachCaseOf looks up
 * the good payload, sends the cases that replace it whole, then lets detail::walk visit its fields
 * and puts the hostileValues into them. The tables are function-local statics, built on first use
 * and shared by reference. StillRoom stands apart from the tables: call fresh() before the first
 * case and again once closed() turns true.
 */
#pragma once
// Malformed payloads of every realtime event a viewer's room handles, for live "9001" (streamer 2, member 1):
// each event's well-formed payload, then each of its fields (four levels deep, the first entry of a list)
// replaced by a wrong kind, a huge number or a hostile text, or removed; lists grown to thousands of entries;
// whole payloads of the wrong kind. The room tests and the room's stall benchmark run the same table, in the
// same room.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace roompayloads {

// A viewer's room that does not run (no socket, no stream), as the member Ana (1) in Bruno's (2) live 9001.
struct StillRoom
{
    // Owns the root view. The room pointer below is plain, never deleted here and null until the
    // first fresh(), so closed() may only be called after that.
    std::unique_ptr<RootHost> root;
    LiveRoom *room = nullptr;

    void fresh()
    {
        // The old root is destroyed before the new one is built; the assignment alone would
        // construct the second RootHost while the first still lived. Until room is assigned below
        // it still holds the old address.
        root.reset();
        root = std::make_unique<RootHost>(false);
        root->resize(420, 860);
        LiveRoomParams p;
        p.live = QJsonObject{{"id", "9001"}, {"status", "LIVE"}, {"viewers", 10},
                             {"streamer", QJsonObject{{"id", 2}, {"nickname", "Bruno"}, {"username", "bruno"}}}};
        p.active = false;
        p.onClose = [] {};
        room = new LiveRoom(p);
        root->navigator()->push(room);
        root->show();
        // Events still pending from show() are handled before fresh() returns, so they do not run
        // in the middle of the first case.
        room->view()->applyNow();
        QApplication::processEvents();
    }
    // Ended, removed or blocked: the next case needs a room again.
    bool closed() const { return room->ended() || room->error() || room->blocked(); }
};

// One call of the callback. The payload is a QJsonValue and not an object because some cases
// replace the whole payload with null, a number, a list or nothing at all.
struct Case
{
    QString event;
    QString what; // which field, which value
    QJsonValue payload;
};

// Sizes count UTF-16 units, not visible characters. Reserving the full length first spares the
// megabyte texts repeated regrowth.
inline QString repeated(const QString &piece, int times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The hostile texts on their own, for the tests of the places that draw outside text.
inline const QList<std::pair<QString, QString>> &hostileTexts()
{
    // The first text repeats 6 characters 174762 times, which is 1048572, just under 2^20. In the
    // surrogate text the order of the units matters: no high surrogate is followed directly by a
    // low one, not even where one repeat meets the next, so none of them forms a valid pair. The
    // last text hangs all its repeats on a single base letter.
    static const QList<std::pair<QString, QString>> texts = {
        {"1 MB", repeated(QStringLiteral("zomly "), (1 << 20) / 6)},
        {"2500 ZWJ emoji", repeated(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                                      "\xE2\x80\x8D\xF0\x9F\x91\xA6"), 2500)},
        {"bidi controls", repeated(QString::fromUtf8("\xE2\x81\xA7\xE2\x80\xAE\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "), 3000)},
        {"unpaired surrogates", repeated(QString(QChar(0xD800)) + u'a' + QChar(0xDC00) + QChar(0xDBFF), 3000)},
        {"zero-width", repeated(QString::fromUtf8("\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF"), 20000)},
        {"marks", QStringLiteral("Z") + repeated(QString::fromUtf8("\xCC\x81\xCC\xB3\xE2\x83\x9D"), 5000)},
    };
    return texts;
}

// Wraps a text in `depth` one-entry lists, from the inside out; depth 0 gives the bare text.
inline QJsonValue deepList(int depth)
{
    QJsonValue v = QStringLiteral("fundo");
    for (int i = 0; i < depth; ++i)
        v = QJsonArray{v};
    return v;
}

// The values that forEachCaseOf puts in place of each visited field: 18 fixed ones and the 6
// hostile texts, 24 in all. The name of each ends up in Case::what, so keep the names distinct or
// a failing case can't be told from another.
inline const QList<std::pair<QString, QJsonValue>> &hostileValues()
{
    // The numbers sit on the edges of integer conversion: 2^31-1 is the last that fits an int and
    // 2^31 the first that does not; 2^63 is just past a signed 64-bit integer, while -2^63 still
    // fits. 1e308 is finite as a double but far beyond any integer type. They are written as
    // doubles, which hold these powers of two exactly.
    static const QList<std::pair<QString, QJsonValue>> values = [] {
        QList<std::pair<QString, QJsonValue>> v = {
            {"null", QJsonValue(QJsonValue::Null)},
            {"true", true},
            {"text", QStringLiteral("x")},
            {"empty text", QString()},
            {"0", 0},
            {"-1", -1},
            {"0.5", 0.5},
            {"2^31-1", 2147483647.0},
            {"2^31", 2147483648.0},
            {"2^63", 9223372036854775808.0},
            {"-2^63", -9223372036854775808.0},
            {"1e308", 1e308},
            {"-1e308", -1e308},
            {"list", QJsonArray{1, QStringLiteral("a"), QJsonValue()}},
            {"map", QJsonObject{{"a", 1}}},
            {"deep nesting", deepList(200)},
            {"other live", QStringLiteral("9002")},
            {"unknown id", QStringLiteral("nope-404")},
        };
        for (const auto &[what, text] : hostileTexts())
            v.append({what, text});
        return v;
    }();
    return values;
}

// A full user object; the username is the nickname in lower case, so "Pessoa" gives "pessoa". The
// picture points at the local machine, so a room that loads it needs no outside network.
inline QJsonObject person(int id, const QString &nick)
{
    return {{"id", id},
            {"nickname", nick},
            {"username", nick.toLower()},
            {"level", 12},
            {"pictureUrl", "http://127.0.0.1:9/p.png"},
            {"member", QJsonObject{{"level", 4}, {"lit", true}}}};
}

// The well-formed payload of each event, in the order the room subscribes to them.
inline const QList<std::pair<QString, QJsonObject>> &wellFormed()
{
    // The list order is the order in which forEachCase runs the events. A new event added here
    // gets its malformed cases without further code, since the walk finds the fields by itself.
    static const QList<std::pair<QString, QJsonObject>> events = [] {
        const QJsonObject gift{{"id", 6}, {"name", "Foguete"}, {"coins", 999}, {"imageUrl", "http://127.0.0.1:9/g.png"}};
        const QJsonObject member{{"liveId", "9001"}, {"status", "ACCEPTED"}, {"slot", 0}, {"team", 0}, {"score", 120},
                                 {"place", 1}, {"streamer", person(2, "Bruno")},
                                 {"top", QJsonArray{QJsonObject{{"user", person(7, "Pessoa")}, {"coins", 50}}}}};
        // Qt's JSON objects copy on write, so these changes leave member as it is. Fields not set
        // here, such as score and place, stay the same in both.
        QJsonObject other = member;
        other["liveId"] = "9002";
        other["slot"] = 1;
        other["team"] = 1;
        other["streamer"] = person(3, "Luna");
        // endsAt lies five minutes after the payload's own now. Both are fixed, so the span
        // between them is the same on every run.
        const QJsonObject battle{{"id", "b1"}, {"status", "ACTIVE"}, {"mode", "BATTLE"}, {"kind", "TEAMS"},
                                 {"endsAt", "2026-12-17T13:00:00Z"}, {"now", "2026-12-17T12:55:00Z"},
                                 {"members", QJsonArray{member, other}},
                                 {"teams", QJsonArray{QJsonObject{{"team", 0}, {"score", 120}}, QJsonObject{{"team", 1}, {"score", 80}}}},
                                 {"mvp", person(7, "Pessoa")}};
        const QJsonObject seat{{"user", person(7, "Pessoa")}, {"status", "ACTIVE"}, {"rev", 1}, {"coins", 10},
                               {"mic", true}, {"cam", true}, {"hostMic", true}, {"hostCam", true}};
        QList<std::pair<QString, QJsonObject>> e = {
            {"live:chat", {{"id", "m1"}, {"type", "chat"}, {"text", "oi"}, {"mod", false}, {"user", person(7, "Pessoa")}}},
            {"live:gift", {{"id", "g1"}, {"type", "gift"}, {"quantity", 1}, {"count", 1}, {"user", person(7, "Pessoa")},
                           {"gift", gift}, {"to", person(2, "Bruno")}}},
            {"live:viewers", {{"viewers", 10}}},
            {"live:ended", {}},
            {"live:kicked", {{"blocked", false}}},
            {"live:muted", {{"muted", true}}},
            {"live:restart", {}},
            {"live:fx", {{"filter", "none"}, {"sticker", "none"}, {"fit", "cover"},
                         {"faces", QJsonArray{QJsonObject{{"x", 0.1}, {"y", 0.1}, {"w", 0.3}, {"h", 0.3}, {"roll", 0}}}}}},
            {"live:top", {{"top", QJsonArray{QJsonObject{{"user", person(7, "Pessoa")}, {"coins", 100}}}}, {"count", 3}}},
            {"live:entered", {{"id", "e1"}, {"user", person(7, "Pessoa")}}},
            {"live:levelup", {{"id", "l1"}, {"type", "levelup"}, {"level", 13}, {"user", person(7, "Pessoa")}}},
            {"live:member", {{"id", "c1"}, {"type", "member"}, {"joined", true}, {"level", 3}, {"user", person(7, "Pessoa")}}},
            {"live:club", {{"club", "Clube"}}},
            {"live:membertask", {{"member", QJsonObject{{"level", 4}, {"lit", true}, {"points", 10}}}, {"points", 5}}},
            {"live:likes", {{"added", 3}, {"likes", 100}}},
            {"live:pinned", {{"pinned", QJsonObject{{"id", "m1"}, {"text", "fixada"}, {"user", person(7, "Pessoa")}}}}},
            {"live:goals", {{"goals", QJsonArray{QJsonObject{{"gift", gift}, {"target", 10}, {"count", 3}}}}}},
            {"live:mod", {{"mod", true}}},
            {"live:battle", {{"battle", battle}}},
            {"live:guests", {{"layout", "SOLO"}, {"host", QJsonObject{{"tier", "full"}, {"mic", true}, {"cam", true}, {"coins", 0}}},
                             {"guests", QJsonArray{seat}}}},
            {"live:guestAccepted", {}},
            {"live:guestInvite", {{"streamer", person(2, "Bruno")}}},
            {"live:guestDeclined", {}},
            {"live:guestRemoved", {{"away", true}}},
        };
        // Gives every event of this table the live's id. The events written with {} above thereby
        // have one field to walk, instead of none.
        for (auto &[event, payload] : e)
            payload.insert("liveId", "9001");
        return e;
    }();
    return events;
}

// The studio's own events and the ones heard in any live (the big-gift bar, the live ring registry), with
// their well-formed payloads.
inline const QList<std::pair<QString, QJsonObject>> &otherWellFormed()
{
    // Here the live's id is written per event and not added by a loop: some events belong to live
    // 9002, and the battle ones carry no liveId at the top.
    static const QList<std::pair<QString, QJsonObject>> events = [] {
        const QJsonObject gift{{"id", 6}, {"name", "Foguete"}, {"coins", 999}, {"imageUrl", "http://127.0.0.1:9/g.png"}};
        // The slot doubles as the team, so slot 0 plays for team 0 and slot 1 for team 1.
        const auto member = [](const char *live, int slot, QJsonObject streamer) {
            return QJsonObject{{"liveId", live}, {"status", "ACCEPTED"}, {"slot", slot}, {"team", slot},
                               {"streamer", streamer}};
        };
        // Live 9002 hosts and the room's own live 9001 is the second member; size matches the two
        // entries of members.
        const QJsonObject invited{{"id", "b2"}, {"status", "INVITED"}, {"mode", "BATTLE"}, {"size", 2}, {"host", "9002"},
                                  {"members", QJsonArray{member("9002", 0, person(3, "Luna")), member("9001", 1, person(2, "Bruno"))}}};
        // The same battle, now active and with a request in it; invited keeps its status because
        // the copy detaches on the first write.
        QJsonObject asked = invited;
        asked["status"] = "ACTIVE";
        asked["request"] = QJsonObject{{"by", 0}, {"kind", "rematch"}};
        return QList<std::pair<QString, QJsonObject>>{
            {"live:announce", {{"liveId", "9002"}, {"quantity", 3}, {"user", person(7, "Pessoa")},
                               {"streamer", person(3, "Luna")}, {"gift", gift}}},
            {"live:status", {{"UserId", 7}, {"liveId", "9002"}}},
            {"live:guestRequests", {{"liveId", "9001"},
                                    {"requests", QJsonArray{QJsonObject{{"user", person(7, "Pessoa")}, {"at", "2026-12-17T12:55:00Z"}}}}}},
            {"battle:invite", {{"battle", invited}}},
            {"battle:update", {{"battle", asked}, {"request", "rematch"}, {"by", "9002"}}},
            {"battle:request", {{"battle", asked}}},
        };
    }();
    return events;
}

// The well-formed payload of any event of either table.
inline QJsonObject wellFormedOf(const QString &event)
{
    // The viewer's table is searched first, so its payload would win if a name stood in both.
    for (const auto *table : {&wellFormed(), &otherWellFormed()})
        for (const auto &[name, payload] : *table)
            if (name == event)
                return payload;
    // An unknown name gives an empty object. forEachCaseOf then still runs its seven whole-payload
    // cases for it, but finds no field to walk.
    return {};
}

namespace detail {

// Calls `each(path, replace)` for every field under `v`, where replace(x) rebuilds the payload with x there.
inline void walk(const QJsonValue &v, const QString &path, int depth,
                 const std::function<QJsonValue(const QJsonValue &)> &rebuild,
                 const std::function<void(const QString &, const std::function<QJsonValue(const QJsonValue &)> &,
                                          const QJsonValue &)> &each)
{
    // The top fields are visited at depth 0 and the last ones at depth 4, so a path has at most
    // five steps, and a list index counts as one. The path .battle.members[0].streamer.nickname is
    // still reached; .battle.members[0].streamer.member.level is not.
    if (depth > 4)
        return;
    if (v.isObject()) {
        // A named copy keeps the iterators below valid; toObject() returns a temporary.
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            // Changes one key in a copy of this object and passes the copy to the enclosing
            // level's rebuild, and so on up to the whole payload. Setting .user.level to -1 copies
            // the user, then the payload around it, and leaves the good payload untouched. An
            // undefined x stands for removal.
            const auto at = [o, key, rebuild](const QJsonValue &x) {
                QJsonObject copy = o;
                if (x.isUndefined())
                    copy.remove(key);
                else
                    copy.insert(key, x);
                return rebuild(copy);
            };
            // The field as a whole comes before the fields inside it, and each path starts with a
            // dot, as in ".user.level".
            each(path + "." + key, at, it.value());
            walk(it.value(), path + "." + key, depth + 1, at, each);
        }
    } else if (v.isArray() && !v.toArray().isEmpty()) {
        // Only the first entry is varied and the others stay well-formed. An empty list has no
        // entry to replace, so the walk ends there.
        const QJsonArray a = v.toArray();
        const auto at = [a, rebuild](const QJsonValue &x) {
            QJsonArray copy = a;
            if (x.isUndefined())
                copy.removeAt(0);
            else
                copy.replace(0, x);
            return rebuild(copy);
        };
        each(path + "[0]", at, a.at(0));
        walk(a.at(0), path + "[0]", depth + 1, at, each);
    }
}

} // namespace detail

// The whole table, event by event in subscription order, made one case at a time: the hostile texts are
// megabytes each, and a payload holds its own copy.
inline void forEachCaseOf(const QStringList &eventNames, const std::function<void(const Case &)> &fn)
{
    for (const QString &event : eventNames) {
        const QJsonObject good = wellFormedOf(event);
        fn({event, "well-formed", good});
        // A default QJsonValue is null, which is distinct from the undefined one that stands for
        // no payload. The list case wraps the good payload, so its fields are present but one
        // level too deep.
        for (const auto &[what, bad] : QList<std::pair<QString, QJsonValue>>{
                 {"no payload", QJsonValue(QJsonValue::Undefined)}, {"null", QJsonValue()}, {"number", 7},
                 {"text", QStringLiteral("x")}, {"list", QJsonArray{good}}, {"empty map", QJsonObject{}}})
            fn({event, what, bad});
        // The outermost step of the rebuild chain: at the top the changed object already is the
        // payload.
        const auto top = [](const QJsonValue &x) { return x; };
        const QString name = event;
        detail::walk(good, QString(), 0, top,
                     [&](const QString &path, const std::function<QJsonValue(const QJsonValue &)> &at, const QJsonValue &was) {
                         // Each field gives 25 cases, one for its removal and 24 for the hostile
                         // values, and a non-empty list gives one more. For live:viewers, with the
                         // fields viewers and liveId, that makes 50, plus the 7 whole-payload
                         // cases: 57.
                         fn({name, path + " missing", at(QJsonValue(QJsonValue::Undefined))});
                         for (const auto &[what, bad] : hostileValues())
                             fn({name, path + " = " + what, at(bad)});
                         // Repeats the first entry, so all 5000 carry the same ids. The field's
                         // old value serves only as the pattern; at() puts the long list in its
                         // place.
                         if (was.isArray() && !was.toArray().isEmpty()) {
                             QJsonArray many;
                             for (int i = 0; i < 5000; ++i)
                                 many.append(was.toArray().at(0));
                             fn({name, path + " x5000", at(many)});
                         }
                     });
    }
}

// The viewer room's table.
inline void forEachCase(const std::function<void(const Case &)> &fn)
{
    // Only the names are passed on; forEachCaseOf looks the payloads up again. The events of
    // otherWellFormed are not included and must be named to forEachCaseOf directly.
    QStringList events;
    for (const auto &[event, payload] : wellFormed())
        events << event;
    forEachCaseOf(events, fn);
}

} // namespace roompayloads
