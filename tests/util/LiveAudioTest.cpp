/*
 * Checks how LiveAudio restores and stores the chosen devices, sorts them into kinds, and derives
 * its mode from recorders, voices and devices. A fake provider stands under the media layer and
 * the choices pass through Prefs, so a test writes a stored list, runs load() and then asks for
 * ids, constraints or the wanted mode. Recorders and voices are known by address alone, which is
 * why plain local integers stand for them.
 */
#include "support/FakeAudio.h"
#include "support/TestUtil.h"
#include "util/LiveAudio.h"
#include "util/Prefs.h"

#include <gtest/gtest.h>

using media::TestDeviceProvider;

namespace {

using test::dev;

class LiveAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created for the first test only and kept until the process ends, so the raw pointer
        // given to MediaDevices stays valid.
        if (!provider) {
            provider = new TestDeviceProvider;
            media::MediaDevices::instance().setProvider(provider);
        }
        test::fakeAudio(provider);
    }
    static inline TestDeviceProvider *provider = nullptr;
};

TEST_F(LiveAudioTest, StoredChoicesNeedTwoItems)
{
    // One item is not a choice, so the input stays automatic; the output list has an id and more,
    // and its first item becomes the id.
    Prefs::setStringList("zomly.audio.in", {"mic1"});
    Prefs::setStringList("zomly.audio.out", {"wired1", "Fone", "wired"});
    test::await(LiveAudio::load());
    EXPECT_FALSE(LiveAudio::inputId());
    EXPECT_EQ(LiveAudio::outputId(), "wired1");

    // Back to the unloaded state, so that the next load() reads the new list.
    LiveAudio::_resetForTests();
    Prefs::setStringList("zomly.audio.in", {"usb1", "Mesa"});
    test::await(LiveAudio::load());
    EXPECT_EQ(LiveAudio::inputId(), "usb1");
    // Two items are enough for the id; the kind is the third item and stays empty here.
    EXPECT_FALSE(LiveAudio::inputKind());
    EXPECT_EQ(test::await(LiveAudio::audioConstraints()).value("deviceId"), "usb1");

    test::await(LiveAudio::setInput(dev("bt1", "audioinput", "Fone BT", "bluetooth")));
    EXPECT_EQ(Prefs::stringList("zomly.audio.in"), QStringList({"bt1", "Fone BT", "bluetooth"}));
    // Choosing nothing leaves no stored list at all, not an empty one.
    test::await(LiveAudio::setInput(std::nullopt));
    EXPECT_FALSE(Prefs::stringList("zomly.audio.in"));
}

TEST_F(LiveAudioTest, FindByIdThenLabel)
{
    const QList<AudioDevice> list{dev("a", "audioinput", "Mic A"), dev("b", "audioinput", "")};
    EXPECT_EQ(LiveAudio::_find(list, QString("a"), QString("x"))->deviceId, "a");
    EXPECT_EQ(LiveAudio::_find(list, QString("gone"), QString("Mic A"))->deviceId, "a");
    // An empty label must not match device "b", whose label is empty too; otherwise a lost id
    // would pick an unnamed device.
    EXPECT_FALSE(LiveAudio::_find(list, QString("gone"), QString("")));
    // Without an id the label is not consulted, although it would match.
    EXPECT_FALSE(LiveAudio::_find(list, std::nullopt, QString("Mic A")));

    // A stored input that is absent counts as automatic.
    Prefs::setStringList("zomly.audio.in", {"gone", "Nothing", "usb"});
    test::await(LiveAudio::load());
    EXPECT_FALSE(test::await(LiveAudio::currentInputId()));
    EXPECT_FALSE(test::await(LiveAudio::audioConstraints()).contains("deviceId"));
}

TEST_F(LiveAudioTest, KindsAndOutputs)
{
    // The id, the label or the type in the fourth argument can decide the kind. Words are found
    // inside longer text and without regard to case, as in "Bluetooth-A2DP".
    struct Case
    {
        AudioDevice d;
        const char *kind;
    } cases[] = {
        {dev("speaker", "audiooutput", ""), "speaker"},
        {dev("x", "audiooutput", "My Speakerphone"), "speaker"},
        {dev("x", "audiooutput", "", "receiver"), "earpiece"},
        {dev("x", "audiooutput", "", "Bluetooth-A2DP"), "bluetooth"},
        {dev("wired-headset", "audioinput", ""), "wired"},
        {dev("x", "audioinput", "", "microphonewired"), "wired"},
        {dev("x", "audioinput", "", "linein"), "usb"},
        {dev("x", "audioinput", "Built-in Microphone (2)"), "builtin"},
        {dev("x", "audioinput", "Something"), "other"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveAudio::kindOf(c.d), c.kind) << c.d.deviceId.toStdString() << " " << c.d.label.toStdString();

    provider->setDevices({dev("speaker", "audiooutput", "Viva"), dev("s2", "audiooutput", "", "speaker"), dev("earpiece", "audiooutput", "Ear"),
                          dev("o1", "audiooutput", "One"), dev("i1", "audioinput", "In"), dev("i1", "audioinput", "In again")},
                         false);
    QStringList ids;
    for (const auto &d : test::await(LiveAudio::outputs()))
        ids << d.deviceId;
    // The second speaker and the earpiece are left out, so two of the four outputs remain.
    EXPECT_EQ(ids, QStringList({"speaker", "o1"}));
    // Inputs are not thinned out: both entries with the id "i1" are listed.
    EXPECT_EQ(test::await(LiveAudio::inputs()).size(), 2);
}

TEST_F(LiveAudioTest, ModeFollowsRecordersVoicesAndDevices)
{
    int publisher = 0, viewer = 0;
    test::await(LiveAudio::load());
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "listen");
    test::await(LiveAudio::startRecording(&publisher));
    EXPECT_EQ(LiveAudio::mode(), "media"); // the first recorder settles at once
    LiveAudio::addVoice(&viewer);
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "call");
    test::await(LiveAudio::setOutput(dev("wired1", "audiooutput", "Fone", "headphones")));
    // With headphones as output, a voice no longer turns the recording into a call.
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "media");
    test::await(LiveAudio::setInput(dev("bt1", "audioinput", "Fone BT", "bluetooth")));
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "call");
    LiveAudio::removeVoice(&viewer);
    // The Bluetooth microphone alone is reason enough for a call, so losing the voice changes
    // nothing.
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "call");
    test::await(LiveAudio::setInput(std::nullopt));
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "media");
    LiveAudio::stopRecording(&publisher);
    EXPECT_EQ(test::await(LiveAudio::_wantedMode()), "listen");
}

TEST_F(LiveAudioTest, VoiceAddedAndRemovedInOneBurstChangesNothing)
{
    int publisher = 0, viewer = 0;
    test::await(LiveAudio::startRecording(&publisher));
    ASSERT_EQ(LiveAudio::mode(), "media");
    LiveAudio::addVoice(&viewer);
    LiveAudio::addVoice(&viewer); // one viewer counts once
    LiveAudio::removeVoice(&viewer);
    EXPECT_TRUE(LiveAudio::modeTimerActive());
    ASSERT_TRUE(test::waitUntil([] { return !LiveAudio::modeTimerActive(); }, 5000));
    // The mode may still be settling when the timer has ended, so events run a little longer
    // before it is read.
    QTest::qWait(20);
    EXPECT_EQ(LiveAudio::mode(), "media");
    LiveAudio::stopRecording(&publisher);
}

TEST_F(LiveAudioTest, DeviceChangeBumpsTheNotifierOncePerSignature)
{
    test::await(LiveAudio::load());
    const int before = LiveAudio::changes();
    provider->setDevices(TestDeviceProvider::defaultDevices());
    ASSERT_TRUE(test::waitUntil([&] { return LiveAudio::changes() == before + 1; }, 5000));
    // The same devices again give the same signature, so the count must stay at one more than
    // before.
    provider->setDevices(TestDeviceProvider::defaultDevices());
    QTest::qWait(50);
    EXPECT_EQ(LiveAudio::changes(), before + 1);
}

} // namespace
