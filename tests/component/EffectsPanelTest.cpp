/*
 * Drives the effects panel with mouse and key events and checks the look it edits, the count of
 * change notices, and the order of the compare and save hooks. One helper owns the look, the
 * publisher and the video state and lends them to the panel, so a test can alter them from outside
 * or open a new panel over the same data. Widgets are found by object name, and their state is
 * read from properties such as selected and dot. After a direct write to the shared data, setTab
 * makes the panel draw again.
 */
#include "component/EffectsPanel.h"

#include "util/I18n.h"
#include "util/LiveEffects.h"
#include "util/LiveLook.h"
#include "util/LiveMedia.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

class FxSheet
{
public:
    explicit FxSheet(bool baked)
    {
        // With no delay the long press fires as soon as events are processed, so longPress() needs
        // no real waiting. The setting is static and holds for every panel made afterwards.
        _FxTap::longPressMs = 0;
        pub.baked = baked;
        open();
    }
    // The old panel is destroyed before the new one is built, so its closing hooks have run by
    // then. The look, the publisher, the video state and the counters carry over.
    void open()
    {
        view.reset();
        view = std::make_unique<EffectsPanel>(
            &fx, &pub, [this] { ++changed; }, &look,
            EffectsPanel::Hooks{.compare = [this](bool on) { calls << (on ? "compare:on" : "compare:off"); },
                                .save = [this] { calls << "save"; }});
        // Wide enough that every row shows all its tiles.
        view->resize(1800, 420);
        view->show();
        settle();
    }
    // Widgets dropped with deleteLater stay children of the panel until their deferred deletion is
    // carried out, which processEvents() alone does not do here. Without this step a lookup by
    // name could return a tile from before the redraw.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Several pages may hold widgets of the same name, so hidden ones are passed over. Visibility
    // is asked relative to the panel; nullptr means that nothing shown has the name.
    QWidget *find(const QString &name) const
    {
        for (QWidget *w : view->findChildren<QWidget *>(name))
            if (w->isVisibleTo(view.get()))
                return w;
        return nullptr;
    }
    bool has(const QString &name) const { return find(name) != nullptr; }
    // The click may make the panel rebuild its tiles, so the widget is not touched again after it.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    void tap(const QString &name)
    {
        QWidget *w = find(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void longPress(const QString &name)
    {
        QWidget *w = find(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
        settle();
        // The long press may already have redrawn the page and deleted the pressed tile, so the
        // release goes to whichever tile now has the name, or is left out when there is none.
        if ((w = find(name)))
            QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // A tile that is not shown counts as not selected.
    bool selected(const QString &name) const
    {
        QWidget *w = find(name);
        return w && w->property("selected").toBool();
    }
    // Gives an empty string both for a missing widget and for one that is not a label.
    QString text(const QString &name) const
    {
        auto *l = qobject_cast<QLabel *>(find(name));
        return l ? l->text() : QString();
    }
    QStringList tiles(const QString &prefix) const
    {
        QList<QWidget *> all;
        for (QWidget *w : view->findChildren<QWidget *>())
            if (w->objectName().startsWith(prefix) && w->isVisibleTo(view.get()))
                all << w;
        // Sorted by x first and then by y in window coordinates, because the order of children
        // need not be the order on screen. One row reads from left to right; several rows read
        // column by column.
        std::sort(all.begin(), all.end(), [](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
            return std::pair(pa.x(), pa.y()) < std::pair(pb.x(), pb.y());
        });
        QStringList out;
        // The prefix is cut off: item_brow_arch with the prefix item_brow_ gives arch.
        for (QWidget *w : all)
            out << w->objectName().mid(prefix.size());
        return out;
    }
    void drag(double from, double to)
    {
        QWidget *s = find("fxSlider");
        ASSERT_TRUE(s);
        // The track starts 20 pixels in and is 84 pixels shorter than the widget. In a slider 484
        // wide it is 400 long, so the value 0.5 lies at x = 20 + 200 = 220. These numbers must
        // follow the slider's own layout.
        const double left = 20, width = s->width() - 84;
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(int(left + from * width), 22));
        // Two moves, halfway and at the end: a drag from 0.1 to 0.5 presses at 0.1, moves to 0.3
        // and 0.5, and releases at 0.5.
        for (double v : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(left + v * width, 22), s->mapToGlobal(QPointF(left + v * width, 22)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s, &move);
        }
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(int(left + to * width), 22));
        settle();
    }

    LiveLook look;
    LivePublisher pub;
    LiveFxState fx;
    int changed = 0;
    QStringList calls;
    // Declared last so that it is destroyed first: closing the panel calls the hooks, which write
    // to calls, and the panel points at look, pub and fx.
    std::unique_ptr<EffectsPanel> view;
};

} // namespace

TEST(EffectsPanel, UnprocessedTrackOffersFiltersAndCameraOnly)
{
    FxSheet p(false);
    EXPECT_EQ(p.view->tabs(), QStringList({"filters", "camera"}));
    EXPECT_EQ(p.view->tab(), "filters");
    EXPECT_TRUE(p.has("page_filters"));
    EXPECT_FALSE(p.has("tab_effects"));
    p.tap("filter_warm");
    EXPECT_EQ(p.look.filter, "warm");
    EXPECT_EQ(p.changed, 1);
    // Without the plug-in the viewers draw the filter at full strength: no slider, nothing to compare.
    EXPECT_FALSE(p.has("fxSlider"));
    EXPECT_FALSE(p.has("fxCompare"));
    p.tap("tab_camera");
    // Switching tabs is not a change to the look, so the count stays at the one from the filter.
    EXPECT_EQ(p.changed, 1);
    EXPECT_EQ(p.text("platformNote"),
              I18n::t("Beleza, maquiagem e fundo funcionam pelo celular, pelo Mac, pelo Windows ou num navegador atualizado."));
    p.tap("fit_contain");
    EXPECT_EQ(p.fx.fit, "contain");
    EXPECT_TRUE(p.selected("fit_contain"));
    EXPECT_EQ(p.changed, 2);
}

TEST(EffectsPanel, PagesTabsAndHeights)
{
    FxSheet p(true);
    EXPECT_EQ(p.view->tabs(), QStringList({"effects", "beauty", "makeup", "filters", "stickers", "camera"}));
    EXPECT_EQ(p.view->tab(), "effects");
    const QPair<const char *, int> heights[] = {{"effects", 214}, {"beauty", 98}, {"makeup", 138}, {"filters", 98}, {"stickers", 98}};
    for (const auto &[tab, h] : heights) {
        p.tap(QStringLiteral("tab_") + tab);
        QWidget *page = p.find(QStringLiteral("page_") + tab);
        ASSERT_TRUE(page) << tab;
        EXPECT_EQ(page->height(), h) << tab;
    }
    EXPECT_EQ(p.changed, 0);
    // The shown page stays when the pages on offer change under it.
    p.tap("tab_beauty");
    p.pub.baked = false;
    // Setting the current tab again makes the panel take in the new baked value. The beauty page
    // stays shown although tabs() no longer lists it.
    p.view->setTab(p.view->tab());
    EXPECT_TRUE(p.has("page_beauty"));
    EXPECT_EQ(p.view->tabs(), QStringList({"filters", "camera"}));
}

TEST(EffectsPanel, CompareButtonHoldsAndReleasesOnce)
{
    FxSheet p(true);
    EXPECT_FALSE(p.has("fxCompare")); // an empty look has nothing to compare
    p.tap("tab_filters");
    p.tap("filter_warm");
    ASSERT_TRUE(p.has("fxCompare"));
    // Choosing the filter has already raised the count, so comparing is measured against this
    // value; it must go through its own hook and send no change.
    const int changed = p.changed;
    QWidget *b = p.find("fxCompare");
    QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_TRUE(p.view->comparing());
    p.view->setCompare(true); // a second press while held sends nothing
    QTest::mouseRelease(p.find("fxCompare"), Qt::LeftButton, {}, b->rect().center());
    EXPECT_EQ(p.calls, QStringList({"compare:on", "compare:off"}));
    EXPECT_EQ(p.changed, changed);
    // Closing while held turns compare off before the look is saved.
    p.calls.clear();
    p.view->setCompare(true);
    p.view.reset();
    EXPECT_EQ(p.calls, QStringList({"compare:on", "compare:off", "save"}));
}

TEST(EffectsPanel, ClosingSavesAndReopeningStartsAfresh)
{
    FxSheet p(true);
    p.tap("tab_makeup");
    p.tap("chip_lip");
    p.tap("item_colour1");
    p.view->setTab("effects");
    p.tap("fxSaved");
    EXPECT_EQ(p.view->category(), "saved");
    p.view->finish();
    EXPECT_EQ(p.calls, QStringList({"save"}));
    p.open();
    // Tab, beauty key, makeup part and category belong to the panel and start again from their
    // defaults. The lip colour lives in the look, so it survives.
    EXPECT_EQ(p.view->tab(), "effects");
    EXPECT_EQ(p.view->beautyKey(), "smooth");
    EXPECT_EQ(p.view->makeupPart(), "looks");
    EXPECT_EQ(p.view->category(), "popular");
    EXPECT_EQ(p.look.parts.value("lip").index, 1);
}

TEST(EffectsPanel, ResetClearsTheShownPage)
{
    FxSheet p(true);
    p.look.filter = "cool";
    p.look.sticker = "crown";
    p.look.beauty["smooth"] = 0.4;
    p.pub.zoom = 2.5;
    struct Case
    {
        const char *tab;
        std::function<bool(const FxSheet &)> cleared;
    } cases[] = {
        {"filters", [](const FxSheet &q) { return q.look.filter == "none" && q.look.sticker == "crown"; }},
        {"stickers", [](const FxSheet &q) { return q.look.sticker == "none"; }},
        {"beauty", [](const FxSheet &q) { return q.look.beauty.value("smooth") == 0.0; }},
        // The fit goes to cover even when it is cover, and the zoom back to 1.
        {"camera", [](const FxSheet &q) { return q.fx.fit == "cover" && q.pub.zoom == 1.0; }},
    };
    // The order matters: the filters case expects the crown still in place, so it must run before
    // the stickers case clears it. The count is read after the tab is chosen, so it covers the
    // reset alone.
    for (const Case &c : cases) {
        p.tap(QStringLiteral("tab_") + c.tab);
        const int before = p.changed;
        p.tap("fxReset");
        EXPECT_TRUE(c.cleared(p)) << c.tab;
        EXPECT_EQ(p.changed, before + 1) << c.tab;
    }
}

TEST(EffectsPanel, SliderShowsPercentAndSendsOncePerFrame)
{
    EXPECT_EQ(EffectsPanel::percent(0.5), "50");
    EXPECT_EQ(EffectsPanel::percent(1.0), "100");
    // Rounded to the nearest whole percent, 0.5 going up to 1. Values outside 0 to 1 are clamped,
    // so 1.7 gives 100 and -0.2 gives 0.
    EXPECT_EQ(EffectsPanel::percent(0.005), "1");
    EXPECT_EQ(EffectsPanel::percent(1.7), "100");
    EXPECT_EQ(EffectsPanel::percent(-0.2), "0");
    FxSheet p(true);
    p.tap("tab_beauty");
    ASSERT_TRUE(p.has("fxSlider"));
    p.drag(0.1, 0.5);
    // The look followed every move; the plug-in hears the newest value once the frame is over.
    EXPECT_NEAR(p.look.beauty.value("smooth"), 0.5, 0.01);
    // The drag sends its events directly without running the event loop, so the notice is still
    // pending. The wait below lets the frame end, and the whole drag counts as one change.
    EXPECT_EQ(p.changed, 0);
    EXPECT_TRUE(test::waitUntil([&] { return p.changed == 1; }));
    EXPECT_TRUE(p.find("item_smooth")->property("dot").toBool());
    // The same slider view stays through the drag.
    EXPECT_TRUE(p.has("fxSlider"));
}

TEST(EffectsPanel, PresetTilesTapLongPressAndSearch)
{
    FxSheet p(true);
    const QString first = LiveEffects::list().first().id;
    p.tap("preset_" + first);
    EXPECT_EQ(p.look.effect, first);
    EXPECT_TRUE(p.has("fxSlider"));
    p.tap("preset_" + first);
    EXPECT_EQ(p.look.effect, "none"); // a second tap turns it off
    EXPECT_EQ(p.changed, 2);

    p.longPress("preset_" + first);
    EXPECT_EQ(p.look.saved, QStringList({first}));
    // Saving is only a bookmark: the long press must not also act as a tap, so the effect stays
    // off and the count stays at the 2 from switching it on and off.
    EXPECT_EQ(p.look.effect, "none");
    EXPECT_TRUE(p.find("preset_" + first)->property("saved").toBool());
    p.longPress("preset_" + first);
    EXPECT_TRUE(p.look.saved.isEmpty());
    EXPECT_EQ(p.changed, 2);

    p.tap("fxSaved");
    EXPECT_EQ(p.text("fxEmpty"), I18n::t("Toque no marcador em cima de um efeito para salvar."));
    p.tap("fxRecent");
    EXPECT_TRUE(p.tiles("preset_").contains(first)); // used once above
    p.look.recent.clear();
    // The list was emptied behind the panel's back, so the tab is set again to redraw it. The
    // recent category stays chosen.
    p.view->setTab("effects");
    EXPECT_EQ(p.text("fxEmpty"), I18n::t("Os efeitos que você usar aparecem aqui."));

    // Searching with no text lists the popular presets whatever the category.
    p.tap("fxSearchButton");
    ASSERT_TRUE(p.has("fxSearch"));
    QLineEdit *field = qobject_cast<QLineEdit *>(p.find("fxSearch"));
    EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    QStringList popular;
    for (const FxEffect &e : LiveEffects::list())
        popular << e.id;
    EXPECT_EQ(p.tiles("preset_"), popular);
    QTest::keyClicks(field, "zzqx");
    p.settle();
    EXPECT_EQ(p.find("fxSearch"), field); // the field survives the redraws
    EXPECT_EQ(p.text("fxEmpty"), I18n::t("Nenhum efeito com esse nome."));
    p.tap("fxSearchClose");
    EXPECT_FALSE(p.view->searching());
    // The search leaves the category alone, so closing it returns to the recent effects chosen
    // before. Opening it again starts with an empty field.
    EXPECT_EQ(p.view->category(), "recent");
    EXPECT_TRUE(p.has("fxRecent"));
    p.tap("fxSearchButton");
    EXPECT_TRUE(qobject_cast<QLineEdit *>(p.find("fxSearch"))->text().isEmpty());
}

TEST(EffectsPanel, AutomaticBeautyByExactValues)
{
    FxSheet p(true);
    p.tap("tab_beauty");
    EXPECT_FALSE(p.selected("item_auto"));
    p.look.beauty["slim"] = 0.2;
    p.tap("item_auto");
    EXPECT_TRUE(p.selected("item_auto"));
    EXPECT_EQ(p.look.beauty.value("slim"), 0.2); // the others stay
    EXPECT_TRUE(p.find("item_whiten")->property("dot").toBool());
    // Choosing the value to edit changes nothing applied.
    p.tap("item_whiten");
    EXPECT_EQ(p.view->beautyKey(), "whiten");
    EXPECT_EQ(p.changed, 1);
    p.drag(0.3, 0.6);
    // The automatic tile has no flag of its own: it is selected while the values match its set
    // exactly. Moving whiten to 0.6 breaks the match, and writing back 0.3 restores it.
    EXPECT_FALSE(p.selected("item_auto"));
    p.look.beauty["whiten"] = 0.3;
    p.view->setTab("beauty");
    EXPECT_TRUE(p.selected("item_auto"));
    // Tapping the tile while it is selected clears the beauty values instead of setting them
    // again.
    p.tap("item_auto");
    for (const QString &k : LiveLook::beautyKeys())
        EXPECT_EQ(p.look.beauty.value(k), 0.0) << k.toStdString();
}

TEST(EffectsPanel, MakeupPartsKeepTheirAmount)
{
    FxSheet p(true);
    p.tap("tab_makeup");
    EXPECT_TRUE(p.selected("chip_looks"));
    p.tap("chip_blush");
    EXPECT_FALSE(p.has("fxSlider"));
    EXPECT_TRUE(p.selected("item_none"));
    EXPECT_FALSE(p.find("chip_blush")->property("dot").toBool());
    p.tap("item_colour2");
    ASSERT_TRUE(p.has("fxSlider"));
    p.drag(0.2, 0.3);
    // Read back instead of assuming 0.3, since the drag lands on whole pixels. The exact value is
    // needed for the comparison after the colour is removed and chosen again.
    const double amount = p.look.parts.value("blush").amount;
    EXPECT_NEAR(amount, 0.3, 0.01);
    EXPECT_TRUE(p.find("chip_blush")->property("dot").toBool());
    p.tap("item_none");
    // An index of -1 means no colour; the amount stays in the pair, so the next colour starts with
    // it.
    EXPECT_EQ(p.look.parts.value("blush").index, -1);
    EXPECT_FALSE(p.has("fxSlider"));
    p.tap("item_colour0");
    EXPECT_EQ(p.look.parts.value("blush"), (MakeupPair{0, amount}));

    // Gloss keeps the preset; a brow shape drops it.
    const QString preset = LiveEffects::list().first().id;
    p.look.applyEffect(preset);
    p.tap("chip_lip");
    p.tap("item_gloss");
    EXPECT_EQ(p.look.effect, preset);
    EXPECT_TRUE(p.find("chip_lip")->property("dot").toBool());
    p.tap("chip_brow");
    EXPECT_EQ(p.tiles("item_brow_"), QStringList({"natural", "straight", "arch", "thick"}));
    p.tap("item_brow_arch");
    EXPECT_EQ(p.look.browShape, "arch");
    EXPECT_EQ(p.look.effect, "none");
    // A part changed by hand no longer matches a ready-made look, so the makeup becomes custom as
    // the preset is dropped.
    EXPECT_EQ(p.look.makeup, "custom");

    p.tap("chip_looks");
    const QString lookId = LiveMakeup::looks().first().id;
    p.tap("item_" + lookId);
    EXPECT_EQ(p.look.makeup, lookId);
    EXPECT_TRUE(p.selected("item_" + lookId));
    p.tap("item_none");
    EXPECT_FALSE(p.look.anyMakeup());
}

TEST(EffectsPanel, StickerRowsByProcessing)
{
    FxSheet p(true);
    p.tap("tab_stickers");
    const QStringList all = p.tiles("item_");
    // The count includes the "none" tile. The badges below are counted with findChildren, without
    // asking whether they are shown.
    EXPECT_EQ(all.size(), 17);
    EXPECT_EQ(p.view->findChildren<QWidget *>("playBadge").size(), 5);
    p.tap("item_dog");
    EXPECT_EQ(p.look.sticker, "dog");
    // The page stays when the track stops being processed; only what viewers can draw remains.
    p.pub.baked = false;
    p.view->setTab("stickers");
    EXPECT_EQ(p.tiles("item_"), QStringList({"none", "crown", "glasses", "flowers", "bow", "clown", "hearts", "stars", "butterflies"}));
    EXPECT_EQ(p.find("item_none")->property("label").toString(), I18n::t("Nenhuma"));
}

TEST(EffectsPanel, PicturesOfEveryPage)
{
    for (bool baked : {true, false}) {
        FxSheet p(baked);
        p.look.applyEffect(LiveEffects::list().first().id);
        for (int width : {390, 640}) {
            p.view->resize(width, 420);
            // Unprocessed, the stickers page too, as it stays shown when the track stops being processed.
            QStringList pages = p.view->tabs();
            if (!baked)
                pages << QStringLiteral("stickers");
            for (const QString &tab : pages) {
                p.view->setTab(tab);
                p.settle();
                // The height hint depends on the page, so it is asked only after the tab is set
                // and the old widgets are gone.
                p.view->resize(width, p.view->sizeHint().height());
                QImage shot(p.view->size(), QImage::Format_ARGB32_Premultiplied);
                shot.fill(QColor(0x40, 0x50, 0x60));
                // Only the children flag is passed, so the window background is not drawn and the
                // fill shows through wherever the panel paints nothing.
                p.view->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
                const QDir dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/effectspanel"));
                QDir().mkpath(dir.path());
                EXPECT_TRUE(shot.save(dir.filePath(QStringLiteral("%1-%2-%3.png").arg(tab, baked ? "processed" : "plain").arg(width))));
            }
        }
    }
}
