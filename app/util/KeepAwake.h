#pragma once
// Keeps the display on while at least one live screen holds it (the desktop's screen-saver inhibit).
#include <QObject>
#include <QSet>
#include <functional>

class KeepAwake
{
public:
    static void hold(const QObject *holder);
    static void release(const QObject *holder);
    static void set(const QObject *holder, bool on);
    static bool held();

    // The platform request (true: keep awake); tests replace it. Failures are ignored.
    static void setPlatform(std::function<void(bool awake)> request);

private:
    static void _platform(bool awake);
};
