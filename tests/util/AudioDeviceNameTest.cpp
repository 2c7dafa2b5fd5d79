/*
 * Checks how a list of audio devices becomes the Portuguese names shown to the user. The flag
 * passed to _names selects microphone wording when true and sound output wording when false.
 */
#include "component/AudioSettings.h"

#include <gtest/gtest.h>

namespace {
// The kind is "audioinput" even in the output cases, so there the flag alone decides the wording.
AudioDevice namedDevice(const char *id, const char *label, const char *group = "") { return {id, group, "audioinput", label}; }
} // namespace

TEST(AudioDeviceName, NamesByKindAndPosition)
{
    // Both built-in labels map to one name, so a number tells them apart; a single device gets
    // none.
    EXPECT_EQ(_names({namedDevice("a", "Built-in Microphone"), namedDevice("b", "Built-in Microphone 2")}, true),
              QStringList({"Microfone do celular 1", "Microfone do celular 2"}));
    EXPECT_EQ(_names({namedDevice("a", "Built-in Microphone")}, true), QStringList({"Microfone do celular"}));
    // A blank label falls back to the position in the list, here the third.
    EXPECT_EQ(_names({namedDevice("a", "x"), namedDevice("b", "y"), namedDevice("c", " ")}, true).at(2), "Microfone 3");
    EXPECT_EQ(_names({namedDevice("c", "")}, false).at(0), "Saída de som 1");
    // The id "speaker" outweighs its label, an empty USB label gives the generic name, and " Mesa
    // " is kept but trimmed.
    EXPECT_EQ(_names({namedDevice("speaker", "whatever"), namedDevice("w", "Fone", "headphones"), namedDevice("u", "", "usb"), namedDevice("u2", " Mesa ", "usb")}, true),
              QStringList({"Viva-voz", "Fone com fio", "Microfone USB", "Mesa"}));
    EXPECT_EQ(_names({namedDevice("b1", "BLUETOOTH", "bluetooth"), namedDevice("b2", "JBL", "bluetooth")}, false), QStringList({"Fone Bluetooth", "JBL"}));
}
