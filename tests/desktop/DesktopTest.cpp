// The application's side of the host menu and the desktop self-update, end to end: the host window on the
// real engine running the application's own entry, and the stand-in service's downloads.
#include "Fakes.h"
#include "HostWindow.h"

#include "Navigator.h"
#include "activity/Splash.h"
#include "component/DesktopDialogs.h"
#include "component/Popups.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Detach.h"
#include "util/DesktopMenu.h"
#include "util/DesktopUpdate.h"
#include "util/I18n.h"
#include "util/Prefs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The application's own entry, declared with C linkage so that the name matches its definition.
// The fixture hands it to the embedder, which runs it inside the host window.
extern "C" int ZomlyAppMain(const ZomlyAppContext *context);

using namespace host;

namespace {

// The shown dialogs of that name (the content of a dialog over the route stack).
QList<QWidget *> dialogs(const QString &name)
{
    // Only visible widgets count, so a closed dialog that still waits for its deletion is already
    // out of the list.
    QList<QWidget *> found;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            found << w;
    return found;
}

void closeAllDialogs()
{
    // A dialog that a test opens under another name would not be closed here and would stay open
    // for the next test, so new names have to be added to this list.
    const auto names = {"AboutDialog", "CheckProgressDialog", "CheckResultDialog", "DesktopUpdateDialog", "Other"};
    for (const char *name : names)
        for (QWidget *w : dialogs(QString::fromLatin1(name)))
            Navigator::close(w);
    // A dialog still fading out would be found, then deleted, by the next test.
    test::waitUntil([&] {
        for (const char *name : names)
            if (!dialogs(QString::fromLatin1(name)).isEmpty())
                return false;
        return true;
    }, 5000);
    // Delivers the pending deletions now, so no dialog of this test is still among QApplication's
    // widgets when the next one looks for its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString sha256(const QByteArray &bytes)
{
    // toHex() writes lower case. This matters to the digest test, which upper-cases the same text
    // to make it differ.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Waiting on a task that raises does not come back here; catch inside a coroutine instead.
template<class T>
QCoro::Task<bool> raisesUpdateError(QCoro::Task<T> task)
{
    // Turns the outcome into a value: true for a DesktopUpdateError, false when the task ends
    // normally. Another kind of exception is not caught here. The task is moved into the await, as
    // a QCoro task cannot be copied.
    try {
        co_await std::move(task);
    } catch (const DesktopUpdateError &) {
        co_return true;
    }
    co_return false;
}

class Desktop : public ::testing::Test
{
protected:
    StandIn &service = StandIn::shared();
    hosttest::TestAppEmbedder embedder{ZomlyAppMain};
    std::unique_ptr<HostWindow> window;
    int exitCode = -1;

    void SetUp() override
    {
        // The service is shared and may still be running from an earlier test, so it is started
        // only if needed; the reset after it clears what that test left behind.
        ASSERT_TRUE(service.running() || service.start());
        service.reset();
        // The entry settles the language from the stored choice (else the device's, English here).
        Prefs::setString(QStringLiteral("zomly.lang"), QStringLiteral("pt"));
        // The splash's own silent check at start is not what these tests count.
        Splash::optionalUpdateStep = [](QPointer<QWidget>) -> QCoro::Task<void> { co_return; };
        qputenv("ZOMLY_DOWNLOADS_BASE", (service.baseUrl() + "/downloads").toUtf8());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.123+123"));
        // Replaces the real exit, which would end the test program as soon as an update starts its
        // installer; the code is only recorded.
        DesktopUpdate::setExitHandler([this](int code) { exitCode = code; });
        // A long default, so that a slow machine does not break off an ordinary download. The
        // stall tests shorten it, and setting it here for every test undoes that.
        DesktopUpdate::setIdleTimeoutMs(60000);
        window = std::make_unique<HostWindow>(projectSettingsFor("data"), embedder);
        ASSERT_TRUE(window->Create(QStringLiteral("Zomly"), {10, 10}, {1280, 720}));
        ASSERT_TRUE(test::waitUntil([&] { return window->GetHandle()->isVisible(); }, 5000));
    }

    void TearDown() override
    {
        // A check still under way would open its result dialog after the others had been closed,
        // so it is left to finish first.
        test::waitUntil([] { return !DesktopMenu::checking(); }, 15000);
        closeAllDialogs();
        window.reset();
        // The handler holds a pointer to this fixture, which is destroyed after each test, so it
        // must not stay registered.
        DesktopUpdate::setExitHandler(nullptr);
        Splash::optionalUpdateStep = nullptr;
    }

    void latest(const QJsonValue &description) { service.control("POST", "downloads/latest", description); }

    // Puts an installer and its description on the service as build 124, one above the running
    // 123. The digest is the installer's real one unless the caller gives another, which is how a
    // mismatch is made. The description is returned for tests that open the update dialog without
    // going through the menu.
    QJsonObject offer(const QByteArray &installer, const QString &digest = {})
    {
        service.control("POST", "downloads/file", QJsonObject{{"name", "zomly-setup-124.exe"},
                                                              {"base64", QString::fromLatin1(installer.toBase64())}});
        QJsonObject d{{"build", 124}, {"version", "1.0.124"}, {"notes", "Mais rápido."},
                      {"file", "zomly-setup-124.exe"}, {"sha256", digest.isEmpty() ? sha256(installer) : digest}};
        latest(d);
        return d;
    }

    // Triggers the help menu's action that carries this id in its data, as a click on it would. An
    // id that is not in the menu does nothing, and the waits that follow in the test then fail.
    void choose(uint16_t id)
    {
        for (QAction *a : window->helpMenu()->actions())
            if (a->data().toInt() == id)
                a->trigger();
    }
};

} // namespace

TEST_F(Desktop, MenuTakesTheApplicationsLabels)
{
    // The labels come from the application once it is running, some time after the window is
    // visible, so the test waits for them.
    ASSERT_TRUE(test::waitUntil([&] { return window->helpMenu()->title() == "Ajuda"; }, 5000));
    QStringList items;
    for (QAction *a : window->helpMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Sobre o Zomly", "Verificar se há atualizações..."}));

    // A change of language sends them again.
    test::await(I18n::set(QStringLiteral("en")));
    EXPECT_TRUE(test::waitUntil([&] { return window->helpMenu()->title() == "Help"; }, 5000));
    EXPECT_EQ(window->helpMenu()->actions().value(1)->text(), "Check for updates...");
    test::await(I18n::set(QStringLiteral("pt")));
    EXPECT_TRUE(test::waitUntil([&] { return window->helpMenu()->title() == "Ajuda"; }, 5000));
}

TEST_F(Desktop, AboutShowsTheRunningVersion)
{
    choose(menuAbout);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("AboutDialog").size() == 1; }, 5000));
    auto *version = dialogs("AboutDialog").first()->findChild<QLabel *>("version");
    ASSERT_TRUE(version);
    // The version string 1.0.123+123 is split at the plus sign: the part before it is the version,
    // the part after it the build in brackets.
    EXPECT_EQ(version->text(), "Versão 1.0.123 (123)");
}

TEST_F(Desktop, CheckForTheSameBuildOffersNothing)
{
    // The build is text here, while the scripted reply below gives it as a number. The script
    // answers the first request; both forms name the running build, so neither is an offer.
    latest(QJsonObject{{"build", "123"}, {"version", "1.0.123"}, {"file", "x.exe"}, {"sha256", ""}});
    // A slow reply keeps the progress dialog up while the item is chosen again.
    service.script(QJsonObject{{"method", "GET"}, {"path", "/downloads/latest-windows.json"}, {"delayMs", 400},
                               {"json", QJsonObject{{"build", 123}}}});
    choose(menuCheckUpdates);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("CheckProgressDialog").size() == 1; }, 5000));
    choose(menuCheckUpdates);
    QTest::qWait(100);
    EXPECT_EQ(dialogs("CheckProgressDialog").size(), 1);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("CheckResultDialog").size() == 1; }, 5000));
    EXPECT_TRUE(dialogs("CheckProgressDialog").isEmpty());
    QWidget *result = dialogs("CheckResultDialog").first();
    EXPECT_EQ(result->findChild<QLabel *>("title")->text(), "Você está em dia");
    EXPECT_EQ(result->findChild<QLabel *>("message")->text(), "O Zomly já está na versão mais recente (1.0.123).");
    // One request in all: choosing the item a second time neither opened another progress dialog
    // nor asked the service again.
    EXPECT_EQ(service.log("/downloads/latest-windows.json").size(), 1);
    EXPECT_TRUE(service.log("/downloads/latest-windows.json")[0].toObject()["query"].toObject().contains("t"));
}

TEST_F(Desktop, EscapedProgressLeavesOtherDialogsAlone)
{
    service.script(QJsonObject{{"method", "GET"}, {"path", "/downloads/latest-windows.json"}, {"delayMs", 300},
                               {"json", QJsonObject{{"build", 123}}}});
    choose(menuCheckUpdates);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("CheckProgressDialog").size() == 1; }, 5000));
    // Escape closes only the progress dialog; the check goes on. When its reply comes there is no
    // progress dialog left to close, and the one opened below must not be closed in its place.
    QTest::keyClick(dialogs("CheckProgressDialog").first(), Qt::Key_Escape);
    EXPECT_TRUE(dialogs("CheckProgressDialog").isEmpty());
    auto *other = new QWidget;
    other->setObjectName("Other");
    other->setFixedSize(200, 100);
    // Detached because the test has to go on while the dialog is still open.
    detach(Dialog::open(window->GetHandle(), other));
    ASSERT_TRUE(test::waitUntil([] { return dialogs("CheckResultDialog").size() == 1; }, 5000));
    EXPECT_EQ(dialogs("Other").size(), 1);
}

TEST_F(Desktop, CheckFailureIsShown)
{
    // A check chosen from the menu has to tell the user about a failure, unlike the plain check()
    // in OfferRules, which yields nothing and raises no error.
    service.scriptJson("GET", "/downloads/latest-windows.json", 500, QJsonObject{});
    choose(menuCheckUpdates);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("CheckResultDialog").size() == 1; }, 5000));
    QWidget *result = dialogs("CheckResultDialog").first();
    EXPECT_EQ(result->findChild<QLabel *>("title")->text(), "Verificar se há atualizações");
    EXPECT_EQ(result->findChild<QLabel *>("message")->text(),
              "Não foi possível verificar agora. Confira a conexão e tente de novo.");
}

TEST_F(Desktop, OfferRules)
{
    struct Case
    {
        const char *running;
        QJsonValue build;
        bool offered;
    };
    // An offer needs a whole number above the running build, given as a number or as digits: 124
    // and "124" are offered over 123, while 123, "abc" and 124.5 are not. A running version
    // without a readable build, as in "1.0+x", counts as lower than build 1.
    const Case cases[] = {
        {"1.0.123+123", 123, false},   {"1.0.123+123", "123", false}, {"1.0.123+123", 124, true},
        {"1.0.123+123", "124", true},  {"1.0.123+123", QJsonValue(), false}, {"1.0.123+123", "abc", false},
        {"1.0.123+123", 124.5, false}, {"1.0+x", 1, true},
    };
    for (const auto &c : cases) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.running));
        QJsonObject d{{"version", "v"}, {"file", "f"}, {"sha256", ""}};
        // A null build in the table stands for a description without the key, not for one that
        // holds a JSON null.
        if (!c.build.isNull())
            d["build"] = c.build;
        latest(d);
        auto got = test::await(DesktopUpdate::check());
        EXPECT_EQ(got.has_value(), c.offered) << c.running << " " << c.build.toVariant().toString().toStdString();
    }
    // Not an object: nothing, and no error either.
    service.scriptRaw("GET", "/downloads/latest-windows.json", 200, "[1]");
    EXPECT_FALSE(test::await(DesktopUpdate::check(true)).has_value());
    service.scriptRaw("GET", "/downloads/latest-windows.json", 503, "{}");
    // The same 503 in two ways: without the argument the failure is swallowed and no update is
    // found, with true it is raised, which is what lets a caller show it.
    EXPECT_FALSE(test::await(DesktopUpdate::check()).has_value());
    service.scriptRaw("GET", "/downloads/latest-windows.json", 503, "{}");
    EXPECT_TRUE(test::await(raisesUpdateError(DesktopUpdate::check(true))));
    EXPECT_FALSE(DesktopUpdate::fromStore());
}

TEST_F(Desktop, UpdateStartsTheVerifiedInstallerAndEnds)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    qputenv("ZOMLY_TEST_RECORD", record.toUtf8());
    // The installer is a shell script that writes its own path and its arguments, one per line, to
    // the file named in the environment. The started process inherits that variable, so the test
    // can read back exactly how it was called.
    const QByteArray installer = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ZOMLY_TEST_RECORD\"\n";
    offer(installer);
    choose(menuCheckUpdates);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("DesktopUpdateDialog").size() == 1; }, 5000));
    QWidget *d = dialogs("DesktopUpdateDialog").first();
    EXPECT_EQ(d->findChild<QLabel *>("notes")->text(), "Mais rápido.");
    // While an update dialog is open the menu item does nothing.
    choose(menuCheckUpdates);
    QTest::qWait(50);
    EXPECT_TRUE(dialogs("CheckProgressDialog").isEmpty());

    d->findChild<QPushButton *>("updateNow")->click();
    ASSERT_TRUE(test::waitUntil([&] { return exitCode == 0; }, 10000));
    // Waited for separately from the exit code: the installer is a process of its own and may
    // write its record only after the application has asked to end.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(record).size() > 0; }, 10000));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], DesktopUpdate::installerPath(124));
    EXPECT_TRUE(lines[0].endsWith("/updates/zomly-124.exe"));
    EXPECT_EQ(lines[1], "/SILENT");
    EXPECT_EQ(lines[2], "/NORESTART");
    // The installer lies in a folder of this user's alone.
    const QFileInfo folder{QFileInfo(lines[0]).path()};
    // Masks the bits of the group and of others, which must all be clear; the owner's own bits are
    // not looked at.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST_F(Desktop, DigestMismatchShowsTheErrorAndStartsNothing)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    qputenv("ZOMLY_TEST_RECORD", record.toUtf8());
    const QByteArray installer = "#!/bin/sh\necho started > \"$ZOMLY_TEST_RECORD\"\n";
    // The digest is right except for its case, so the download completes and only the comparison
    // fails. This also fixes the rule that digests are compared exactly, in lower case.
    const QJsonObject description = offer(installer, sha256(installer).toUpper());
    QWidget *screen = window->GetHandle();
    DesktopUpdate::show(screen, description);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("DesktopUpdateDialog").size() == 1; }, 5000));
    auto *d = static_cast<DesktopUpdateDialog *>(dialogs("DesktopUpdateDialog").first());
    d->runUpdate();
    // Checked without waiting: runUpdate() must already count as downloading when it returns,
    // otherwise the wait on the next line could end before the download began.
    EXPECT_TRUE(d->downloading());
    ASSERT_TRUE(test::waitUntil([&] { return !d->downloading(); }, 10000));
    EXPECT_EQ(d->errorText(), "Não foi possível baixar a atualização. Confira a conexão e tente de novo.");
    EXPECT_TRUE(d->findChild<QPushButton *>("later")->isVisibleTo(d));
    // An installer started by mistake would need a moment to write its record, so its absence is
    // checked only after a pause.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(exitCode, -1);
    // Escape does not close it; "Mais tarde" does.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    d->findChild<QPushButton *>("later")->click();
    EXPECT_TRUE(test::waitUntil([] { return !DesktopUpdate::dialogShown(); }, 3000));
    EXPECT_TRUE(dialogs("DesktopUpdateDialog").isEmpty());
}

TEST_F(Desktop, StalledDownloadEndsInTheError)
{
    const QByteArray installer(4096, 'x');
    // The service sends 1024 of the 4096 bytes and then goes quiet with the connection open, so
    // only the idle timeout can end the download.
    service.control("POST", "downloads/file", QJsonObject{{"name", "stall.exe"},
                                                          {"base64", QString::fromLatin1(installer.toBase64())},
                                                          {"stallAfter", 1024}});
    // Long enough for the first bytes on a loaded machine, short enough to end the test soon after the stall.
    DesktopUpdate::setIdleTimeoutMs(1500);
    QJsonObject description{{"build", 124}, {"version", "1.0.124"}, {"file", "stall.exe"}, {"sha256", sha256(installer)}};
    DesktopUpdate::show(window->GetHandle(), description);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("DesktopUpdateDialog").size() == 1; }, 5000));
    auto *d = static_cast<DesktopUpdateDialog *>(dialogs("DesktopUpdateDialog").first());
    d->runUpdate();
    ASSERT_TRUE(test::waitUntil([&] { return d->progress() > 0; }, 5000));
    EXPECT_LT(d->progress(), 1.0);
    // 1024 of 4096 bytes is 25%. Only the start of the text is compared, as the label may go on
    // after the percentage.
    EXPECT_TRUE(d->findChild<QLabel *>("downloadText")->text().startsWith("Baixando a atualização... 25%"));
    ASSERT_TRUE(test::waitUntil([&] { return !d->downloading(); }, 10000));
    EXPECT_FALSE(d->errorText().isEmpty());
    EXPECT_EQ(exitCode, -1);
}

TEST_F(Desktop, UnknownSizeShowsAnIndeterminateBar)
{
    const QByteArray installer(4096, 'y');
    // The same stall, but without a total size. Progress cannot be worked out, so it stays at 0
    // even though bytes have arrived.
    service.control("POST", "downloads/file", QJsonObject{{"name", "nosize.exe"},
                                                          {"base64", QString::fromLatin1(installer.toBase64())},
                                                          {"stallAfter", 1024}, {"sizeUnknown", true}});
    DesktopUpdate::setIdleTimeoutMs(1500);
    QJsonObject description{{"build", 124}, {"version", "1.0.124"}, {"file", "nosize.exe"}, {"sha256", sha256(installer)}};
    DesktopUpdate::show(window->GetHandle(), description);
    ASSERT_TRUE(test::waitUntil([] { return dialogs("DesktopUpdateDialog").size() == 1; }, 5000));
    auto *d = static_cast<DesktopUpdateDialog *>(dialogs("DesktopUpdateDialog").first());
    d->runUpdate();
    // Well below the 1500 ms idle timeout, so the download is stalled but not yet given up when
    // the dialog is examined.
    QTest::qWait(200);
    ASSERT_TRUE(d->downloading());
    EXPECT_EQ(d->progress(), 0.0);
    EXPECT_EQ(d->findChild<QLabel *>("downloadText")->text(), "Baixando a atualização... 0%");
    auto *bar = d->findChild<QProgressBar *>();
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar instead of a
    // share.
    EXPECT_EQ(bar->maximum(), 0) << "indeterminate";
    ASSERT_TRUE(test::waitUntil([&] { return !d->downloading(); }, 10000));
}

TEST_F(Desktop, InstallerNameStaysOnTheDownloadsBase)
{
    // The name comes from the service's description and is joined to the downloads address. A
    // parent step, a slash or an empty name would point somewhere other than a file directly under
    // it, so install() must raise an error for each of them.
    for (const char *file : {"../evil.exe", "a/b.exe", "", ".."}) {
        QJsonObject d{{"build", 124}, {"file", file}, {"sha256", ""}};
        EXPECT_TRUE(test::await(raisesUpdateError(DesktopUpdate::install(d, nullptr)))) << file;
    }
}
