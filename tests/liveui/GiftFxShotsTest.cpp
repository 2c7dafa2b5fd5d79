// The room with a gift effect over it and the big-gift bar, wide and narrow: pictures under build/artifacts/giftfx.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"
#include "component/GiftFx/GiftAnnounce.h"
#include "component/GiftFx/GiftFxView.h"
#include "component/LiveParts/LiveEvent.h"
#include "support/GiftFxUtil.h"
#include "support/ScreenUtil.h"
#include "util/Session.h"

#include <gtest/gtest.h>

TEST(GiftFxShots, RoomWithAnEffectAndTheBar)
{
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    for (const auto &[size, tag] : {std::pair{QSize(1280, 720), QString("wide")}, std::pair{QSize(360, 740), QString("narrow")}}) {
        RootHost root(false);
        root.resize(size);
        LiveRoomParams p;
        p.live = QJsonObject{{"id", 9001}, {"status", "LIVE"}, {"viewers", 342},
                             {"streamer", QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}}}};
        p.active = false;
        p.onClose = [] {};
        auto *room = new LiveRoom(p);
        root.navigator()->push(room);
        root.show();
        room->view()->applyNow();

        test::readyEffect(6);
        bool ended = false;
        GiftFxView *view = test::playShown(room, 6, &ended);
        ASSERT_TRUE(view);
        EXPECT_TRUE(GiftFx::showing().value());
        // The picture sits at the bottom centre, at most 600 wide.
        const QRect at = view->pictureRect();
        EXPECT_LE(at.width(), 600);
        EXPECT_EQ(at.bottom(), view->rect().bottom());
        EXPECT_NEAR(at.center().x(), view->rect().center().x(), 1);
        EXPECT_TRUE(test::saveShot(root, "giftfx", "room-effect-" + tag));
        GiftFx::stop(room);
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));

        GiftAnnounce::attach(room, "9001", [](QString) {});
        AnnounceBar *bar = test::showBar(test::bigGift("Marina", "9002"));
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->tappable());
        EXPECT_TRUE(test::saveShot(root, "giftfx", "room-bar-tappable-" + tag));
        // Out before the room detaches, so the next size's bar does not wait out the removed one's bound.
        ASSERT_TRUE(test::endBar());
        GiftAnnounce::detach(room);
        GiftFx::stop();
        Navigator::close(room);
    }
    Session::instance().user.reset();
}
