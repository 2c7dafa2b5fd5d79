#include "component/AudioSettings.h"

#include <gtest/gtest.h>

namespace {
AudioDevice dev(const char *id, const char *label, const char *group = "") { return {id, group, "audioinput", label}; }
} // namespace

TEST(AudioDeviceName, NamesByKindAndPosition)
{
    EXPECT_EQ(_names({dev("a", "Built-in Microphone"), dev("b", "Built-in Microphone 2")}, true),
              QStringList({"Microfone do celular 1", "Microfone do celular 2"}));
    EXPECT_EQ(_names({dev("a", "Built-in Microphone")}, true), QStringList({"Microfone do celular"}));
    EXPECT_EQ(_names({dev("a", "x"), dev("b", "y"), dev("c", " ")}, true).at(2), "Microfone 3");
    EXPECT_EQ(_names({dev("c", "")}, false).at(0), "Saída de som 1");
    EXPECT_EQ(_names({dev("speaker", "whatever"), dev("w", "Fone", "headphones"), dev("u", "", "usb"), dev("u2", " Mesa ", "usb")}, true),
              QStringList({"Viva-voz", "Fone com fio", "Microfone USB", "Mesa"}));
    EXPECT_EQ(_names({dev("b1", "BLUETOOTH", "bluetooth"), dev("b2", "JBL", "bluetooth")}, false), QStringList({"Fone Bluetooth", "JBL"}));
}
