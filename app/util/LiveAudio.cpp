/*
 * Remembers the chosen microphone and output, applies them to the media engine and derives an
 * audio mode from who records and who plays. All of it shares the static state s, which load()
 * fills from the preferences. Changes of recorders, voices or choices mostly reach _settle()
 * through one delayed timer; it compares _wantedMode() with the current mode and selects the
 * devices again when they differ. Device changes enter through _onDeviceChange(), which ignores
 * repeats, tells the onChanges() listeners and then routes again.
 */
#include "util/LiveAudio.h"

#include "util/Prefs.h"

#include <QCoreApplication>
#include <QTimer>

// The mode is an empty string until load() sets it to "listen".
LiveAudio::State LiveAudio::s;

namespace {
const QString kIn = QStringLiteral("zomly.audio.in");
const QString kOut = QStringLiteral("zomly.audio.out");
} // namespace

// LiveAudio has only static members and is no QObject, so this object carries its signal and the
// running count. Being declared in a source file, it needs the moc include at the end.
class LiveAudioChanges : public QObject
{
    Q_OBJECT
public:
    static LiveAudioChanges &instance()
    {
        static LiveAudioChanges *c = new LiveAudioChanges;
        return *c;
    }
    int value = 0;
Q_SIGNALS:
    void changed(int value);
};

int LiveAudio::changes() { return LiveAudioChanges::instance().value; }

QMetaObject::Connection LiveAudio::onChanges(QObject *ctx, std::function<void(int)> listener)
{
    return QObject::connect(&LiveAudioChanges::instance(), &LiveAudioChanges::changed, ctx, std::move(listener));
}

QCoro::Task<void> LiveAudio::init()
{
    // Started, not awaited: the first frame does not wait for the media engine's plug-in scan.
    try {
        media::Engine::start();
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> LiveAudio::load()
{
    if (s.loaded)
        co_return;
    // Set before anything is read, so later calls return at once and a failed read is not tried
    // again.
    s.loaded = true;
    try {
        // The list holds id, label and kind, as _save() writes it. Two entries are enough; the
        // kind is then left unset.
        if (auto in = Prefs::stringList(kIn); in && in->size() >= 2) {
            s.inputId = in->at(0);
            s.inputLabel = in->at(1);
            s.inputKind = in->size() > 2 ? std::optional<QString>(in->at(2)) : std::nullopt;
        }
        if (auto out = Prefs::stringList(kOut); out && out->size() >= 2) {
            s.outputId = out->at(0);
            s.outputLabel = out->at(1);
        }
    } catch (...) {
    }
    // _setupNative: the starting mode; _watch: follow device changes.
    s.mode = QStringLiteral("listen");
    // Keeps the device signal from being connected twice, which would run the handler twice for
    // each change.
    if (!s.watching) {
        s.watching = true;
        QObject::connect(&media::MediaDevices::instance(), &media::MediaDevices::deviceChange, &LiveAudioChanges::instance(), [] { _onDeviceChange(); });
    }
}

QList<AudioDevice> LiveAudio::devicesOf(const QString &kind)
{
    // If listing the devices throws, the result is an empty list, not a partial one.
    QList<AudioDevice> out;
    try {
        for (const AudioDevice &d : media::MediaDevices::instance().enumerateDevices())
            if (d.kind == kind)
                out << d;
    } catch (...) {
        return {};
    }
    return out;
}

QCoro::Task<QList<AudioDevice>> LiveAudio::inputs() { co_return devicesOf(QStringLiteral("audioinput")); }

// Lists the outputs to choose from: earpieces are left out, all devices of kind "speaker" shrink
// to the first one, and the others appear once per id.
QCoro::Task<QList<AudioDevice>> LiveAudio::outputs()
{
    QList<AudioDevice> out;
    QSet<QString> keys;
    for (const AudioDevice &d : devicesOf(QStringLiteral("audiooutput"))) {
        const QString kind = kindOf(d);
        if (kind == QLatin1String("earpiece"))
            continue;
        const QString key = kind == QLatin1String("speaker") ? QStringLiteral("speaker") : d.deviceId;
        if (keys.contains(key))
            continue;
        keys.insert(key);
        out << d;
    }
    co_return out;
}

// The first matching test wins, so their order matters: a device in group "bluetooth" whose label
// contains "speakerphone" counts as "speaker". Comparisons are made in lower case.
QString LiveAudio::kindOf(const AudioDevice &d)
{
    const QString id = d.deviceId.toLower(), group = d.groupId.toLower(), label = d.label.toLower();
    if (id == u"speaker" || group == u"speaker" || label.contains(u"speakerphone"))
        return QStringLiteral("speaker");
    if (id == u"earpiece" || group == u"receiver" || label.contains(u"earpiece"))
        return QStringLiteral("earpiece");
    if (id == u"bluetooth" || group.startsWith(u"bluetooth"))
        return QStringLiteral("bluetooth");
    if (id == u"wired-headset" || group == u"wired-headset" || group == u"microphonewired" || group == u"headphones")
        return QStringLiteral("wired");
    if (group == u"usb" || group == u"usbaudio" || group == u"linein")
        return QStringLiteral("usb");
    if (group == u"microphone" || group == u"microphonebuiltin" || label.startsWith(u"built-in microphone"))
        return QStringLiteral("builtin");
    return QStringLiteral("other");
}

// Tries the id over the whole list before any label, so a device whose id has changed is still
// found by its name. Without an id there is no choice, and the label is not tried.
std::optional<AudioDevice> LiveAudio::_find(const QList<AudioDevice> &devices, const std::optional<QString> &id, const std::optional<QString> &label)
{
    if (!id)
        return std::nullopt;
    for (const AudioDevice &d : devices)
        if (d.deviceId == *id)
            return d;
    if (label && !label->isEmpty())
        for (const AudioDevice &d : devices)
            if (d.label == *label)
                return d;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> LiveAudio::currentInputId()
{
    co_await load();
    const auto found = _find(co_await inputs(), s.inputId, s.inputLabel);
    // This is the id the device has now, which differs from the stored one when the match was by
    // label.
    co_return found ? std::optional<QString>(found->deviceId) : std::nullopt;
}

QCoro::Task<QVariantMap> LiveAudio::audioConstraints()
{
    QVariantMap c{{QStringLiteral("echoCancellation"), true}, {QStringLiteral("noiseSuppression"), true}};
    // With no choice, or with the chosen microphone absent, the key is left out and the
    // constraints name no device.
    if (auto id = co_await currentInputId())
        c.insert(QStringLiteral("deviceId"), *id);
    co_return c;
}

QCoro::Task<void> LiveAudio::applyInput()
{
    co_await load();
    // An absent microphone leaves the engine's selection alone and the choice in s untouched, so
    // the choice can apply again once the device is back.
    if (auto d = _find(co_await inputs(), s.inputId, s.inputLabel)) {
        try {
            media::MediaDevices::instance().selectAudioInput(d->deviceId);
        } catch (...) {
        }
    }
}

QCoro::Task<void> LiveAudio::route()
{
    co_await load();
    if (auto d = _find(co_await outputs(), s.outputId, s.outputLabel)) {
        try {
            media::MediaDevices::instance().selectAudioOutput(d->deviceId);
        } catch (...) {
        }
    }
}

QCoro::Task<void> LiveAudio::_save(QString key, std::optional<AudioDevice> device)
{
    try {
        // No device means no choice: the key is removed, so the next load() finds nothing.
        if (!device)
            Prefs::remove(key);
        else
            Prefs::setStringList(key, {device->deviceId, device->label, kindOf(*device)});
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> LiveAudio::setInput(std::optional<AudioDevice> device)
{
    s.inputId = device ? std::optional<QString>(device->deviceId) : std::nullopt;
    s.inputLabel = device ? std::optional<QString>(device->label) : std::nullopt;
    s.inputKind = device ? std::optional<QString>(kindOf(*device)) : std::nullopt;
    co_await _save(kIn, device);
    _modeLater();
}

QCoro::Task<void> LiveAudio::setOutput(std::optional<AudioDevice> device)
{
    s.outputId = device ? std::optional<QString>(device->deviceId) : std::nullopt;
    s.outputLabel = device ? std::optional<QString>(device->label) : std::nullopt;
    co_await _save(kOut, device);
    // Routed here directly because the delayed _settle() does nothing when the mode stays the
    // same.
    co_await route();
    _modeLater();
}

QCoro::Task<void> LiveAudio::startRecording(const void *publisher)
{
    if (s.recorders.contains(publisher))
        co_return;
    s.recorders.insert(publisher);
    co_await load();
    // The mode is settled right now, so a pending delayed run is cancelled; the task ends only
    // after the routing for this recorder.
    if (s.modeTimer)
        s.modeTimer->stop();
    co_await _settle();
}

void LiveAudio::stopRecording(const void *publisher)
{
    // A publisher that was not recording changes nothing and does not restart the timer.
    if (s.recorders.remove(publisher))
        _modeLater();
}

void LiveAudio::addVoice(const void *viewer)
{
    if (!s.voices.contains(viewer)) {
        s.voices.insert(viewer);
        _modeLater();
    }
}

void LiveAudio::removeVoice(const void *viewer)
{
    if (s.voices.remove(viewer))
        _modeLater();
}

// Without recorders the mode is "listen". While recording, a Bluetooth microphone forces "call";
// otherwise it is "media" until a voice plays without a headset. Example: recording on a built-in
// microphone gives "media", adding a viewer's voice with the speaker as chosen output gives
// "call", and choosing a wired output instead brings back "media".
QCoro::Task<QString> LiveAudio::_wantedMode()
{
    if (s.recorders.isEmpty())
        co_return QStringLiteral("listen");
    const auto ins = co_await inputs();
    const auto outs = co_await outputs();
    // A Bluetooth microphone is chosen.
    bool btMic = false;
    // When the chosen microphone is not listed, its stored kind decides, but only if some
    // Bluetooth output is present.
    if (s.inputId) {
        if (auto d = _find(ins, s.inputId, s.inputLabel))
            btMic = kindOf(*d) == u"bluetooth";
        else
            btMic = s.inputKind == QStringLiteral("bluetooth")
                 && std::any_of(outs.begin(), outs.end(), [](const AudioDevice &o) { return kindOf(o) == u"bluetooth"; });
    }
    if (btMic)
        co_return QStringLiteral("call");
    if (s.voices.isEmpty())
        co_return QStringLiteral("media");
    bool headset;
    // A chosen output that is present decides alone. Otherwise any Bluetooth output counts as a
    // headset, while a wired one counts only when chosen.
    if (auto d = _find(outs, s.outputId, s.outputLabel))
        headset = kindOf(*d) == u"bluetooth" || kindOf(*d) == u"wired";
    else
        headset = std::any_of(outs.begin(), outs.end(), [](const AudioDevice &o) { return kindOf(o) == u"bluetooth"; });
    co_return headset ? QStringLiteral("media") : QStringLiteral("call");
}

QCoro::Task<void> LiveAudio::_settle()
{
    const QString wanted = co_await _wantedMode();
    if (wanted == s.mode)
        co_return;
    // Recorded before the waits below, so another run that wants the same mode stops at the
    // comparison.
    s.mode = wanted; // _applyMode only records the mode on this platform
    co_await route();
    if (!s.recorders.isEmpty())
        co_await applyInput();
}

void LiveAudio::_modeLater()
{
    if (!s.modeTimer) {
        s.modeTimer = new QTimer(QCoreApplication::instance());
        s.modeTimer->setSingleShot(true);
        s.modeTimer->setInterval(600);
        QObject::connect(s.modeTimer, &QTimer::timeout, [] { _settle(); });
    }
    // Starting a running timer begins its wait again, so a burst of changes ends in one _settle():
    // calls at 0 and 400 ms lead to a single run at about 1000 ms.
    s.modeTimer->start();
}

bool LiveAudio::modeTimerActive() { return s.modeTimer && s.modeTimer->isActive(); }

QCoro::Task<void> LiveAudio::_onDeviceChange()
{
    const auto ins = co_await inputs();
    const auto outs = co_await outputs();
    QStringList parts;
    // The signature joins kind and id, for example "builtin:mic1|other:out1". It uses the filtered
    // outputs, so an earpiece coming or going does not alter it.
    for (const auto &d : ins + outs)
        parts << kindOf(d) + QLatin1Char(':') + d.deviceId;
    const QString sig = parts.join(QLatin1Char('|'));
    // The first event has no earlier signature and therefore always passes.
    if (s.signature && *s.signature == sig)
        co_return;
    s.signature = sig;
    auto &c = LiveAudioChanges::instance();
    // The count rises before the signal goes out, so a listener that calls changes() reads the
    // number it was given.
    Q_EMIT c.changed(++c.value);
    co_await route();
    if (!s.recorders.isEmpty())
        co_await applyInput();
    // The new set of devices can alter the wanted mode, for example when a Bluetooth headset
    // appears.
    _modeLater();
}

void LiveAudio::_resetForTests()
{
    // The timer and the watching flag survive the reset because the timer object and the signal
    // connection still exist; losing them would create both a second time.
    QTimer *t = s.modeTimer;
    const bool watching = s.watching;
    s = State();
    s.modeTimer = t;
    s.watching = watching;
    // A run still pending from before must not act on the fresh state.
    if (t)
        t->stop();
}

#include "LiveAudio.moc"
