// Offscreen renders of the level, club and gift views; the PNGs are kept under the build folder.
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/LiveParts/GiftImage.h"
#include "component/Member/Member.h"
#include "component/Member/MemberBadge.h"

#include "component/Ui/Ui.h"
#include "support/TestUtil.h"
#include "util/I18n.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The build folder is a string literal joined to the path at compile time. mkpath() also succeeds
// on a folder that exists, so calling this for each picture does no harm.
QString artefactDir()
{
    const QString dir = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/room");
    QDir().mkpath(dir);
    return dir;
}

QImage render(QWidget &w, const QColor &background = QColor(0x16, 0x12, 0x1F))
{
    // These widgets are mostly never shown, so they have no settled size yet; the image below is
    // made from the size set here.
    w.adjustSize();
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    // DrawChildren alone leaves out the window background, so the colour filled in above stays
    // wherever the view paints nothing. With a transparent fill a test can tell painted pixels by
    // their alpha.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

void save(const QImage &img, const QString &name) { EXPECT_TRUE(img.save(artefactDir() + "/" + name + ".png")); }

// Compares channel by channel and ignores alpha. With the default of 24, a red of 231 is near 255
// and 230 is not.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A sheet of views laid out in rows, captioned, for a person to look at.
class Sheet : public QWidget
{
public:
    Sheet()
    {
        // A subclass of QWidget paints its stylesheet background only with this attribute set.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet("background:#16121F; color:#CFC8DC;");
        new QVBoxLayout(this);
    }
    // Adding the row to the layout makes the sheet the parent of the views, so they must be made
    // with new and are deleted with the sheet.
    void row(const QString &caption, const QList<QWidget *> &views)
    {
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(caption);
        // One width for the captions lines the views up in columns from row to row.
        label->setFixedWidth(170);
        line->addWidget(label);
        for (QWidget *v : views)
            line->addWidget(v, 0, Qt::AlignVCenter);
        // The stretch takes up the spare width, so the views keep their own sizes at the left.
        line->addStretch();
        static_cast<QVBoxLayout *>(layout())->addLayout(line);
    }
};

// Without lit the key is left out rather than set to false, so the reader's own default is what
// gets drawn.
QJsonObject member(qint64 level, std::optional<bool> lit = std::nullopt)
{
    QJsonObject m{{"level", level}};
    if (lit)
        m.insert("lit", *lit);
    return m;
}

} // namespace

TEST(Render, LevelBadgesAtTheirSizesAndBoundaries)
{
    // Level 0 has no badge: it takes no room in a layout and names nothing.
    LevelBadge zero(0, 16);
    EXPECT_EQ(zero.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(zero.toolTip().isEmpty());

    // 49 and 50 lie on two sides of a colour step: the left end goes from FFDD70 to FFC24A.
    LevelBadge badge49(49, 16), badge50(50, 16);
    EXPECT_EQ(badge49.toolTip(), "Nível 49");
    EXPECT_EQ(badge49.height(), 16);
    // Left edge of the pill, middle height: the first colour of the gradient.
    const QImage img49 = render(badge49);
    const QImage img50 = render(badge50);
    // A tolerance of 40 leaves room for smoothed edges and for the gradient having moved on a few
    // pixels in from its start.
    EXPECT_TRUE(near(img49.pixelColor(3, 3), QColor(0xFFDD70), 40)) << img49.pixelColor(3, 3).name().toStdString();
    EXPECT_TRUE(near(img50.pixelColor(2, 8), QColor(0xFFC24A), 40)) << img50.pixelColor(2, 8).name().toStdString();
    EXPECT_TRUE(near(img50.pixelColor(img50.width() - 3, 8), QColor(0xFF2E93), 40));

    Sheet sheet;
    for (int size : {14, 16, 18, 24}) {
        QList<QWidget *> views;
        // The levels come in neighbours such as 9 and 10 or 49 and 50, so a change of look shows
        // side by side; 0 should leave no visible badge and 120 goes well past 50.
        for (qint64 level : {0, 1, 4, 5, 9, 10, 19, 20, 29, 34, 35, 39, 40, 44, 45, 49, 50, 120})
            views << new LevelBadge(level, size);
        sheet.row(QString("LevelBadge %1").arg(size), views);
    }
    // The sheet is saved to be looked at; no stored picture is compared with it.
    save(render(sheet), "level-badges");
}

TEST(Render, ShineSweepsOnlyOverItsChild)
{
    auto *label = new QLabel("Ana entrou na live");
    label->setStyleSheet("background:#FF2D3D; color:white; padding:6px 16px; border-radius:12px;");
    Shine shine(label);
    // The phase is set by hand, so the frame drawn does not depend on a running animation.
    shine.setPhase(0.5); // the band in the middle
    const QImage lit = render(shine, Qt::transparent);
    shine.setPhase(0.0); // the band off the left edge
    const QImage plain = render(shine, Qt::transparent);
    const QPoint centre(lit.width() / 2, lit.height() / 2);
    // The label's red is already at 255, so a lighter band could not show there; green starts at
    // 45 and has room to rise.
    EXPECT_GT(lit.pixelColor(centre).green(), plain.pixelColor(centre).green());
    // Corners outside the rounded child stay untouched.
    EXPECT_EQ(lit.pixelColor(0, 0).alpha(), 0);
    save(lit, "shine");

    // The sweep starts with show(); drawing the widget into an image, as above, does not start it.
    EXPECT_FALSE(shine.running());
    shine.show();
    EXPECT_TRUE(shine.running());
}

TEST(Render, MemberBadgesFollowTheClubName)
{
    // The club name is shared state. It is set several times in this test and cleared at the end,
    // and a badge without a name of its own follows it.
    LiveClub::setName(std::nullopt);
    MemberBadge current(member(12), 16);
    EXPECT_TRUE(current.shownName().isEmpty());
    EXPECT_TRUE(current.showsHeart());
    // Kept to compare with the width after the name arrives: the same badge must grow in place,
    // without being built again.
    const int bare = current.width();
    LiveClub::setName(QString("Tropa"));
    EXPECT_EQ(current.shownName(), "Tropa");
    EXPECT_FALSE(current.showsHeart());
    EXPECT_GT(current.width(), bare);
    // An empty shared name counts as no name, so the heart comes back.
    LiveClub::setName(QString(""));
    EXPECT_TRUE(current.showsHeart());

    LiveClub::setName(QString("Tropa"));
    // Compact wins over both other choices: the badge's own name is hidden, and the heart shows
    // although the last argument is false.
    MemberBadge compact(member(12), 20, QString("Outro"), true, false);
    EXPECT_TRUE(compact.shownName().isEmpty());
    EXPECT_TRUE(compact.showsHeart());
    // An own name that is empty is not the same as none: the badge does not borrow "Tropa", and
    // with nothing to write it shows the heart even when told not to.
    MemberBadge emptyName(member(12), 16, QString(""), false, false);
    EXPECT_TRUE(emptyName.shownName().isEmpty());
    EXPECT_TRUE(emptyName.showsHeart());

    MemberBadge none(std::nullopt, 16);
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    // A bare true is not a membership record, so it is treated like no member at all.
    EXPECT_EQ(MemberBadge(Member::memberOf(QJsonObject{{"member", true}}), 16).sizeHint(), QSize(0, 0));

    // An empty record is still a member, at level 1, unlike the missing record above.
    MemberBadge noLevel(QJsonObject{}, 16);
    EXPECT_EQ(noLevel.toolTip(), "Membro nível 1");
    const QImage tier0 = render(noLevel);
    EXPECT_TRUE(near(tier0.pixelColor(4, 3), QColor(0xFF8FC8), 48)) << tier0.pixelColor(4, 3).name().toStdString();
    // With lit false the badge is grey whatever its level; 30 would otherwise have a tier colour.
    MemberBadge unlit(member(30, false), 16);
    const QImage grey = render(unlit);
    EXPECT_TRUE(near(grey.pixelColor(4, 8), QColor(0x6E6880), 30)) << grey.pixelColor(4, 8).name().toStdString();

    Sheet sheet;
    // The fields are caption, size, own club name, compact and heart. Rows without an own name are
    // drawn with "Tropa", which is still set from above.
    const std::tuple<const char *, int, std::optional<QString>, bool, bool> kinds[] = {
        {"message line", 16, std::nullopt, false, false}, {"member line", 16, std::nullopt, false, true},
        {"entry banner", 18, std::nullopt, false, true},  {"viewer row", 16, std::nullopt, false, true},
        {"member button", 20, std::nullopt, true, true},  {"sheet header", 20, QString("Fã-clube"), false, true},
        {"sheet progress", 24, QString("Fã-clube"), false, true},
    };
    for (const auto &[caption, size, club, compactKind, heart] : kinds) {
        QList<QWidget *> views;
        for (qint64 level : {1, 9, 10, 25, 39, 49, 50})
            views << new MemberBadge(member(level), size, club, compactKind, heart);
        views << new MemberBadge(member(49, false), size, club, compactKind, heart);
        sheet.row(caption, views);
    }
    sheet.row("no name", {new MemberBadge(member(7), 16, QString(""), false, false)});
    save(render(sheet), "member-badges");
    // Clears the shared name, so that badges in later tests do not pick up "Tropa".
    LiveClub::setName(std::nullopt);
}

TEST(Render, MemberButtonIconAndLine)
{
    // Both buttons count into this one variable, so the second click must bring it to 2.
    int taps = 0;
    MemberButton join(std::nullopt, [&] { ++taps; });
    EXPECT_EQ(join.size(), QSize(28, 28));
    EXPECT_EQ(join.toolTip(), "Virar membro");
    join.click();
    EXPECT_EQ(taps, 1);
    MemberButton mine(member(22), [&] { ++taps; });
    // For a member the button takes the size of its badge instead of the 28 by 28 of the join
    // icon, and the badge inside is compact: a heart and no name.
    EXPECT_EQ(mine.size(), mine.badge()->size());
    EXPECT_TRUE(mine.badge()->showsHeart());
    EXPECT_TRUE(mine.badge()->shownName().isEmpty());
    mine.click();
    EXPECT_EQ(taps, 2);

    // The third argument picks the sentence: true tells of joining and leaves the level out, false
    // tells of the new level.
    MemberLine joined("Ana", std::nullopt, true, 1);
    EXPECT_EQ(joined.text(), "Ana virou membro!");
    MemberLine rose("Bia", member(12), false, 12);
    EXPECT_EQ(rose.text(), "Bia subiu para o nível 12 de membro!");
    // Without the sender's own badge, the line's level is drawn, lit.
    MemberLine fallback("Caio", std::nullopt, false, 31);
    // The record is dereferenced below, so its absence has to end the test here.
    ASSERT_TRUE(fallback.badge()->member());
    EXPECT_EQ(Member::levelOf(*fallback.badge()->member()), 31);
    EXPECT_TRUE(Member::litOf(*fallback.badge()->member()));

    Sheet sheet;
    sheet.row("MemberButton", {new MemberButton(std::nullopt), new MemberButton(member(22)), new MemberButton(member(50, false))});
    sheet.row("MemberGiftIcon 20/40", {new MemberGiftIcon(20), new MemberGiftIcon(40)});
    sheet.row("MemberLine", {new MemberLine("Ana", std::nullopt, true, 1)});
    sheet.row("", {new MemberLine("Bia", member(12), false, 12)});
    // U+20DD and U+20DE draw a circle and a square around the letter before them, so they reach
    // outside its usual box; the picture shows whether the line has room for them.
    sheet.row("enclosing marks", {new MemberLine("A\u20DD B\u20DE", member(3), false, 3)});
    auto *narrow = new MemberLine("Um apelido bem comprido", member(45), false, 45);
    narrow->setFixedWidth(220);
    // The height is asked for at the fixed width and then fixed too, so the row's layout can
    // neither widen the line again nor cut off its wrapped part.
    narrow->setFixedHeight(narrow->heightForWidth(220));
    sheet.row("wrapped at 220", {narrow});
    save(render(sheet), "member-views");
}

TEST(GiftPicture, IconTiersAndRules)
{
    // The values stand on both sides of some steps: 4 and 5 differ, 49 and 50 share an icon, 4999
    // and 5000 differ. Prices of zero or less take the lowest icon, and a million takes the same
    // one as 39999.
    const std::pair<qint64, const char *> icons[] = {
        {-5, "local_florist"}, {0, "local_florist"}, {1, "local_florist"}, {4, "local_florist"}, {5, "favorite"},
        {49, "icecream"},      {50, "icecream"},     {150, "emoji_nature"}, {999, "workspace_premium"},
        {4999, "directions_car"}, {5000, "rocket_launch"}, {39999, "cyclone"}, {1000000, "cyclone"},
    };
    for (auto [coins, icon] : icons)
        EXPECT_EQ(LiveParts::giftIcon(coins), icon) << coins;

    // The name is matched at its start, after trimming and without regard to case. No word end is
    // needed, so "zomlyzinho" matches, while "Super Zomly" and a name that is not a string do not.
    EXPECT_TRUE(LiveParts::isZomlyGift(QJsonObject{{"name", "  ZOMLY Estrela"}}));
    EXPECT_TRUE(LiveParts::isZomlyGift(QJsonObject{{"name", "zomlyzinho"}}));
    EXPECT_FALSE(LiveParts::isZomlyGift(QJsonObject{{"name", "Super Zomly"}}));
    EXPECT_FALSE(LiveParts::isZomlyGift(QJsonObject{{"name", 5}}));
    EXPECT_FALSE(LiveParts::isZomlyGift(std::nullopt));

    using K = GiftImage::Kind;
    // The rows fix the order of choice: picture, logo, member, tier. The first gift qualifies for
    // picture, logo and member and gets its picture; an empty or null address passes the choice
    // on. The member flag must be a real boolean, so "true" as a string falls through to the tier.
    const std::pair<QJsonObject, K> kinds[] = {
        {{{"imageUrl", "http://127.0.0.1/rosa.png"}, {"name", "Zomly"}, {"member", true}}, K::Picture},
        {{{"imageUrl", ""}, {"name", "Zomly Coroa"}, {"member", true}}, K::Logo},
        {{{"imageUrl", QJsonValue()}, {"member", true}}, K::Member},
        {{{"member", "true"}, {"coins", 150}}, K::Tier},
        {{{"coins", 150}}, K::Tier},
    };
    for (const auto &[gift, kind] : kinds)
        EXPECT_EQ(GiftImage::kindOf(gift), kind) << QJsonDocument(gift).toJson().toStdString();
    EXPECT_EQ(GiftImage::kindOf(std::nullopt), K::Tier);
    EXPECT_EQ(GiftImage::tierCoins(std::nullopt), 1);
    // A price sent as a string is not parsed; it counts as 1, like a missing gift. A fraction is
    // cut off, so 150.9 gives 150 and not 151.
    EXPECT_EQ(GiftImage::tierCoins(QJsonObject{{"coins", "9"}}), 1);
    EXPECT_EQ(GiftImage::tierCoins(QJsonObject{{"coins", 150.9}}), 150);
}

TEST(Render, GiftPicturesAtTheirSizes)
{
    Sheet sheet;
    for (int size : {16, 24, 40, 64}) {
        QList<QWidget *> views;
        for (qint64 coins : {1, 5, 8, 10, 15, 20, 30, 49, 88, 99, 150, 199, 299, 399, 499, 699, 999, 1499, 1999,
                             2999, 3999, 5000, 7499, 9999, 14999, 19999, 24999, 29999, 34999, 39999})
            views << new GiftImage(QJsonObject{{"coins", coins}}, size);
        // After the priced gifts come the two without a price: the member gift and no gift at all,
        // which is drawn as a tier of 1 coin.
        views << new GiftImage(QJsonObject{{"member", true}}, size);
        views << new GiftImage(std::nullopt, size);
        sheet.row(QString("GiftImage %1").arg(size), views);
    }
    const QImage img = render(sheet);
    save(img, "gift-pictures");

    // A tier icon is painted with the brand gradient, nothing else.
    GiftImage rose(QJsonObject{{"coins", 5}}, 40);
    // The transparent fill makes the alpha test below tell icon pixels from empty ones.
    const QImage heart = render(rose, Qt::transparent);
    int painted = 0;
    for (int y = 0; y < heart.height(); ++y)
        for (int x = 0; x < heart.width(); ++x) {
            const QColor c = heart.pixelColor(x, y);
            // Only full pixels are judged, because the smoothed edge is partly transparent and its
            // colours are less exact.
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_GT(c.red(), 240);
                EXPECT_LT(c.blue(), 160);
            }
        }
    // Without this count an empty picture would pass, since the colour checks in the loop would
    // not run once.
    EXPECT_GT(painted, 300);
}

TEST(Render, TooltipsFollowTheLanguage)
{
    // The views are children of this root, so one rebuildAll() call on it reaches them, and they
    // are deleted with it.
    QWidget root;
    auto *level = new LevelBadge(49, 16, &root);
    auto *badge = new MemberBadge(member(3), 16, std::nullopt, false, true, &root);
    auto *join = new MemberButton(std::nullopt, {}, &root);
    // The language change is waited for before the rebuild; rebuilding earlier could read the
    // tooltips in the old language.
    test::await(I18n::set("en"));
    Ui::rebuildAll(&root);
    EXPECT_EQ(level->toolTip(), "Level 49");
    EXPECT_EQ(badge->toolTip(), "Member level 3");
    EXPECT_EQ(join->toolTip(), "Become a member");
    // The language is shared by the process and other tests here expect Portuguese texts, so it is
    // set back; the last check shows that the change works in both directions.
    test::await(I18n::set("pt"));
    Ui::rebuildAll(&root);
    EXPECT_EQ(level->toolTip(), "Nível 49");
}
