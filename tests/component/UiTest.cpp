/*
 * Builds the shared controls one at a time, sends them clicks and keys, and checks both what they
 * show and what they change. The tests for copying and for unsaved edits put a page into a
 * RootHost first, because notices and dialogs are read back from its notice host and navigator.
 * Language, theme mode, the unsaved-edits flag and the clipboard outlive a single test, so tests
 * set or clear what they rely on, except that Portuguese is expected as the current language.
 */
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "component/Ui.h"
#include "util/I18n.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

TEST(Ui, InitialsOf)
{
    // The first two words that begin with a letter or digit give the initials, so "#joão maria"
    // skips its first word and yields "M". With no such word the first character stands in, as in
    // "#joão", and a blank name gives "?". A character means what the reader sees: the joined
    // emoji must not be split into its code points.
    struct Case
    {
        QString name;
        QString expected;
    } cases[] = {
        {QString(), "?"},
        {"   ", "?"},
        {"ana maria silva", "AM"},
        {"  joão  ", "J"},
        {"#joão", "#"},
        {"#joão maria", "M"},
        {"123 abc", "1A"},
        {"élan vital", "ÉV"},
        {QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), // woman technologist: one character
         QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB")},
        {"ana\tbia\ncris", "AB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ui::initialsOf(c.name), c.expected) << c.name.toStdString();
}

TEST(GradientButton, BusyAndDisabledIgnoreTaps)
{
    int taps = 0;
    GradientButton busy({.label = "Entrar", .onTap = [&] { ++taps; }, .busy = true});
    busy.resize(240, 52);
    busy.show();
    // Without a position the click lands in the widget's centre, inside the size set above.
    QTest::mouseClick(&busy, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_DOUBLE_EQ(busy.opacity(), 0.55);

    // Having no onTap is enough to disable the button, and it dims just as a busy one does.
    GradientButton idle({.label = "Entrar"});
    EXPECT_FALSE(idle.enabledForTap());
    EXPECT_DOUBLE_EQ(idle.opacity(), 0.55);

    GradientButton live({.label = "Entrar", .onTap = [&] { ++taps; }});
    live.resize(240, 52);
    live.show();
    QTest::mouseClick(&live, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(live.opacity(), 1.0);
    // Busy is also honoured when it is set later, on a button that has already taken a tap.
    live.setBusy(true);
    QTest::mouseClick(&live, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(Field, ObscuredIsOneLineAndPasswordDefaults)
{
    // obscure overrides maxLines, so three lines become one and the field has a QLineEdit, which
    // is what can mask its text.
    Field obscured({.label = "Senha", .obscure = true, .maxLines = 3});
    EXPECT_EQ(obscured.lines(), 1);
    ASSERT_NE(obscured.lineEdit(), nullptr);
    EXPECT_EQ(obscured.lineEdit()->echoMode(), QLineEdit::Password);

    Field limited({.label = "Nome", .maxLength = 5});
    limited.lineEdit()->setFocus();
    QTest::keyClicks(limited.lineEdit(), "abcdefgh");
    EXPECT_EQ(limited.text(), "abcde");

    // Without a label the field takes the translated default, and isNew selects the autofill hint
    // for a new password instead of an existing one.
    PasswordField fresh({.isNew = true});
    EXPECT_EQ(fresh.field()->params().label, I18n::t("Senha"));
    EXPECT_EQ(fresh.field()->editor()->property("autofill").toStringList(), QStringList{"newPassword"});
    EXPECT_TRUE(fresh.hidden());
    // The cast is unchecked: eye() has to be an IconButton.
    EXPECT_EQ(static_cast<IconButton *>(fresh.eye())->icon(), Icons::visibility);
    fresh.toggle();
    EXPECT_FALSE(fresh.hidden());
    EXPECT_EQ(fresh.field()->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(static_cast<IconButton *>(fresh.eye())->icon(), Icons::visibilityOff);

    PasswordField login({.label = QString("PIN")});
    EXPECT_EQ(login.field()->editor()->property("autofill").toStringList(), QStringList{"password"});
    EXPECT_EQ(login.field()->params().label, "PIN");
}

TEST(Field, TextFollowsTheController)
{
    // Declared before the field so that it outlives it; the field works on this object through its
    // address.
    TextController ctl("olá");
    Field f({.controller = &ctl, .label = "Nome"});
    EXPECT_EQ(f.lineEdit()->text(), "olá");
    ctl.setText("tchau");
    EXPECT_EQ(f.lineEdit()->text(), "tchau");
    f.lineEdit()->setFocus();
    // Puts the cursor at the end without selecting, so the typed "!" is appended and replaces
    // nothing.
    f.lineEdit()->end(false);
    QTest::keyClicks(f.lineEdit(), "!");
    EXPECT_EQ(ctl.text(), "tchau!");
}

TEST(CopyUsername, CopiesWithTheAtSignAndTellsTheMember)
{
    RootHost host(false);
    host.resize(800, 600);
    auto *page = new QWidget;
    auto *copy = new CopyUsername("abc", page);
    auto *none = new CopyUsername("", page);
    none->move(0, 40);
    host.navigator()->push(page);
    host.show();
    // The clipboard belongs to the whole system; clearing it keeps earlier content from passing
    // for the copied name.
    QApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "@abc");
    ASSERT_NE(host.notices()->current(), nullptr);
    const QList<SafeText *> texts = host.notices()->current()->findChildren<SafeText *>();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first()->text(), "@abc copiado");

    // The first notice has to go, or the null check below could not show that the empty name
    // raised none.
    host.notices()->hideCurrent();
    QApplication::clipboard()->clear();
    EXPECT_FALSE(none->tappable());
    QTest::mouseClick(none, Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(host.notices()->current(), nullptr);
    EXPECT_EQ(none->shown(), "@");
}

TEST(Ui, LeaveDirtyAsksOnlyWithUnsavedEdits)
{
    RootHost host(false);
    host.resize(800, 600);
    auto *page = new QWidget;
    host.navigator()->push(page);
    host.show();

    Ui::panelDirty().set(false);
    EXPECT_TRUE(test::await(Ui::leaveDirty(page)));
    EXPECT_EQ(host.navigator()->depth(), 1); // no dialog

    Ui::panelDirty().set(true);
    // The dialog is already open when the call returns, but the answer stays pending until a
    // button is pressed. The click therefore comes before the await.
    auto answer = Ui::leaveDirty(page);
    ASSERT_EQ(host.navigator()->depth(), 2);
    auto *cancel = host.navigator()->top()->findChild<QWidget *>("cancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(test::await(std::move(answer)));
    // Cancelling keeps the edits marked as unsaved, so the next call asks again; confirming clears
    // the mark.
    EXPECT_TRUE(Ui::panelDirty().value());

    auto again = Ui::leaveDirty(page);
    QTest::mouseClick(host.navigator()->top()->findChild<QWidget *>("ok"), Qt::LeftButton);
    EXPECT_TRUE(test::await(std::move(again)));
    EXPECT_FALSE(Ui::panelDirty().value());
}

TEST(LanguageButton, ShowsTheLanguageAndListsThree)
{
    LanguageButton compact(true), full(false);
    EXPECT_EQ(compact.label(), I18n::instance().lang().toUpper());
    EXPECT_EQ(full.label(), "Português");
    // The test deletes this menu itself. Its actions carry the language code as data, apart from
    // the text they show.
    QMenu *menu = full.buildMenu();
    EXPECT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(1)->data().toString(), "en");
    delete menu;
    LanguageButton::choose(I18n::instance().lang()); // the current one changes nothing
    EXPECT_EQ(I18n::instance().lang(), "pt");
}

TEST(ThemeModePicker, SelectsTheModeOfTheChipTapped)
{
    // Starting from dark makes the tap on the light chip a real change, and the same call at the
    // end puts dark back.
    test::await(AppTheme::instance().set(ThemeMode::dark));
    ThemeModePicker picker;
    picker.resize(400, 40);
    picker.show();
    ASSERT_EQ(picker.chips().size(), 3);
    QTest::mouseClick(picker.chips().at(1), Qt::LeftButton);
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::light);
    QTest::mouseClick(picker.chips().at(2), Qt::LeftButton);
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::system);
    test::await(AppTheme::instance().set(ThemeMode::dark));
}

TEST(StatTile, TheValueFitsTheWidthTheLayoutGives)
{
    // Built before the layout places it, as the pages build their tiles; then narrowed and widened again.
    const StatTile::Params params{.label = "Saques aguardando", .value = "R$ 2.500.000,00"};
    StatTile unplaced(params);
    // Measured on a tile that was never given a width, so this is the value's natural size.
    const int fullWidth = unplaced.findChildren<SafeText *>().at(1)->sizeHint().width();
    StatTile tile(params);
    tile.show();
    SafeText *value = tile.findChildren<SafeText *>().at(1);
    // The tile keeps 36 px for itself. At fullWidth + 38 the value has 2 px to spare and stays
    // whole; at fullWidth + 35 it is 1 px short and shrinks. Alternating narrow and wide shows
    // that it also grows back.
    const struct
    {
        int width;
        bool whole; // the value at its full size
    } widths[] = {{150, false}, {fullWidth + 80, true}, {120, false}, {fullWidth + 38, true}, {fullWidth + 35, false}};
    for (const auto &w : widths) {
        tile.resize(w.width, 130);
        // Lets the pending layout run before the value is measured.
        QCoreApplication::processEvents();
        EXPECT_LE(value->sizeHint().width(), w.width - 36) << w.width;
        EXPECT_EQ(value->sizeHint().width() == fullWidth, w.whole) << w.width;
    }
}
