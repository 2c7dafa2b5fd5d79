#pragma once
// Gift animations with their sound, played over a live screen.
#include <QCoro/QCoroTask>
#include <QWidget>

class LiveEvent;

class GiftFx
{
public:
    // Once per run: the named sound player of gift effects. Failures are ignored.
    static void init();
    // Downloads the gift effects once per process; later calls share the first run.
    static QCoro::Task<void> prefetch();
    // True when the gift's animation played to its end (at most 30 s).
    static QCoro::Task<bool> play(QWidget *context, const LiveEvent &line);
    // Stops the running effect; with a context, only one that belongs to that page.
    static void stop(QWidget *context = nullptr);
    // An effect is playing now (the chat input waits for it).
    static bool showing();
};
