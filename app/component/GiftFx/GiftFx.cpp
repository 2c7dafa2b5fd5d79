/*
 * Downloads the animation and sound files named by the gift catalog, keeps the bytes of a few
 * animations in memory, and plays one effect at a time over a widget. All of it works on one
 * shared EffectState reached through fx(). The download half goes startFetch, fetchSteps,
 * download, and ends by listing the URL in onDisk, which is what _ready() and _bytes() look at.
 * The playback half reads bytes, opens frames, puts a GiftFxView on the overlay and waits on a
 * Completion that the view, stop() or the time cap ends. The effect number decides which play may
 * take an overlay down.
 */
#include "component/GiftFx/GiftFx.h"

#include "Overlay.h"
#include "component/GiftFx/GiftFxView.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/LiveEvent.h"
#include "util/Completion.h"
#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/SoundPlayer.h"

#include <QApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace {

// Matches subclasses too. Used by play() to decide whether the focused widget may be made to give
// up its focus.
bool typesText(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// No lock guards these fields. The code relies on running on the thread of the widgets, where
// state can change between two waits but not in the middle of a plain stretch of code.
struct EffectState
{
    // Separates "not looked up yet" from "looked up and failed", as folder is empty in both cases.
    bool folderLooked = false;
    std::optional<QString> folder;
    // URLs whose file was found or downloaded during this run. A file left by an earlier run is
    // not listed until fetchSteps() comes across it, so a URL missing here may still have its
    // file.
    QSet<QString> onDisk;
    QList<std::pair<QString, QByteArray>> memory; // oldest inserted first
    // Downloads that have not ended, by URL. fetchSteps() removes its own entry on success and on
    // failure, so a failed URL can be tried again.
    QHash<QString, std::shared_ptr<Completion>> loading;
    std::shared_ptr<Completion> prefetch;
    int connectMs = 15000;
    int receiveMs = 120000;

    std::unique_ptr<SoundPlayer> player;
    // The screen the running effect was started on. It is compared by address and not
    // dereferenced, so it may outlive the widget.
    const QObject *context = nullptr;
    QPointer<QWidget> entry;
    quint64 effect = 0; // tells effects apart: a play touches only its own
    // What the running play() waits on. It stays set after the effect has ended, until the next
    // play replaces it.
    std::shared_ptr<Completion> done;
    Flag showing;
};

// Built on first use and shared by every function here.
EffectState &fx()
{
    static EffectState s;
    return s;
}

class FxError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A field of a gift map as text: a number counts as its decimal text, true and false as theirs.
std::optional<QString> textValue(const QJsonValue &v)
{
    // Booleans are turned into text here; every other kind of value goes to textOf().
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return LiveParts::textOf(v);
}

// The catalog entry wins as soon as it has the key, even with an empty value. With "" in the entry
// and an address in the gift map the result is none: the map is asked only when the entry is
// missing or lacks the key.
std::optional<QString> effectUrl(const std::optional<QJsonObject> &gift, QStringView key)
{
    // A gift map without an id gives an undefined value, which skips the catalog lookup.
    const QJsonValue id = gift ? gift->value(u"id") : QJsonValue();
    const std::optional<QJsonObject> entry = id.isUndefined() ? std::nullopt : GiftCatalog::byId(id);
    std::optional<QString> value;
    if (entry && entry->contains(key))
        value = textValue(entry->value(key));
    else if (gift)
        value = textValue(gift->value(key));
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

QString pathOf(const QString &folder, const QString &url) { return folder + QLatin1Char('/') + GiftFx::_fileName(url); }

// Streams the URL into path + ".part" and renames it to path after a clean, complete close; anything else
// leaves no file behind.
QCoro::Task<void> download(QString url, QString path)
{
    const QUrl target(url);
    // Checked before anything is opened, so a refused address touches neither the disk nor the
    // network.
    if (!PictureCache::allowed(target))
        throw FxError("effect address refused");
    // The unfinished file lies beside its final name, so the last step is a rename within one
    // folder and path itself never holds half a file.
    const QString partPath = path + QStringLiteral(".part");
    // Shared because the readyRead handler writes to it as well as this coroutine.
    auto part = std::make_shared<QFile>(partPath);
    if (!part->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FxError("cannot write the effect");

    QNetworkRequest request(target);
    // With this policy each redirect waits until redirectAllowed() is emitted, which lets the
    // handler below check the new address first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = GiftFx::_client().get(request);
    struct Flow
    {
        qint64 written = 0;
        bool failed = false;
    };
    auto flow = std::make_shared<Flow>();
    // The flag is set before abort(), because abort() can finish the reply at once and the code
    // after the wait then reads the flag.
    const auto fail = [reply, flow] {
        flow->failed = true;
        reply->abort();
    };
    // Redirects stay on the service's schemes too.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, fail](const QUrl &to) {
        if (PictureCache::allowed(to))
            emit reply->redirectAllowed();
        else
            fail();
    });
    // Two separate limits: headers bounds the time until the response's metadata arrives, silence
    // the gap between pieces of data after that. Both timers are children of the reply and go with
    // it.
    auto *headers = new QTimer(reply);
    headers->setSingleShot(true);
    QObject::connect(headers, &QTimer::timeout, reply, fail);
    auto *silence = new QTimer(reply);
    silence->setSingleShot(true);
    QObject::connect(silence, &QTimer::timeout, reply, fail);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, headers, silence, fail] {
        headers->stop();
        silence->start(fx().receiveMs);
        // A declared length over the limit ends the download before its body is taken.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > GiftFx::kMaxFileBytes)
            fail();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, part, flow, silence, fail] {
        // Restarted by each chunk, so a slow but steady download may take longer than receiveMs in
        // total.
        silence->start(fx().receiveMs);
        const QByteArray chunk = reply->readAll();
        // The sum is tested before writing. The limit is 33554432 bytes: with 33554000 written, a
        // chunk of 1000 would make 33555000 and fails, so the file never grows past the limit. A
        // short write, such as on a full disk, fails as well.
        if (flow->written + chunk.size() > GiftFx::kMaxFileBytes || part->write(chunk) != chunk.size()) {
            fail();
            return;
        }
        flow->written += chunk.size();
    });
    headers->start(fx().connectMs);
    co_await reply;
    // Cuts the handlers off before the remaining data is read below, so that only this code writes
    // to the file from here on.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = !flow->failed && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
              PictureCache::allowed(reply->url());
    // Data that arrived without being taken by readyRead is collected here, under the same limit.
    if (ok && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        ok = flow->written + rest.size() <= GiftFx::kMaxFileBytes && part->write(rest) == rest.size();
        flow->written += rest.size();
    }
    // A connection that closes early can look like a normal end. If 1000 bytes were declared and
    // 900 written, the file is refused. Without a declared length there is nothing to compare.
    if (ok && length.isValid())
        ok = length.toLongLong() == flow->written;
    // Writes are buffered, so a disk error may show only at the flush or the close; both are
    // checked before the file gets its final name.
    ok = ok && part->flush();
    part->close();
    ok = ok && part->error() == QFileDevice::NoError;
    if (ok) {
        // QFile::rename does not replace an existing file, so the old one has to go first.
        QFile::remove(path);
        ok = QFile::rename(partPath, path);
    }
    if (!ok) {
        QFile::remove(partPath);
        throw FxError("effect download failed");
    }
}

// A file already present under the URL's name counts as downloaded, which is how files of earlier
// runs are taken up without the network. onDisk is filled before the loading entry goes, so there
// is no moment when a finished URL is in neither.
QCoro::Task<void> fetchSteps(QString url)
{
    try {
        const std::optional<QString> folder = GiftFx::_folder();
        if (!folder)
            throw FxError("no effects folder");
        const QString path = pathOf(*folder, url);
        if (!QFileInfo(path).isFile()) {
            auto task = download(url, path);
            co_await std::move(task);
        }
        fx().onDisk.insert(url);
    } catch (...) {
        fx().loading.remove(url);
        throw;
    }
    fx().loading.remove(url);
}

// The one pending download of the URL, started when there is none; an already finished one when ready.
std::shared_ptr<Completion> startFetch(const QString &url)
{
    if (GiftFx::_ready(url)) {
        auto done = Completion::make();
        done->complete();
        return done;
    }
    if (auto pending = fx().loading.value(url))
        return pending;
    // The steps run at once up to their first wait. With the file already on disk they finish
    // within this call, and an entry inserted afterwards would stay forever, since the remove in
    // fetchSteps() has already run.
    std::shared_ptr<Completion> pending = Completion::run(fetchSteps(url));
    // A failure before the first wait has already ended it (and removed nothing yet in the table).
    if (!pending->completed())
        fx().loading.insert(url, pending);
    return pending;
}

// Lets a download be started with detach() or run in a loop without its exception reaching anyone.
QCoro::Task<void> ignoreFailure(QString url)
{
    try {
        auto task = GiftFx::_fetch(url);
        co_await std::move(task);
    } catch (...) {
    }
}

// The order matters: the cleanup comes after all downloads, and an exception from the catalog
// skips it. A single failed download is swallowed by ignoreFailure() and does not stop the rest.
QCoro::Task<void> runPrefetch()
{
    try {
        auto load = GiftCatalog::load();
        const QList<QJsonObject> gifts = co_await std::move(load);
        // The pictures load on their own; neither the effects nor the end of the prefetch wait for
        // them.
        for (const QJsonObject &gift : gifts) {
            const QString image = textValue(gift.value(u"imageUrl")).value_or(QString());
            if (!image.isEmpty())
                detach(CachedImage(image).load());
        }
        // A URL shared by several gifts appears more than once. After a successful download the
        // repeats find it ready and cost nothing.
        QStringList urls;
        for (const QJsonObject &gift : gifts) {
            for (const QStringView key : {QStringView(u"animationUrl"), QStringView(u"soundUrl")}) {
                const QString url = textValue(gift.value(key)).value_or(QString());
                if (!url.isEmpty())
                    urls << url;
            }
        }
        // One download at a time.
        for (const QString &url : std::as_const(urls)) {
            auto fetch = ignoreFailure(url);
            co_await std::move(fetch);
        }
        // Holds each URL of the catalog, also those whose download failed just now.
        const QSet<QString> wanted(urls.cbegin(), urls.cend());
        auto cleanup = GiftFx::_cleanup(wanted);
        co_await std::move(cleanup);
    } catch (...) {
        // A catalog that cannot be had ends the prefetch quietly, deleting nothing.
    }
}

} // namespace

// ---- the cache ----

QNetworkAccessManager &GiftFx::_client()
{
    // Its own client: no base URL and no headers of the REST client.
    static QNetworkAccessManager *client = new QNetworkAccessManager(qApp);
    return *client;
}

std::optional<QString> GiftFx::_folder()
{
    EffectState &s = fx();
    // The flag is set before the attempt, so the path is worked out and created at most once per
    // run.
    if (!s.folderLooked) {
        s.folderLooked = true;
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString path = base + QStringLiteral("/gift-fx");
        if (!base.isEmpty() && QDir().mkpath(path))
            s.folder = path;
    }
    return s.folder;
}

// The name is an FNV-1a hash taken over UTF-16 units, plus an extension. The URL "a" gives
// "e40c292c.webp". Files are found again across runs by this name alone, so a change to the hash
// makes every stored file unknown and the next cleanup deletes it.
QString GiftFx::_fileName(const QString &url)
{
    quint32 hash = 0x811C9DC5u;
    for (const QChar unit : url) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    // Only the path counts, so an address ending in ".m4a?v=2" is still a sound, while ".M4A" in
    // capitals is not.
    const QUrl parsed(url);
    const bool sound = parsed.isValid() && parsed.path().endsWith(QLatin1String(".m4a"), Qt::CaseSensitive);
    // Padded to eight digits: a hash of 0x1a2b becomes "00001a2b".
    return QStringLiteral("%1.%2").arg(hash, 8, 16, QLatin1Char('0')).arg(sound ? QStringLiteral("m4a") : QStringLiteral("webp"));
}

bool GiftFx::_onDisk(const QString &url) { return fx().onDisk.contains(url); }

bool GiftFx::_loading(const QString &url) { return fx().loading.contains(url); }

QStringList GiftFx::_memory()
{
    QStringList urls;
    for (const auto &[url, bytes] : std::as_const(fx().memory))
        urls << url;
    return urls;
}

// Answers from the state alone, without touching the disk.
bool GiftFx::_ready(const QString &url)
{
    for (const auto &entry : std::as_const(fx().memory))
        if (entry.first == url)
            return true;
    return fx().onDisk.contains(url);
}

// Callers asking for the same URL wait on the same Completion, so they cost one download between
// them.
QCoro::Task<void> GiftFx::_fetch(QString url)
{
    std::shared_ptr<Completion> pending = startFetch(url);
    auto wait = pending->wait(-1, true);
    co_await wait;
}

// Has no wait between the lookup in memory and the append at the end, so a URL cannot be added
// twice.
QCoro::Task<std::optional<QByteArray>> GiftFx::_bytes(QString url)
{
    for (const auto &entry : std::as_const(fx().memory))
        if (entry.first == url)
            co_return std::optional<QByteArray>(entry.second);
    // Does not wait for the download: the caller gets none now, and a later call finds the file.
    if (!fx().onDisk.contains(url)) {
        detach(ignoreFailure(url));
        co_return std::nullopt;
    }
    const std::optional<QString> folder = _folder();
    if (!folder)
        throw FxError("no effects folder");
    QFile file(pathOf(*folder, url));
    // The size is checked again before reading, because a file taken over from an earlier run did
    // not pass through download() in this one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        throw FxError("cannot read the effect");
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FxError("cannot read the effect");
    auto &memory = fx().memory;
    // Leaves room for one more: with 4 entries one is dropped, and the append brings the list back
    // to 4.
    while (memory.size() >= kMemoryEntries)
        memory.removeFirst(); // the oldest inserted goes, however recently it was read
    memory.append({url, bytes});
    co_return std::optional<QByteArray>(bytes);
}

// Compares file names, not URLs, since a name cannot be turned back into its URL. It runs without
// a wait, so the loading table cannot change while it is walked.
QCoro::Task<void> GiftFx::_cleanup(QSet<QString> urls)
{
    const std::optional<QString> folder = _folder();
    if (!folder)
        throw FxError("no effects folder");
    QSet<QString> keep;
    for (const QString &url : std::as_const(urls))
        keep.insert(_fileName(url));
    // A download under way keeps its ".part": deleting it would only unlink the file being written.
    for (auto it = fx().loading.cbegin(); it != fx().loading.cend(); ++it)
        keep.insert(_fileName(it.key()) + QStringLiteral(".part"));
    // Hidden and system files are included so that they do not pile up unseen; subfolders are left
    // alone.
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!keep.contains(entry.fileName()))
            QFile::remove(entry.filePath());
    }
    co_return;
}

QCoro::Task<void> GiftFx::prefetch()
{
    EffectState &s = fx();
    // A finished run is replaced by a new one, a running one is joined.
    if (!s.prefetch || s.prefetch->completed())
        s.prefetch = Completion::run(runPrefetch());
    // The local copy keeps this run's Completion alive during the wait, even if a later call
    // replaces s.prefetch.
    std::shared_ptr<Completion> running = s.prefetch;
    auto wait = running->wait();
    co_await wait;
}

std::optional<QString> GiftFx::urlOf(const std::optional<QJsonObject> &gift) { return effectUrl(gift, u"animationUrl"); }

std::optional<QString> GiftFx::soundOf(const std::optional<QJsonObject> &gift) { return effectUrl(gift, u"soundUrl"); }

// ---- playback ----

bool GiftFx::canPlay(const LiveEvent &line)
{
    const std::optional<QString> url = urlOf(line.gift);
    return url && _ready(*url);
}

QCoro::Task<bool> GiftFx::waitFor(LiveEvent line)
{
    const std::optional<QString> url = urlOf(line.gift);
    if (!url)
        co_return false;
    if (_ready(*url))
        co_return true;
    std::shared_ptr<Completion> pending = startFetch(*url);
    // Running out of time ends only this wait. The download belongs to the loading table and goes
    // on.
    auto wait = pending->wait(kWaitMs);
    co_await wait;
    // Asked for after the wait on the animation, so that the two do not compete during those
    // seconds. Nobody waits for the sound.
    if (const std::optional<QString> sound = soundOf(line.gift))
        detach(ignoreFailure(*sound));
    // The state is read again instead of the outcome of the wait, so success, failure and timeout
    // are answered the same way.
    co_return _ready(*url);
}

// Does nothing once there is a player, so _sound() may call it again after a failed start.
QCoro::Task<void> GiftFx::init()
{
    EffectState &s = fx();
    if (s.player)
        co_return;
    try {
        s.player = SoundPlayer::create(QStringLiteral("gift-fx"));
    } catch (...) {
        co_return; // the next sound tries again
    }
    if (!s.player)
        co_return;
    try {
        // The player is kept even if setting the mode fails.
        auto mode = s.player->setReleaseMode(SoundPlayer::Release::stop);
        co_await std::move(mode);
    } catch (...) {
    }
}

QCoro::Task<bool> GiftFx::play(QWidget *context, LiveEvent line)
{
    // The screen may be destroyed during the read; the guarded pointer then turns null.
    QPointer<QWidget> screen(context);
    const std::optional<QString> url = urlOf(line.gift);
    if (!url || !screen)
        co_return false;
    std::optional<QByteArray> bytes;
    try {
        auto read = _bytes(*url);
        bytes = co_await std::move(read);
    } catch (...) {
        bytes.reset();
    }
    if (!bytes || !screen || !Ui::mounted(screen))
        co_return false;
    // Opening decodes the first frame. It is done before stop(), so a picture that cannot be shown
    // leaves the running effect alone.
    std::shared_ptr<GiftFrames> frames = GiftFrames::open(*bytes);
    if (!frames)
        co_return false;
    if (!screen || !Ui::mounted(screen))
        co_return false;

    // stop() raises the effect number and wakes the earlier play. On a fresh state the first play
    // ends up with number 2; a second play's stop() makes it 3 and its own number is 4. The first
    // then wakes, sees that 2 is no longer current, and leaves the new overlay in place.
    stop();
    EffectState &s = fx();
    const quint64 effect = ++s.effect;
    std::shared_ptr<Completion> done = Completion::make();
    s.context = screen.data();
    s.done = done;
    // The callback holds this play's own Completion rather than fx().done, so a late call from an
    // old view cannot end a newer effect.
    auto *view = new GiftFxView(frames, [done] { done->complete(); });
    // Named for assistive readers (and the real-window walks): which gift covers the screen.
    view->setObjectName(QStringLiteral("giftEffect"));
    view->setAccessibleName(GiftCatalog::nameOf(line.gift));
    // The overlay entry takes the whole area of its host; the view places the picture inside it.
    Overlay::over(screen)->insert(view, [](const QRect &host, QWidget *) { return host; });
    s.entry = view;
    // A field being typed into keeps its focus: on a desktop the member types without looking, and the keys
    // of the effect's seconds would be lost.
    if (QWidget *focused = QApplication::focusWidget(); focused && !typesText(focused))
        focused->clearFocus();
    s.showing.set(true);
    // Not waited for, so a missing or slow sound does not hold up the picture.
    detach(_sound(line));

    // The cap also covers a view that never reports back: one hidden early finishes without
    // calling its callback.
    auto wait = done->wait(kPlayCapMs);
    co_await wait;
    // After stop() or a newer play the number differs, and the overlay has already been dealt with
    // there.
    if (fx().effect == effect && fx().entry) {
        QWidget *entry = fx().entry;
        fx().entry = nullptr;
        fx().context = nullptr;
        Overlay::discard(entry);
        fx().showing.set(false);
    }
    frames.reset();
    co_return true;
}

void GiftFx::stop(const QObject *context)
{
    // Keeps a screen that is going away from ending an effect that belongs to another one.
    if (!context || context != fx().context)
        return;
    stop();
}

void GiftFx::stop()
{
    EffectState &s = fx();
    if (s.player)
        detach(s.player->stop());
    s.context = nullptr;
    // Raised before done is completed, so the play that wakes up skips its own teardown.
    ++s.effect;
    if (QWidget *entry = s.entry) {
        s.entry = nullptr;
        Overlay::discard(entry);
    }
    s.showing.set(false);
    // done may belong to an effect that has already ended, so complete() has to bear being called
    // again.
    if (std::shared_ptr<Completion> done = s.done)
        done->complete();
}

Flag &GiftFx::showing() { return fx().showing; }

QWidget *GiftFx::_entry() { return fx().entry; }

QCoro::Task<void> GiftFx::_sound(LiveEvent line)
{
    try {
        const std::optional<QString> url = soundOf(line.gift);
        if (!url)
            co_return;
        // Covers a player that could not be created earlier, or a play that comes before init().
        if (!fx().player) {
            auto start = init();
            co_await std::move(start);
        }
        SoundPlayer *player = fx().player.get();
        if (!player)
            co_return;
        const std::optional<QString> folder = _folder();
        if (!fx().onDisk.contains(*url) || !folder) {
            detach(ignoreFailure(*url)); // silent this time, with its sound the next
            co_return;
        }
        const QString path = pathOf(*folder, *url);
        // Ends the previous gift's sound before the new one starts.
        auto halt = player->stop();
        co_await std::move(halt);
        auto start = player->play(path, QStringLiteral("audio/mp4"));
        co_await std::move(start);
    } catch (...) {
    }
}

// The folder lookup, the loading table and a running prefetch are kept. The two timeouts repeat
// the defaults in EffectState and must change together with them.
void GiftFx::_resetForTests()
{
    stop();
    EffectState &s = fx();
    s.onDisk.clear();
    s.memory.clear();
    s.player.reset();
    s.connectMs = 15000;
    s.receiveMs = 120000;
}

// A download already running keeps its header timer, but picks up the new receive limit with its
// next chunk.
void GiftFx::setTimeoutsForTests(int connectMs, int receiveMs)
{
    fx().connectMs = connectMs;
    fx().receiveMs = receiveMs;
}
