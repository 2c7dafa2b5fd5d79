// The "Som da live" sheet over a fake device list, opened in a real navigator.
#include "Navigator.h"
#include "RootHost.h"
#include "component/AudioSettings.h"
#include "support/FakeAudio.h"
#include "support/TestUtil.h"
#include "util/Prefs.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using test::dev;

// Looked up afresh on each call, so the test never holds a row across a reload. The order found
// here is the order compared with the expected titles.
QList<QWidget *> rows(QWidget *root)
{
    return root->findChildren<QWidget *>(QStringLiteral("audioRow"));
}

// nth counts only rows with the wanted title, since the decrement sits behind the title check: for
// nth 1 the first match compares 1 and is passed over, the second compares 0 and is returned.
// Gives nullptr when there are fewer matches.
QWidget *row(QWidget *root, const QString &title, int nth = 0)
{
    for (QWidget *w : rows(root))
        if (w->property("title").toString() == title && nth-- == 0)
            return w;
    return nullptr;
}

TEST(AudioSheet, ListsChoosesAndNeverStaysBusy)
{
    // The media singleton owns the fake from here on.
    auto *provider = new media::TestDeviceProvider;
    media::MediaDevices::instance().setProvider(provider);
    test::fakeAudio(provider);

    RootHost root{false};
    root.resize(480, 860);
    root.show();
    root.navigator()->push(new QWidget);

    int changed = 0;
    bool fail = true;
    // The task stays open until the sheet is closed. The callback holds changed and fail by
    // reference, so the task is awaited at the end, while both still exist.
    auto sheetTask = showAudioSettings(root.navigator()->top(), [&]() -> QCoro::Task<void> {
        ++changed;
        // Thrown inside a coroutine, so the error travels in the returned task and comes out where
        // that task is awaited.
        if (fail)
            throw std::runtime_error("microphone would not reopen");
        co_return;
    });
    AudioSheet *sheet = root.findChild<AudioSheet *>();
    ASSERT_TRUE(sheet);
    // The device list arrives asynchronously; until then inputs is an empty optional.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->state().inputs.has_value(); }, 3000));

    // Two "Automático" rows (input, output), three inputs, two outputs.
    const QStringList expected{"Automático", "Microfone do celular", "Mesa", "Fone BT", "Automático", "Caixa", "Fone com fio"};
    QStringList titles;
    for (QWidget *w : rows(&root))
        titles << w->property("title").toString();
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(row(&root, "Automático", 0)->property("selected").toBool());
    EXPECT_TRUE(row(&root, "Automático", 1)->property("selected").toBool());
    EXPECT_FALSE(row(&root, "Mesa")->property("selected").toBool());

    // A failing onInputChanged still ends the busy spell; the choice is stored.
    QTest::mouseClick(row(&root, "Mesa"), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return changed == 1 && !sheet->state().busy; }, 3000));
    EXPECT_EQ(LiveAudio::inputId(), "usb1");
    // The stored choice is a list of id, title and kind, not the id alone.
    EXPECT_EQ(Prefs::stringList("zomly.audio.in"), QStringList({"usb1", "Mesa", "usb"}));
    EXPECT_TRUE(row(&root, "Mesa")->property("selected").toBool());
    EXPECT_FALSE(row(&root, "Automático", 0)->property("selected").toBool());

    // Output choice, then a device plugged in while open reloads the list.
    fail = false;
    QTest::mouseClick(row(&root, "Fone com fio"), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return LiveAudio::outputId() == QString("wired1"); }, 3000));
    EXPECT_EQ(sheet->state().outputId, "wired1");
    // The input without a label is the fourth one and so gets the title "Microfone 4". The chosen
    // output keeps its id and must still be selected after the reload.
    provider->setDevices({dev("mic1", "audioinput", "Built-in Microphone"), dev("usb1", "audioinput", "Mesa", "usb"),
                          dev("bt1", "audioinput", "Fone BT", "bluetooth"), dev("mic2", "audioinput", ""),
                          dev("out1", "audiooutput", "Caixa"), dev("wired1", "audiooutput", "Fone", "headphones")});
    EXPECT_TRUE(test::waitUntil([&] { return sheet->state().inputs && sheet->state().inputs->size() == 4; }, 3000));
    EXPECT_TRUE(test::waitUntil([&] { return row(&root, "Microfone 4") != nullptr; }, 3000));
    EXPECT_TRUE(row(&root, "Fone com fio")->property("selected").toBool());

    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/component"));
    QDir().mkpath(shots.path());
    EXPECT_TRUE(root.grab().save(shots.filePath("audio-sheet.png")));

    // Back to automatic input: the onInputChanged runs again and the key is gone.
    QTest::mouseClick(row(&root, "Automático", 0), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return changed == 2 && !sheet->state().busy; }, 3000));
    EXPECT_FALSE(LiveAudio::inputId());
    EXPECT_FALSE(Prefs::stringList("zomly.audio.in"));

    Navigator::close(sheet);
    test::await(std::move(sheetTask));
    // The preferences and the state in LiveAudio outlive this test, so both keys are removed and
    // the state is reset; otherwise a later test would start with the wired output chosen.
    Prefs::remove("zomly.audio.in");
    Prefs::remove("zomly.audio.out");
    LiveAudio::_resetForTests();
}

} // namespace
