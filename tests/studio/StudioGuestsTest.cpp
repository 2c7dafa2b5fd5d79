// The studio's stage guests: records of its own live and of the other battle lives, the coins of their
// seats, and the host's menu on a guest.
#include "StudioFixture.h"
#include "component/Guests/GuestFeeds.h"
#include "util/I18n.h"

namespace {

class StudioGuests : public StudioOnSeedLive
{
protected:
    static QJsonObject guest(int id, const char *nick, const char *status = "ACTIVE")
    {
        return QJsonObject{{"user", QJsonObject{{"id", id}, {"nickname", nick}}}, {"status", status}, {"rev", 1}};
    }
    static QJsonObject record(const char *liveId, const QJsonArray &guests)
    {
        return QJsonObject{{"liveId", liveId}, {"layout", "GRID4"}, {"guests", guests}};
    }
    static QJsonObject battleWith(const QStringList &others)
    {
        QJsonArray members{QJsonObject{{"liveId", 9001}, {"status", "ACCEPTED"}}};
        for (const QString &id : others)
            members.append(QJsonObject{{"liveId", id}, {"status", "ACCEPTED"}});
        return QJsonObject{{"liveId", "9001"}, {"battle", QJsonObject{{"status", "ACTIVE"}, {"members", members}}}};
    }
    // Taps the row of the open menu sheet that reads `label`.
    bool tapMenu(const QString &label)
    {
        QWidget *row = nullptr;
        test::waitUntil([&] {
            if (nav()->top() == studio)
                return false;
            for (auto *w : nav()->top()->findChildren<QWidget *>())
                if (w->accessibleName() == label && w->isVisible())
                    row = w;
            return row != nullptr;
        });
        if (row)
            QTest::mouseClick(row, Qt::LeftButton);
        return row != nullptr;
    }
};

} // namespace

TEST_F(StudioGuests, OwnRecordsFeedTheStageAndMalformedOnesChangeNothing)
{
    st()->onGuests(record("9001", {guest(1, "Ana"), guest(3, "Caio", "ACCEPTED")}));
    ASSERT_TRUE(st()->guests.has_value());
    EXPECT_TRUE(st()->guests->grid());
    // Only active guests are received.
    EXPECT_EQ(st()->feeds().ids(), QStringList{"1"});

    st()->onGuests(QJsonObject{{"liveId", "9001"}, {"guests", QJsonArray{QJsonObject{{"user", "bad"}}}}});
    ASSERT_TRUE(st()->guests.has_value());
    EXPECT_EQ(st()->guests->guests.size(), 2);

    // Gifts add to the recipient's seat, or to the host's without a recipient.
    int n = 0;
    const auto gift = [&](const QJsonValue &to) {
        QJsonObject p{{"liveId", "9001"}, {"id", QString::number(++n)}, {"type", "gift"},
                      {"user", QJsonObject{{"id", 7}, {"nickname", "Rui"}}},
                      {"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 5}}}};
        if (!to.isNull())
            p.insert("to", QJsonObject{{"id", to}});
        st()->onGift(p);
    };
    gift(1);
    gift(QJsonValue());
    EXPECT_EQ(st()->guests->of("1")->coins, 5);
    EXPECT_EQ(st()->guests->hostCoins, 5);
}

TEST_F(StudioGuests, TheOtherBattleLivesBringTheirGuests)
{
    svc->scriptJson("GET", "/live/9002/guests", 200, record("9002", {guest(5, "Lia")}));
    st()->onBattle(battleWith({"9002"}));
    ASSERT_TRUE(test::waitUntil([&] { return st()->otherGuests.contains("9002"); }));
    EXPECT_EQ(st()->otherGuests.value("9002").guests.size(), 1);

    // Their own changes replace the entry; a live outside the battle is ignored.
    st()->onGuests(record("9002", {}));
    EXPECT_TRUE(st()->otherGuests.value("9002").guests.isEmpty());
    st()->onGuests(record("9003", {guest(6, "Téo")}));
    EXPECT_FALSE(st()->otherGuests.contains("9003"));

    // Leaving the battle forgets them; an answer arriving after that is dropped.
    svc->scriptJson("GET", "/live/9004/guests", 200, record("9004", {}), 300);
    st()->onBattle(battleWith({"9004"}));
    EXPECT_FALSE(st()->otherGuests.contains("9002"));
    st()->onBattle(QJsonObject{{"liveId", "9001"}, {"battle", QJsonValue()}});
    ASSERT_TRUE(test::waitUntil([&] { return log("/live/9004/guests").size() == 1; }));
    settle(500);
    EXPECT_TRUE(st()->otherGuests.isEmpty());
}

TEST_F(StudioGuests, TheHostMenuSwitchesTheGuestsMediaOrTakesThemOff)
{
    st()->onGuests(record("9001", {guest(1, "Ana")}));
    const GuestInfo ana = *st()->guests->of("1");

    auto mic = st()->tapGuest(ana);
    ASSERT_TRUE(tapMenu(I18n::t("Desligar microfone")));
    test::await(std::move(mic));
    ASSERT_EQ(log(livePath("/guests/media")).size(), 1);
    EXPECT_EQ(bodyOf(livePath("/guests/media"), 0), (QJsonObject{{"UserId", "1"}, {"mic", false}}));

    auto remove = st()->tapGuest(ana);
    ASSERT_TRUE(tapMenu(I18n::t("Tirar da janelinha")));
    test::await(std::move(remove));
    EXPECT_EQ(log(livePath("/guests/1/remove")).size(), 1);

    // A failed call is shown, not thrown.
    svc->scriptJson("PUT", livePath("/guests/media"), 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou"}}}});
    auto cam = st()->tapGuest(ana);
    ASSERT_TRUE(tapMenu(I18n::t("Desligar câmera")));
    test::await(std::move(cam));
    EXPECT_EQ(bodyOf(livePath("/guests/media"), 1), (QJsonObject{{"UserId", "1"}, {"cam", false}}));
}
