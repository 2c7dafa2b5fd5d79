/*
 * Lets a test drive video playback without media or real waiting. The clock stands still until
 * advance() is called, and the player's initialize() and seekTo() finish through callbacks queued
 * on whichever VideoClock is current. Setters, play() and pause() change the value and complete at
 * once. A test makes the clock, then an Install with a script, lets the code under test create
 * players through VideoPlayer::factory, and steps the clock. The script and the list of made
 * players are static and shared, while each player keeps the copy of the script it was made with.
 */
#pragma once
// For short-video tests: a clock that moves only when told to, and a player whose operations take the
// delays a test scripts (or never end).
#include "component/VideoControls/VideoClock.h"
#include "util/VideoPlayer.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "support/TimerQueue.h"

namespace test {

class ManualVideoClock : public VideoClock
{
public:
    // Becomes the current clock for as long as it lives. The destructor sets null and not the
    // earlier clock, so two of these must not overlap.
    ManualVideoClock() { VideoClock::set(this); }
    ~ManualVideoClock() override { VideoClock::set(nullptr); }

    qint64 nowMs() const override { return m_queue.now(); }
    void after(QObject *ctx, int ms, std::function<void()> fn) override { m_queue.after(ctx, ms, std::move(fn)); }
    // Runs everything due within ms in time order, letting the event loop resume what each call woke.
    void advance(qint64 ms)
    {
        // The event loop runs after each call and not just at the end: a coroutine woken at 100 ms
        // may queue another call for 150 ms, and advance(200) then still runs it.
        m_queue.advance(ms, [] { QCoreApplication::processEvents(); });
        // Covers the case where nothing was due, so events already posted are still handled.
        QCoreApplication::processEvents();
    }
    // Counts calls not yet due, including those whose ctx is gone, since an entry leaves the queue
    // only when its time comes.
    int waiting() const { return m_queue.size(); }

private:
    TimerQueue m_queue{1'000'000};
};

// Delays in milliseconds of the current VideoClock; none: the operation never ends by itself.
struct FakeScript
{
    // Zero is not immediate: the callback still goes through the clock, so on a manual clock it
    // takes at least advance(0) to finish.
    std::optional<int> initMs = 0;
    bool initFails = false;
    std::optional<int> seekMs = 0;
    qint64 duration = 10000;
    QSize size{360, 640};
};

class FakeVideoPlayer : public VideoPlayer
{
public:
    FakeVideoPlayer(Kind kind, QString source, FakeScript script)
        : VideoPlayer(kind, std::move(source)), m_script(script)
    {
    }

    // Every player made through VideoPlayer while it lives is a fake with `script`.
    struct Install
    {
        explicit Install(FakeScript s = {})
        {
            // Set before the factory, which reads the shared script each time a player is made.
            // Clearing the list below only drops the pointers and deletes no player.
            script() = s;
            made().clear();
            VideoPlayer::factory = [](Kind kind, const QString &source) -> VideoPlayer * {
                auto *p = new FakeVideoPlayer(kind, source, script());
                // The list holds QPointers, so an entry turns null once its player is deleted.
                made().append(p);
                return p;
            };
        }
        ~Install() { VideoPlayer::factory = nullptr; }
    };
    static FakeScript &script()
    {
        static FakeScript s;
        return s;
    }
    static QList<QPointer<FakeVideoPlayer>> &made()
    {
        static QList<QPointer<FakeVideoPlayer>> list;
        return list;
    }

    QStringList calls;
    QList<qint64> seeks;

    QCoro::Task<void> initialize() override
    {
        calls << QStringLiteral("initialize");
        auto op = pending();
        m_ops.append(op);
        QPointer<FakeVideoPlayer> self(this);
        // Runs later from the clock, when the player may be destroyed or released. A released
        // player has already failed this op, so nothing is left to do.
        auto ready = [self, op] {
            if (!self || self->m_released)
                return;
            if (self->m_script.initFails) {
                failed(op, QStringLiteral("bad media"));
                return;
            }
            // The value is filled in before the op completes, so whoever awaited initialize()
            // finds the duration and size in place.
            self->makeReady();
            done(op);
        };
        // Without a delay nothing is queued, and the op stays open until release() fails it.
        if (m_script.initMs)
            VideoClock::current().after(this, *m_script.initMs, ready);
        return wait(op);
    }
    QCoro::Task<void> setLooping(bool looping) override { return _set(QStringLiteral("loop %1").arg(looping), [&](VideoValue &v) { v.looping = looping; }); }
    QCoro::Task<void> setVolume(double volume) override { return _set(QStringLiteral("volume %1").arg(volume), [&](VideoValue &v) { v.volume = volume; }); }
    QCoro::Task<void> setPlaybackSpeed(double speed) override { return _set(QStringLiteral("speed %1").arg(speed), [&](VideoValue &v) { v.speed = speed; }); }
    QCoro::Task<void> play() override { return _set(QStringLiteral("play"), [](VideoValue &v) { v.playing = true; }); }
    QCoro::Task<void> pause() override { return _set(QStringLiteral("pause"), [](VideoValue &v) { v.playing = false; }); }

    QCoro::Task<void> seekTo(qint64 ms) override
    {
        calls << QStringLiteral("seek %1").arg(ms);
        seeks << ms;
        auto op = pending();
        m_ops.append(op);
        QPointer<FakeVideoPlayer> self(this);
        if (m_script.seekMs)
            VideoClock::current().after(this, *m_script.seekMs, [self, op, ms] {
                if (!self)
                    return;
                self->setPosition(ms);
                done(op);
            });
        else
            m_hanging.append(op);
        return wait(op);
    }

    void release() override
    {
        if (m_released)
            return;
        calls << QStringLiteral("release");
        m_released = true;
        // The list is emptied before the loop, so code woken by a failure can't disturb the
        // iteration. m_released is already true by then, so a setter called from there fails too.
        for (const auto &op : std::exchange(m_ops, {}))
            failed(op, QStringLiteral("player released"));
        // Deferred, so the player still exists while the failures above are delivered.
        deleteLater();
    }

    // Test controls: what the media would report.
    void setPosition(qint64 ms)
    {
        change([&](VideoValue &v) { v.position = ms; });
    }
    void setDuration(qint64 ms)
    {
        change([&](VideoValue &v) { v.duration = ms; });
    }
    void makeReady()
    {
        change([&](VideoValue &v) {
            v.initialized = true;
            v.duration = m_script.duration;
            v.size = m_script.size;
        });
    }
    // Counts seeks begun without a scripted delay; an initialize() that never ends is not
    // included.
    int hanging() const { return int(m_hanging.size()); }

private:
    // A plain function and not a coroutine: the update is handed to change() before the setter
    // returns, while the parameters its lambda captured by reference are still alive.
    template<class F>
    QCoro::Task<void> _set(const QString &call, F update)
    {
        calls << call;
        // A call after release is still recorded in calls, but it leaves the value alone and
        // returns a failed task.
        if (m_released)
            return wait(_failedOp());
        change(std::move(update));
        return completed();
    }
    std::shared_ptr<Op> _failedOp()
    {
        auto op = pending();
        failed(op, QStringLiteral("player released"));
        return op;
    }

    FakeScript m_script;
    QList<std::shared_ptr<Op>> m_ops;
    QList<std::shared_ptr<Op>> m_hanging;
};

} // namespace test
