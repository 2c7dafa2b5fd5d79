#pragma once
// The fake sound devices the audio tests share.
#include "util/LiveAudio.h"
#include "util/Prefs.h"

namespace test {

inline AudioDevice dev(const char *id, const char *kind, const char *label, const char *group = "")
{
    return {id, group, kind, label};
}

// Gives provider the built-in microphone, a USB and a Bluetooth one, a speaker and wired headphones (with no
// change signal), and forgets the member's chosen devices.
inline void fakeAudio(media::TestDeviceProvider *provider)
{
    provider->setDevices({dev("mic1", "audioinput", "Built-in Microphone"), dev("usb1", "audioinput", "Mesa", "usb"),
                          dev("bt1", "audioinput", "Fone BT", "bluetooth"), dev("out1", "audiooutput", "Caixa"),
                          dev("wired1", "audiooutput", "Fone", "headphones")},
                         false);
    Prefs::remove("zomly.audio.in");
    Prefs::remove("zomly.audio.out");
    LiveAudio::_resetForTests();
}

} // namespace test
