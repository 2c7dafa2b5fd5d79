#pragma once
// The studio against the stand-in: a signed-in streamer, the test camera and microphone, a root view and
// a clock the test moves by hand.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveStudio.h"
#include "activity/live/LiveStudioClock.h"
#include "activity/live/LiveStudioState.h"
#include "activity/live/LiveStudioView.h"
#include "component/LiveParts/LivePills.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "media/Media.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/KeepAwake.h"
#include "util/LiveMedia.h"
#include "util/Message.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

#include "support/PrintQString.h"

class StudioFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        media::Engine::setLoopbackOnly(true);
        auto *devices = new media::TestDeviceProvider;
        devices->videoPattern = QStringLiteral("smpte"); // a picture a person can check in the screenshots
        media::MediaDevices::instance().setProvider(devices);
        KeepAwake::setPlatform([](bool) {});
    }

    void SetUp() override
    {
        svc = test::freshService();
        ASSERT_TRUE(svc);
        Api::init();
        Realtime::close();
        Realtime::setAskBounds(5000, 5000);
        Api::securityToken = QStringLiteral("demo-streamer-bruno");
        Session::instance().user = QJsonObject{{"id", 2},         {"nickname", "Bruno Lima"}, {"username", "bruno"},
                                               {"pictureUrl", ""}, {"isStreamer", true},        {"level", 23}};
        Realtime::connect();
        ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
        root = std::make_unique<RootHost>(true);
        root->resize(420, 860);
        root->navigator()->push(new QWidget);
        root->show();
    }

    void TearDown() override
    {
        if (studio)
            Navigator::close(studio);
        test::waitUntil([&] { return !studio; }, 3000);
        root.reset();
        Realtime::close();
        Api::securityToken.reset();
        Session::instance().user.reset();
    }

    Navigator *nav() const { return root->navigator(); }
    LiveStudioState *st() const { return studio->state(); }

    // Opens the studio and waits for the camera.
    void open()
    {
        studio = new LiveStudio(&clock);
        nav()->push(studio);
        ASSERT_TRUE(test::waitUntil([&] { return st()->cameraReady; }, 20000));
    }

    // Opens the studio holding Bruno's seeded live, as if it had gone live with it (no media).
    void openOnSeedLive()
    {
        studio = new LiveStudio(&clock);
        nav()->push(studio);
        liveId = "9001";
        st()->live = QJsonObject{{"id", 9001}};
    }

    // Presses "Iniciar live" and waits until the studio is on air.
    void goLive()
    {
        ASSERT_NO_FATAL_FAILURE(open());
        QTest::mouseClick(studio->view()->startButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return st()->onAir(); }, 20000));
        liveId = *st()->liveId();
    }

    QJsonArray log(const QString &path) const { return svc->log(path); }
    QJsonObject bodyOf(const QString &path, int i) const
    {
        return QJsonDocument::fromJson(log(path).at(i).toObject().value("body").toString().toUtf8()).object();
    }
    QString livePath(const QString &rest) const { return "/live/" + liveId + rest; }
    // The bodies of the studio's PUT "/live/<id>/guests/media", in order.
    QJsonArray mediaFlags() const
    {
        QJsonArray out;
        const QJsonArray puts = log(livePath("/guests/media"));
        for (int i = 0; i < puts.size(); ++i)
            out.append(bodyOf(livePath("/guests/media"), i));
        return out;
    }

    // The text of the top banner now, empty without one.
    static QString banner()
    {
        QWidget *w = Message::topEntry();
        if (!w)
            return {};
        QStringList out;
        for (auto *t : w->findChildren<SafeText *>())
            out << t->text();
        return out.join(" ");
    }
    // Every text shown by the top route (a dialog or sheet).
    QStringList topTexts() const
    {
        QStringList out;
        for (auto *t : nav()->top()->findChildren<SafeText *>())
            out << t->text();
        return out;
    }
    bool clickTopButton(const QString &text)
    {
        for (auto *b : nav()->top()->findChildren<QPushButton *>())
            if (b->text() == text) {
                b->click();
                return true;
            }
        return false;
    }
    // Lets the event loop run the replies that are already on their way.
    static void settle(int ms = 150) { QTest::qWait(ms); }

    void shot(const QString &name, QSize size)
    {
        root->resize(size);
        settle(300);
        test::saveShot(*root, "studio", name);
    }

    StandIn *svc = nullptr;
    ManualClock clock;
    std::unique_ptr<RootHost> root;
    QPointer<LiveStudio> studio;
    QString liveId;
};

// The studio on Bruno's seeded live, for the rules that need no media.
class StudioOnSeedLive : public StudioFixture
{
protected:
    void SetUp() override
    {
        StudioFixture::SetUp();
        if (HasFatalFailure())
            return;
        openOnSeedLive();
    }
};
