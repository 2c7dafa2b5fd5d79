#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveRoomActions.h"
#include "util/Api.h"
#include "util/Message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// Puts a page on a navigator for the actions to run on. A depth of 2 is how press() knows that a
// confirmation lies over that page.
struct ActionsHost
{
    RootHost root{false};
    QWidget *page = new QWidget;
    ActionsHost()
    {
        root.resize(420, 800);
        root.navigator()->push(page);
        root.show();
        Api::securityToken = "demo-member-ana";
    }
    // The token is static and outlives the host, so it is cleared here to keep it out of the next
    // test.
    ~ActionsHost() { Api::securityToken.reset(); }
    // Answers the open confirmation with its button of that text.
    bool press(const QString &text)
    {
        // Without a confirmation within 3 s this gives false, so the test stops at its ASSERT
        // before awaiting an action nobody answered.
        if (!test::waitUntil([&] { return root.navigator()->depth() == 2; }, 3000))
            return false;
        for (auto *b : root.navigator()->top()->findChildren<QPushButton *>())
            if (b->text() == text) {
                // Nothing in the list is touched after the click, which may close the page that
                // owns these buttons.
                b->click();
                return true;
            }
        return false;
    }
};

QJsonObject actionBodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

} // namespace

TEST(RoomActions, KickPostsAfterConfirmAndRemovesLines)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    ActionsHost h;
    s->scriptJson("POST", "/live/9001/kick", 200, QJsonObject{});
    int removed = 0;
    // Held rather than awaited at once: the action cannot finish until press() has answered it.
    auto kicked = RoomActions::modKick(h.page, "9001", "3", "Rafa", [&] { ++removed; });
    ASSERT_TRUE(h.press("Tirar"));
    EXPECT_TRUE(test::await(std::move(kicked)));
    EXPECT_EQ(removed, 1);
    const QJsonArray log = s->log("/live/9001/kick");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(actionBodyOf(log[0]), QJsonObject({{"UserId", "3"}}));
}

TEST(RoomActions, KickCancelledOrRefusedChangesNothing)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    ActionsHost h;
    // Shared by both runs, so the zero at the end covers the cancel as well as the refusal.
    int removed = 0;
    auto cancelled = RoomActions::modKick(h.page, "9001", "3", "Rafa", [&] { ++removed; });
    ASSERT_TRUE(h.press("Cancelar"));
    EXPECT_FALSE(test::await(std::move(cancelled)));
    EXPECT_TRUE(s->log("/live/9001/kick").isEmpty()) << "nothing is posted without a yes";

    s->scriptJson("POST", "/live/9001/kick", 403, QJsonObject{{"$error", QJsonObject{{"msg", "Só moderadores."}}}});
    auto refused = RoomActions::modKick(h.page, "9001", "3", "Rafa", [&] { ++removed; });
    ASSERT_TRUE(h.press("Tirar"));
    EXPECT_FALSE(test::await(std::move(refused)));
    EXPECT_EQ(removed, 0) << "the lines stay when the service refuses";
}

TEST(RoomActions, MuteStoresOnlyOnSuccess)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    ActionsHost h;
    // Empty means the callback never ran, which a plain bool could not tell from a stored false in
    // the second run.
    std::optional<bool> stored;
    s->scriptJson("POST", "/live/9001/mute", 200, QJsonObject{});
    EXPECT_EQ(test::await(RoomActions::modMute(h.page, "9001", "3", "Rafa", true, [&](bool m) { stored = m; })), true);
    EXPECT_EQ(stored, true);
    const QJsonArray log = s->log("/live/9001/mute");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(actionBodyOf(log[0]), QJsonObject({{"UserId", "3"}, {"muted", true}}));

    stored.reset();
    s->scriptJson("POST", "/live/9001/mute", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    EXPECT_EQ(test::await(RoomActions::modMute(h.page, "9001", "3", "Rafa", false, [&](bool m) { stored = m; })),
              std::nullopt);
    EXPECT_FALSE(stored.has_value());
}

TEST(RoomActions, FollowSucceedsOnlyWhenTheServiceAccepts)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    ActionsHost h;
    s->scriptJson("POST", "/user/2/follow", 200, QJsonObject{});
    EXPECT_TRUE(test::await(RoomActions::follow(h.page, "2")));
    EXPECT_EQ(s->log("/user/2/follow").size(), 1);
    s->scriptJson("POST", "/user/2/follow", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Tente de novo."}}}});
    EXPECT_FALSE(test::await(RoomActions::follow(h.page, "2")));
    EXPECT_FALSE(test::await(RoomActions::follow(h.page, ""))) << "no streamer id, no call";
    // One accepted post plus one refused makes 2; the empty id added none.
    EXPECT_EQ(s->log("/user/2/follow").size(), 2);
}
