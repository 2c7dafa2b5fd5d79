/*
 * Holds the camera look, keeps it in the preferences and hands it to the plug-in over the
 * "zomly/fx" channel. The changing methods touch fields alone; the plug-in learns of them when
 * attach or apply sends first the sprites it still lacks and then the map built by toNative. save
 * and attach await load first, so that stored values are in place before they are written or sent.
 * Each call over the channel is a coroutine await that ends with a reply or with none, and a
 * sprite is marked as sent only after a successful reply, so a later apply tries the others again.
 */
#include "util/LiveLook.h"

#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/I18n.h"
#include "util/LiveFilters.h"
#include "util/LiveFx.h"
#include "util/LiveStickers.h"
#include "util/Prefs.h"

#include <engine/AppBinding.h>
#include <engine/MethodChannel.h>
#include <media/Media.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <stdexcept>
#include <utility>

namespace {

const QString storeKey = QStringLiteral("zomly.look");
const QString makeupSprite = QStringLiteral("makeup");

// ---- reading the stored look ----

// A stored value of the wrong kind: the restore stops there.
struct WrongKind
{
};

// Missing and null give the fallback, while another kind throws WrongKind, which ends fromMap at
// that point. The fields assigned before it keep their new values, so the order of the reads there
// decides what a damaged look still restores.
double number(const QJsonValue &v, double fallback)
{
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw WrongKind{};
    return v.toDouble();
}

bool absentOrNull(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// Compares text forms and does not throw: a stored number 3 becomes "3", is not in the list and
// gives the fallback, as a missing value does through "null".
QString pick(const QJsonValue &v, const QStringList &allowed, const QString &fallback)
{
    const QString t = LiveFx::text(v);
    return allowed.contains(t) ? t : fallback;
}

// ---- the stored text, keys in the look's order ----

QByteArray scalar(const QJsonValue &v)
{
    // QJsonDocument takes an array or an object as its root, so the value is wrapped in a list and
    // the two brackets are cut off again: ["a"] becomes "a" with its quotes. Quoting and escaping
    // are left to Qt this way.
    const QByteArray list = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2); // a NaN comes out as null, which reads back as the default
}

// Writes the fields in the order given, where a QJsonObject would sort its keys. The values are
// inserted as they are and must already be valid JSON.
QByteArray object(const QList<QPair<QString, QByteArray>> &fields)
{
    QByteArrayList out;
    for (const auto &[key, value] : fields)
        out << scalar(key) + ':' + value;
    return '{' + out.join(',') + '}';
}

QByteArray strings(const QStringList &list)
{
    QByteArrayList out;
    for (const QString &s : list)
        out << scalar(s);
    return '[' + out.join(',') + ']';
}

// ---- the channel ----

// What one call over "zomly/fx" came back with: the value of a success; none for an error, a missing
// plug-in, or a call that could not be delivered at all.
struct CallState
{
    // The outer optional is empty while the call is pending. Once it is set, an empty inner one
    // means failure, and a filled one holds the reply, which may itself be a null value.
    std::optional<std::optional<engine::EncodableValue>> result;
    std::coroutine_handle<> waiter;

    void finish(std::optional<engine::EncodableValue> value)
    {
        // The first answer counts. The guard's destructor calls finish again after a normal reply,
        // and this test turns that second call into nothing.
        if (result)
            return;
        result = std::move(value);
        if (std::coroutine_handle<> h = std::exchange(waiter, {}))
            // Resumed from the event loop, never inside the messenger's own delivery.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Rides with the response handler: when the messenger drops the handler unanswered, the call ends as failed.
struct CallGuard
{
    explicit CallGuard(std::shared_ptr<CallState> s) : state(std::move(s)) {}
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;
    ~CallGuard() { state->finish(std::nullopt); }
    std::shared_ptr<CallState> state;
};

// The awaitable for one reply. If finish has already run, await_ready is true and the coroutine
// goes on without suspending; otherwise its handle is parked in the state and finish queues the
// resume. There is room for one handle, so a state can have one waiting coroutine at a time.
struct Call
{
    std::shared_ptr<CallState> state;
    bool await_ready() const noexcept { return state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    // The outer optional can be read unchecked: this runs either after await_ready saw a result or
    // after finish stored one and resumed the waiter.
    std::optional<engine::EncodableValue> await_resume() const { return *state->result; }
};

Call send(const char *method, const engine::EncodableValue &arguments)
{
    auto state = std::make_shared<CallState>();
    engine::BinaryMessenger *messenger = engine::AppBinding::messenger();
    // Without a messenger the state is finished before it is returned, so awaiting the Call gives
    // a failure at once instead of waiting for a reply that cannot come.
    if (!messenger) {
        state->finish(std::nullopt);
        return Call{state};
    }
    const engine::MethodChannel channel(messenger, "zomly/fx");
    // The local pointer goes when send returns. From then on the handler alone keeps the guard
    // alive, which ties the end of the wait to the handler's own lifetime.
    auto guard = std::make_shared<CallGuard>(state);
    channel.invokeMethod(method, arguments, [guard](const engine::MethodResponse &r) {
        if (r.kind == engine::MethodResponse::Kind::Success)
            guard->state->finish(r.value);
        else
            guard->state->finish(std::nullopt);
    });
    return Call{state};
}

// Copies the pixels into the map, so the caller may free its buffer as soon as this returns.
engine::EncodableValue spriteArgs(const QString &id, int width, int height, const QByteArray &rgba)
{
    engine::EncodableMap m;
    m["id"] = id.toStdString();
    m["rgba"] = std::vector<uint8_t>(rgba.begin(), rgba.end());
    m["w"] = int32_t(width);
    m["h"] = int32_t(height);
    return m;
}

engine::EncodableList zeros(int n)
{
    return engine::EncodableList(size_t(n), engine::EncodableValue(int32_t(0)));
}

// Scales 0..255 to 0..1 and leaves the alpha out: (255, 128, 0) gives 1.0, about 0.502 and 0.0.
engine::EncodableList channels(const QColor &c)
{
    return engine::EncodableList{c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
}

// Used for the plug-in's key names: "smooth" becomes "Smooth", which toNative joins to
// "gpxSmooth".
QString upperFirst(const QString &s)
{
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1);
}

// A value of the plug-in's call as text; nothing for null.
QString textOf(const engine::EncodableValue &v)
{
    if (auto s = v.getIf<std::string>())
        return QString::fromStdString(*s);
    if (v.isInteger())
        return QString::number(v.longValue());
    if (auto d = v.getIf<double>())
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    if (auto b = v.getIf<bool>())
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

LiveLook &LiveLook::instance()
{
    // Never destroyed: the messenger its handler sits on may be gone at exit.
    static auto *look = new LiveLook;
    return *look;
}

LiveLook::LiveLook()
{
    for (const QString &k : beautyKeys())
        beauty.insert(k, 0.0);
    for (const QString &k : gpxKeys())
        gpx.insert(k, 0.0);
    for (const QString &p : LiveMakeup::partIds())
        parts.insert(p, MakeupPair{});
}

LiveLook::~LiveLook() = default;

const QStringList &LiveLook::beautyKeys()
{
    static const QStringList keys{"smooth", "whiten", "sharpen", "slim", "nose", "eyes"};
    return keys;
}

const QStringList &LiveLook::gpxKeys()
{
    static const QStringList keys{"smooth", "whiten", "sharpen", "slim", "eyes", "lip", "blush"};
    return keys;
}

// The order matters: toNative sends the position in this list, so "arch" goes out as 2. Moving an
// entry changes the numbers the plug-in receives.
const QStringList &LiveLook::browShapes()
{
    static const QStringList shapes{"natural", "straight", "arch", "thick"};
    return shapes;
}

const QStringList &LiveLook::deeparIds()
{
    static const QStringList ids{"none", "glam", "flowers", "neon_horns", "viking", "hearts",
                                 "poster", "fire", "mask", "exaggerator", "elephant", "snail"};
    return ids;
}

// Leaves out slim, nose and eyes, so merging this map into a look does not touch the reshaping
// values.
QMap<QString, double> LiveLook::autoBeauty()
{
    return {{"smooth", 0.55}, {"whiten", 0.3}, {"sharpen", 0.25}};
}

// Serves the keys of both lists ("lip" and "blush" occur only in gpxKeys) and returns an unknown
// key unchanged.
QString LiveLook::beautyLabel(const QString &key)
{
    if (key == u"smooth")
        return I18n::t(QStringLiteral("Suavizar"));
    if (key == u"whiten")
        return I18n::t(QStringLiteral("Clarear"));
    if (key == u"sharpen")
        return I18n::t(QStringLiteral("Nitidez"));
    if (key == u"slim")
        return I18n::t(QStringLiteral("Afinar rosto"));
    if (key == u"nose")
        return I18n::t(QStringLiteral("Afinar nariz"));
    if (key == u"eyes")
        return I18n::t(QStringLiteral("Olhos"));
    if (key == u"lip")
        return I18n::t(QStringLiteral("Batom"));
    if (key == u"blush")
        return I18n::t(QStringLiteral("Blush"));
    return key;
}

// ---- tests ----

bool LiveLook::anyBeauty() const
{
    for (const QString &k : beautyKeys())
        if (beauty.value(k, 0.0) != 0.0) // NaN is not 0
            return true;
    return false;
}

bool LiveLook::anyMakeup() const
{
    if (gloss)
        return true;
    // An index of -1 means no colour. The amount is not looked at, so a part with a colour and
    // amount 0 still counts as make-up.
    for (const MakeupPair &p : parts)
        if (p.index >= 0)
            return true;
    return false;
}

bool LiveLook::any() const
{
    // The background is not part of this test: a look that differs from the plain one by its
    // background alone gives false.
    return anyBeauty() || anyMakeup() || filter != u"none" || sticker != u"none";
}

// ---- changes ----

void LiveLook::setPart(const QString &part, int colourIndex, double amount)
{
    // The amount is clamped but the index is stored unchecked; toNative tests it against the
    // palette when sending. A negative index takes the colour away.
    parts.insert(part, MakeupPair{colourIndex, std::clamp(amount, 0.0, 1.0)});
    // Must follow the insert, because anyMakeup reads the parts: clearing the last coloured part
    // while gloss is off gives "none".
    makeup = anyMakeup() ? QStringLiteral("custom") : QStringLiteral("none");
    effect = QStringLiteral("none");
}

void LiveLook::applyLook(const QString &id)
{
    const MakeupLook *look = LiveMakeup::look(id);
    makeup = look ? id : QStringLiteral("none");
    effect = QStringLiteral("none");
    browShape = QStringLiteral("natural");
    for (const QString &part : LiveMakeup::partIds()) {
        // A part the look does not name loses its colour but keeps its amount: (2, 0.4) becomes
        // (-1, 0.4). With an unknown id this happens to each part, which clears the make-up.
        MakeupPair next{-1, parts.value(part).amount};
        if (look)
            for (const auto &[name, pair] : look->parts)
                if (name == part)
                    next = pair;
        parts.insert(part, next);
    }
    gloss = look && look->gloss;
}

void LiveLook::applyEffect(const QString &id)
{
    const FxEffect *preset = LiveEffects::find(id);
    effect = preset ? id : QStringLiteral("none");
    for (const QString &part : LiveMakeup::partIds()) {
        MakeupPair next{-1, parts.value(part).amount};
        if (preset)
            for (const auto &[name, pair] : preset->parts)
                if (name == part)
                    next = pair;
        parts.insert(part, next);
    }
    gloss = preset && preset->gloss;
    browShape = preset ? preset->browShape : QStringLiteral("natural");
    // Comes after the parts and the gloss are replaced, since anyMakeup reads both. The label is
    // "custom" even though a preset chose the colours, because `makeup` names a look and not an
    // effect.
    makeup = anyMakeup() ? QStringLiteral("custom") : QStringLiteral("none");
    filter = preset && preset->filter ? *preset->filter : QStringLiteral("none");
    if (preset && preset->filter)
        filterAmount = 0.7;
    sticker = preset && preset->sticker ? *preset->sticker : QStringLiteral("none");
    // An unknown id ends here, with make-up, filter and sticker cleared. Beauty values set by an
    // earlier preset stay, and so does the list of recent effects.
    if (!preset)
        return;
    for (const auto &[key, value] : preset->beauty)
        beauty.insert(key, value);
    // Removing the id first keeps it from appearing twice and moves it to the front: applying b
    // with [a, b, c] gives [b, a, c]. The oldest entries drop off beyond 15.
    recent.removeOne(id);
    recent.prepend(id);
    if (recent.size() > 15)
        recent.resize(15);
}

void LiveLook::toggleSaved(const QString &id)
{
    // removeOne tells whether the id was there, so one call serves both directions: toggling b in
    // [a, b] gives [a], and toggling it again gives [b, a].
    if (!saved.removeOne(id))
        saved.prepend(id);
}

void LiveLook::resetBeauty()
{
    for (const QString &k : beautyKeys())
        beauty.insert(k, 0.0);
}

// ---- persistence ----

QString LiveLook::photoPath()
{
    return Paths::support() + QStringLiteral("/look-background.jpg");
}

void LiveLook::usePhoto(const QByteArray &bytes)
{
    // Decoded to prove the bytes are a picture and to learn its size; the encoded bytes are what
    // is kept. Bytes that do not decode leave the previous photo, aspect and hash in place.
    const QImage frame = QImage::fromData(bytes);
    if (frame.isNull())
        return;
    photoAspect = double(frame.width()) / double(std::max(frame.height(), 1));
    photo = bytes;
    // Twelve hex digits are the first 48 bits of the hash, enough in practice to tell one photo
    // from another.
    photoHash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12));
}

QCoro::Task<void> LiveLook::load()
{
    if (loaded)
        co_return;
    // Set before anything is awaited, so an overlapping call returns at once.
    loaded = true;
    // Read before the first co_await, so a second caller that returns early while the photo is
    // still loading already finds the stored fields. Text that does not parse to an object leaves
    // the initial look.
    if (const std::optional<QString> text = Prefs::string(storeKey)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            fromMap(doc.object());
    }
    // Declared outside the try, so a read that throws leaves it empty and counts as having no
    // photo.
    std::optional<QByteArray> bytes;
    try {
        auto reading = LocalFile::read(photoPath());
        bytes = co_await std::move(reading);
    } catch (...) {
    }
    if (bytes && !bytes->isEmpty())
        usePhoto(*bytes);
    // fromMap accepts "photo" without knowing whether the picture exists, so this can be settled
    // only after the read above.
    if (background == u"photo" && !photo)
        background = QStringLiteral("none");
}

QCoro::Task<void> LiveLook::save()
{
    try {
        // An early save must not write the initial look over the stored one.
        auto loading = load();
        co_await std::move(loading);
        // The text is built after the wait and so holds the restored look together with changes
        // made meanwhile. Of a photo background it stores just the id, not the picture.
        Prefs::setString(storeKey, QString::fromUtf8(toText()));
    } catch (...) {
    }
}

// Holds the same keys as toText, but QJsonObject sorts them. A new field has to be added here, in
// toText and in fromMap, or it is lost on one of the ways.
QJsonObject LiveLook::toMap() const
{
    QJsonObject b, g, p;
    for (const QString &k : beautyKeys())
        b.insert(k, beauty.value(k, 0.0));
    for (const QString &k : gpxKeys())
        g.insert(k, gpx.value(k, 0.0));
    for (const QString &part : LiveMakeup::partIds()) {
        const MakeupPair pair = parts.value(part);
        // A part is stored as [index, amount], for example [2,0.6], with index -1 for no colour.
        p.insert(part, QJsonArray{pair.index, pair.amount});
    }
    QJsonObject m;
    m.insert(QStringLiteral("beauty"), b);
    m.insert(QStringLiteral("gpx"), g);
    m.insert(QStringLiteral("makeup"), makeup);
    m.insert(QStringLiteral("makeupAmount"), makeupAmount);
    m.insert(QStringLiteral("parts"), p);
    m.insert(QStringLiteral("gloss"), gloss);
    m.insert(QStringLiteral("browShape"), browShape);
    m.insert(QStringLiteral("effect"), effect);
    m.insert(QStringLiteral("saved"), QJsonArray::fromStringList(saved));
    m.insert(QStringLiteral("recent"), QJsonArray::fromStringList(recent));
    m.insert(QStringLiteral("filter"), filter);
    m.insert(QStringLiteral("filterAmount"), filterAmount);
    m.insert(QStringLiteral("sticker"), sticker);
    m.insert(QStringLiteral("background"), background);
    m.insert(QStringLiteral("deepar"), deepar);
    return m;
}

QByteArray LiveLook::toText() const
{
    QList<QPair<QString, QByteArray>> b, g, p;
    for (const QString &k : beautyKeys())
        b.append({k, scalar(beauty.value(k, 0.0))});
    for (const QString &k : gpxKeys())
        g.append({k, scalar(gpx.value(k, 0.0))});
    for (const QString &part : LiveMakeup::partIds()) {
        const MakeupPair pair = parts.value(part);
        p.append({part, '[' + scalar(pair.index) + ',' + scalar(pair.amount) + ']'});
    }
    // This list sets the key order of the stored text. fromMap looks fields up by key and does not
    // depend on it.
    return object({
        {"beauty", object(b)},
        {"gpx", object(g)},
        {"makeup", scalar(makeup)},
        {"makeupAmount", scalar(makeupAmount)},
        {"parts", object(p)},
        {"gloss", scalar(gloss)},
        {"browShape", scalar(browShape)},
        {"effect", scalar(effect)},
        {"saved", strings(saved)},
        {"recent", strings(recent)},
        {"filter", scalar(filter)},
        {"filterAmount", scalar(filterAmount)},
        {"sticker", scalar(sticker)},
        {"background", scalar(background)},
        {"deepar", scalar(deepar)},
    });
}

bool LiveLook::fromMap(const QJsonObject &m)
{
    try {
        // A missing section, or one of another kind, becomes an empty object here, so its values
        // fall back to 0 instead of ending the restore.
        const QJsonObject b = m.value(u"beauty").toObject();
        // Values are clamped to 0..1, or to -1..1 for the keys isSigned names: 1.4 becomes 1, and
        // -0.3 becomes 0 unless the key is signed.
        for (const QString &k : beautyKeys())
            beauty.insert(k, std::clamp(number(b.value(k), 0), isSigned(k) ? -1.0 : 0.0, 1.0));
        const QJsonObject g = m.value(u"gpx").toObject();
        for (const QString &k : gpxKeys())
            gpx.insert(k, std::clamp(number(g.value(k), 0), isSigned(k) ? -1.0 : 0.0, 1.0));
        // One stored combination of the reshaping values is cleared.
        const QJsonValue nose = b.value(u"nose");
        // Compares the stored numbers exactly, not the clamped ones: slim 0.2, eyes 0.15 and a
        // nose that is missing, null or 0.15. With slim at 0.25 nothing is cleared.
        if (b.value(u"slim") == QJsonValue(0.2) && b.value(u"eyes") == QJsonValue(0.15) &&
            (absentOrNull(nose) || nose == QJsonValue(0.15))) {
            beauty.insert(QStringLiteral("slim"), 0.0);
            beauty.insert(QStringLiteral("nose"), 0.0);
            beauty.insert(QStringLiteral("eyes"), 0.0);
        }
        makeupAmount = std::clamp(number(m.value(u"makeupAmount"), 0.8), 0.0, 1.0);

        const QJsonValue storedParts = m.value(u"parts");
        if (storedParts.isObject()) {
            const QJsonObject P = storedParts.toObject();
            for (const QString &part : LiveMakeup::partIds()) {
                const QJsonArray e = P.value(part).toArray();
                int index = -1;
                if (!e.isEmpty() && !e.at(0).isNull()) {
                    // The range is tested on the double before the cast, so a huge number never
                    // reaches int: 2.9 gives index 2, while 1e12 fails the size test and the part
                    // stays without colour.
                    const double t = std::trunc(number(e.at(0), -1));
                    if (t >= 0 && t < double(LiveMakeup::palette(part).size()))
                        index = int(t);
                }
                // An entry that holds only an index, such as [2], gets the amount 0.6.
                const double amount = e.size() >= 2 ? number(e.at(1), 0.6) : 0.6;
                parts.insert(part, MakeupPair{index, std::clamp(amount, 0.0, 1.0)});
            }
            // Only a stored true switches it on; a 1 or the text "true" counts as off and does not
            // end the restore.
            gloss = m.value(u"gloss") == QJsonValue(true);
            const QString stored = LiveFx::text(m.value(u"makeup"));
            // A known name is kept without comparing it with the parts. Otherwise the name is
            // worked out by anyMakeup, which needs the parts and gloss read above.
            if (LiveMakeup::look(stored) || stored == u"custom")
                makeup = stored;
            else
                makeup = anyMakeup() ? QStringLiteral("custom") : QStringLiteral("none");
        } else {
            // A look stored without parts has just the name, which applyLook expands into parts
            // and gloss. It also resets the effect and the brow shape, so both must be read after
            // this branch.
            applyLook(LiveFx::text(m.value(u"makeup")));
        }

        browShape = pick(m.value(u"browShape"), browShapes(), QStringLiteral("natural"));
        const QString storedEffect = LiveFx::text(m.value(u"effect"));
        // Only the id is restored. Calling applyEffect here would overwrite the stored parts,
        // filter and sticker with those of the preset.
        effect = LiveEffects::find(storedEffect) ? storedEffect : QStringLiteral("none");
        // The pairs carry pointers so that the loop fills the members themselves; an initializer
        // list of the lists would hold copies. Ids that LiveEffects does not know are dropped and
        // the order of the rest is kept.
        for (auto [key, list] : {std::pair{u"saved", &saved}, std::pair{u"recent", &recent}}) {
            list->clear();
            for (const QJsonValue &v : m.value(key).toArray()) {
                const QString id = LiveFx::text(v);
                if (LiveEffects::find(id))
                    list->append(id);
            }
        }
        filter = pick(m.value(u"filter"), LiveFilters::ids(), QStringLiteral("none"));
        filterAmount = std::clamp(number(m.value(u"filterAmount"), 0.8), 0.0, 1.0);
        sticker = pick(m.value(u"sticker"), LiveStickers::ids(), QStringLiteral("none"));
        background = pick(m.value(u"background"), LiveBackgrounds::ids(), QStringLiteral("none"));
        deepar = pick(m.value(u"deepar"), deeparIds(), QStringLiteral("none"));
        return true;
    } catch (const WrongKind &) {
        return false;
    }
}

// ---- the bridge ----

QCoro::Task<bool> LiveLook::attach(std::shared_ptr<media::MediaTrack> track)
{
    // A null track becomes an empty id, which the overload below answers with false.
    std::optional<QString> id;
    if (track)
        id = track->id();
    auto attaching = attach(id);
    const bool ok = co_await std::move(attaching);
    co_return ok;
}

// Runs in a fixed order: load, call handler, sprites, "set", then "attach". The plug-in therefore
// has the look and its pictures before it is given the track, and a failed step ends the attempt
// with false.
QCoro::Task<bool> LiveLook::attach(std::optional<QString> trackId)
{
    if (!trackId || trackId->isEmpty())
        co_return false;
    const QString id = *trackId;
    try {
        auto loading = load();
        co_await std::move(loading);
        // The handler is installed once, on the first attach that finds a messenger. The flag
        // stays false without one, so the next attach looks again.
        if (!handlerSet) {
            if (engine::BinaryMessenger *messenger = engine::AppBinding::messenger()) {
                handlerSet = true;
                m_handler = std::make_unique<engine::MethodChannel>(messenger, "zomly/fx");
                m_handler->setMethodCallHandler(
                    [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
                        handleCall(call.method, call.arguments);
                        // Answers success for each method, including those handleCall ignores.
                        result->success();
                    });
            }
        }
        auto sprites = _sendSprites();
        const bool spritesSent = co_await std::move(sprites);
        if (!spritesSent)
            co_return false;
        // Built after the sprites are sent, so changes made during that wait are included.
        const engine::EncodableValue look = toNative();
        Call setting = send("set", look);
        const std::optional<engine::EncodableValue> set = co_await setting;
        if (!set)
            co_return false;
        const engine::EncodableValue args = engine::EncodableMap{{"trackId", id.toStdString()}};
        Call attaching = send("attach", args);
        const std::optional<engine::EncodableValue> reply = co_await attaching;
        // A failed call, a reply that is not a bool and a plain false all count as not attached.
        const bool *taken = reply ? reply->getIf<bool>() : nullptr;
        const bool ok = taken && *taken;
        if (ok) {
            // apply and compare do nothing while this set is empty, so the id must be in before
            // the queued apply runs. The leading :: in that call picks the free function over the
            // member detach.
            attached.insert(id);
            // The look once more, on its own, after this call has answered.
            QMetaObject::invokeMethod(&m_slow, [this] { ::detach(apply()); }, Qt::QueuedConnection);
        }
        co_return ok;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> LiveLook::detach(std::shared_ptr<media::MediaTrack> track)
{
    std::optional<QString> id;
    if (track)
        id = track->id();
    auto detaching = detach(id);
    co_await std::move(detaching);
}

QCoro::Task<void> LiveLook::detach(std::optional<QString> trackId)
{
    // The id is removed before the call goes out, so a second detach for the same track sends
    // nothing, and the id stays removed even if the call fails.
    if (!trackId || !attached.remove(*trackId))
        co_return;
    try {
        const engine::EncodableValue args = engine::EncodableMap{{"trackId", trackId->toStdString()}};
        Call detaching = send("detach", args);
        co_await detaching;
    } catch (...) {
    }
}

QCoro::Task<void> LiveLook::apply()
{
    // Nothing is lost by returning here: attach sends the complete look itself.
    if (attached.isEmpty())
        co_return;
    try {
        auto sprites = _sendSprites();
        const bool spritesSent = co_await std::move(sprites);
        // Without its sprites the new look is not sent, so the plug-in keeps the one it had.
        if (!spritesSent)
            co_return;
        const engine::EncodableValue look = toNative();
        Call setting = send("set", look);
        co_await setting;
    } catch (...) {
    }
}

QCoro::Task<void> LiveLook::compare(bool on)
{
    if (attached.isEmpty())
        co_return;
    try {
        // Passes on the switch alone; the fields of the look do not change.
        const engine::EncodableValue args = engine::EncodableMap{{"on", on}};
        Call comparing = send("compare", args);
        co_await comparing;
    } catch (...) {
    }
}

QCoro::Task<void> LiveLook::sendMakeupTexture()
{
    try {
        QImage texture(QStringLiteral(":/assets/fx/makeup.png"));
        // This format fixes the byte order to red, green, blue, alpha on every platform, unlike
        // the 32-bit word formats. A picture that failed to load stays null and is caught by the
        // next test.
        texture = texture.convertToFormat(QImage::Format_RGBA8888);
        if (texture.isNull() || texture.width() <= 0 || texture.height() <= 0)
            throw std::runtime_error("no make-up texture");
        // Rows are copied one at a time so the buffer holds exactly width * 4 bytes per row,
        // whatever the image's own line length: 1024 bytes for a width of 256.
        const qsizetype row = qsizetype(texture.width()) * 4;
        QByteArray bytes;
        bytes.reserve(row * texture.height());
        for (int y = 0; y < texture.height(); ++y)
            bytes.append(reinterpret_cast<const char *>(texture.constScanLine(y)), row);
        const engine::EncodableValue args = spriteArgs(makeupSprite, texture.width(), texture.height(), bytes);
        // The arguments hold their own copy by now. Both sources are freed before the wait, or the
        // suspended coroutine would keep the pixels several times over.
        texture = QImage();
        bytes.clear();
        Call sending = send("sprite", args);
        const std::optional<engine::EncodableValue> reply = co_await sending;
        if (reply)
            sentSprites.insert(makeupSprite);
    } catch (...) {
        // Left unmarked: the next call tries again.
    }
}

QCoro::Task<bool> LiveLook::_sendSprites()
{
    // The result of the texture is not checked, so a failure here does not hold back the look,
    // while a sticker sprite that cannot be delivered does.
    if (anyMakeup() && !sentSprites.contains(makeupSprite)) {
        auto texture = sendMakeupTexture();
        co_await std::move(texture);
    }
    // Kept as a local list, because `sticker` may change while the loop is suspended.
    const QStringList sprites = LiveStickers::sprites(sticker);
    for (const QString &id : sprites) {
        if (sentSprites.contains(id))
            continue;
        const SpriteArt &art = LiveStickers::art();
        if (!art.rgba)
            continue;
        auto drawing = art.rgba(id);
        const std::optional<SpriteImage> image = co_await std::move(drawing);
        if (!image)
            continue; // stays unmarked, tried again next time
        const engine::EncodableValue args = spriteArgs(id, image->width, image->height, image->rgba);
        Call sending = send("sprite", args);
        const std::optional<engine::EncodableValue> reply = co_await sending;
        // Sprites delivered before this one stay marked, so the next call goes on from here
        // instead of sending them again.
        if (!reply)
            co_return false;
        sentSprites.insert(id);
    }
    co_return true;
}

engine::EncodableMap LiveLook::toNative() const
{
    using engine::EncodableList;
    using engine::EncodableValue;
    engine::EncodableMap m;
    for (const QString &k : beautyKeys())
        m[k.toStdString()] = beauty.value(k, 0.0);
    for (const QString &part : LiveMakeup::partIds()) {
        const MakeupPair pair = parts.value(part);
        const QList<QColor> &palette = LiveMakeup::palette(part);
        // An index the palette lacks (an unchecked assignment) is sent as no colour.
        if (pair.index < 0 || pair.index >= palette.size()) {
            // The same four-number shape as a coloured part (red, green, blue, strength), with
            // strength 0.
            m[part.toStdString()] = zeros(4);
            continue;
        }
        EncodableList rgb = channels(palette.at(pair.index));
        // The strengths multiply: an amount of 0.5 with a make-up amount of 0.8 and a weight of 1
        // gives 0.4.
        rgb.emplace_back(pair.amount * makeupAmount * LiveMakeup::weight(part));
        m[part.toStdString()] = std::move(rgb);
    }
    // Gloss follows the overall make-up strength: a make-up amount of 0.8 sends 0.64.
    m["gloss"] = gloss ? EncodableValue(makeupAmount * 0.8) : EncodableValue(int32_t(0));
    // The gpx values are stored and restored, but what goes out for each of their keys is 0.
    for (const QString &k : gpxKeys())
        m[("gpx" + upperFirst(k)).toStdString()] = int32_t(0);
    // indexOf gives -1 for a shape outside the list; the max turns that into 0, "natural".
    m["browShape"] = int32_t(std::max<qsizetype>(0, browShapes().indexOf(browShape)));
    // The strength is already worked into the 20 numbers, so it is not sent apart. A filter at
    // strength 0 gives no matrix and goes out as null, just like "none".
    if (const std::optional<ColorMatrix> matrix = LiveFilters::withAmount(filter, filterAmount))
        m["filter"] = EncodableList(matrix->begin(), matrix->end());
    else
        m["filter"] = EncodableValue();
    const bool photoBackground = background == u"photo" && photo;
    // A photo background without picture bytes is sent as 0, no background, instead of mode 5.
    m["bg"] = int32_t(background == u"photo" && !photo ? 0 : LiveBackgrounds::mode(background));
    if (const auto colours = LiveBackgrounds::gradient(background)) {
        m["bgA"] = channels(colours->first);
        m["bgB"] = channels(colours->second);
    } else {
        // Both colours are sent for the other backgrounds too, as zeros, so the map keeps the same
        // keys and a new "set" replaces the colours of an earlier gradient.
        m["bgA"] = zeros(3);
        m["bgB"] = zeros(3);
    }
    m["bgImg"] = photoBackground ? _photoSprite().toStdString() : std::string();
    m["bgImgA"] = photoAspect;
    m["stickers"] = LiveStickers::entries(sticker);
    return m;
}

void LiveLook::handleCall(const std::string &method, const engine::EncodableValue &arguments)
{
    if (method != "slow")
        return;
    QString step;
    // Arguments that are not a map, or a map without "step", leave the text empty, and it is still
    // passed to m_slow below. A number is taken as its text form.
    if (const auto *map = arguments.getIf<engine::EncodableMap>()) {
        const auto it = map->find(engine::EncodableValue("step"));
        if (it != map->end())
            step = textOf(it->second);
    }
    m_slow.set(step);
}
