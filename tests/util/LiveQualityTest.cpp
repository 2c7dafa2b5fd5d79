/*
 * Checks how LiveQuality turns a JSON bitrate table into a KbpsMap, and that map plus a tier name
 * into encoder settings. The map counts in kbps while the settings carry bits per second, so 500
 * becomes 500000. Each test builds its own map.
 */
#include "util/LiveQuality.h"

#include <QJsonObject>
#include <gtest/gtest.h>

TEST(LiveQuality, KbpsOfDefaultsTruncationAndOrder)
{
    EXPECT_EQ(LiveQuality::kbpsOf(QJsonValue()).text(), "{full: 1500, half: 500, quad: 300, small: 120, audio: 32}");
    EXPECT_EQ(LiveQuality::kbpsOf(QJsonValue("x")).text(), LiveQuality::kbpsOf(QJsonValue()).text());
    // The second argument replaces full's default of 1500, 700.9 is cut to 700 rather than
    // rounded, and the unknown key is dropped.
    const KbpsMap m = LiveQuality::kbpsOf(QJsonObject{{"half", 700.9}, {"audio", 48}, {"other", 1}}, 800);
    EXPECT_EQ(m.text(), "{full: 800, half: 700, quad: 300, small: 120, audio: 48}");
    EXPECT_THROW(LiveQuality::kbpsOf(QJsonObject{{"quad", "300"}}), std::invalid_argument);
}

TEST(LiveQuality, SettingsPerTier)
{
    const KbpsMap k = LiveQuality::kbpsOf(QJsonValue(), 1200);
    // An unknown tier pairs full's bitrate with small's frame rate and scale. With video false,
    // full and half both collapse to the settings of off.
    struct Case
    {
        const char *tier;
        bool video;
        VideoSettings want;
    } cases[] = {
        {"full", true, {1200000, 30, 1.0, "maintain-resolution"}},
        {"half", true, {500000, 30, 1.333, "balanced"}},
        {"quad", true, {300000, 24, 2.0, "balanced"}},
        {"small", true, {120000, 15, 4.0, "balanced"}},
        {"off", true, {30000, 1, 8.0, "balanced"}},
        {"strange", true, {1200000, 15, 4.0, "balanced"}},
        {"full", false, {30000, 1, 8.0, "balanced"}},
        {"half", false, {30000, 1, 8.0, "balanced"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveQuality::videoSettings(c.tier, c.video, k), c.want) << c.tier << " " << c.video;
    EXPECT_EQ(LiveQuality::videoKbps("off", k), 120);
    EXPECT_EQ(LiveQuality::audioBitrate(k), 32000);
}

TEST(LiveQuality, InitialEncodingAsksThirtyOutsideTheTable)
{
    const KbpsMap k = LiveQuality::kbpsOf(QJsonValue());
    // videoSettings gives this same unknown tier 15.
    EXPECT_EQ(LiveQuality::initialEncoding("strange", k).maxFramerate, 30);
    // The scale starts at 1.0, where videoSettings gives small 4.0.
    EXPECT_EQ(LiveQuality::initialEncoding("small", k), (VideoSettings{120000, 15, 1.0, "balanced"}));
}
