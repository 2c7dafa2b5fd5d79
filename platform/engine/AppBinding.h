#pragma once
// The application's side of the engine: what its entry received, for every service that opens a channel.
#include "BinaryMessenger.h"
#include "EngineApi.h"

class QWidget;

namespace engine {

class AppBinding
{
public:
    // Called by the application's entry with what the engine gave it; a later call replaces the earlier.
    static void initialize(const ZomlyAppContext *context);
    // Tests: the application side of an engine's channels without a view.
    static void initialize(ZomlyMessengerRef messenger, QWidget *view = nullptr);
    static void reset();

    // Null while the application does not run under an engine.
    static BinaryMessenger *messenger();
    static QWidget *view();
};

} // namespace engine
