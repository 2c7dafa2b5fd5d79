// Signing up by keys through every field of the form, and the form in each language, the toolkit's own
// buttons included.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

struct Language
{
    QString code, name, title, ok, cancel;
};

// The name of the control that has the keyboard focus: the field around an editor, or the control itself.
std::string focusedControl(const Screen &s)
{
    const QString cls = s.focus["class"].toString();
    const QString name = s.focus["name"].toString();
    return (name.isEmpty() ? cls + ":" + s.focus["text"].toString() : name).toStdString();
}

} // namespace

TEST_F(Walk, SignUpAndLanguages)
{
    ASSERT_TRUE(client->waitNamed("login", 30000));
    ASSERT_TRUE(client->clickNamed("create"));
    ASSERT_TRUE(client->waitNamed("NewUser", 15000)) << "no sign-up screen";
    shot("sign-up");

    // Each language re-reads the screen, and the date dialog's own buttons follow it.
    for (const Language &l : {Language{"en", "English", "Create your account", "OK", "Cancel"},
                              Language{"es", "Español", "Crea tu cuenta", "Aceptar", "Cancelar"},
                              Language{"pt", "Português", "Crie sua conta", "OK", "Cancelar"}}) {
        ASSERT_TRUE(client->clickNamed("language"));
        ASSERT_TRUE(client->clickNamed("language:" + l.code, 10000)) << "no " << qPrintable(l.name) << " in the menu";
        EXPECT_TRUE(client->waitText(l.title, 10000)) << "the screen does not read in " << qPrintable(l.name);
        ASSERT_TRUE(client->clickNamed("birth"));
        const Screen dialog = client->waitFor([&](const Screen &s) {
            return s.withText(l.cancel, "QPushButton").has_value();
        }, 10000);
        shot("date-dialog-" + l.name);
        EXPECT_TRUE(dialog.withText(l.ok, "QPushButton")) << "OK button in " << qPrintable(l.name);
        EXPECT_TRUE(dialog.withText(l.cancel, "QPushButton")) << "Cancel button in " << qPrintable(l.name);
        desktop.key("Escape");
        client->waitFor([&](const Screen &s) { return !s.withText(l.cancel, "QPushButton"); }, 5000);
    }

    // Every field by keys, in reading order: a click on the first, then Tab.
    const std::optional<Control> name = client->waitNamed("name");
    ASSERT_TRUE(name);
    typeInto(*name, QStringLiteral("Júlia Teclado"));
    desktop.key("Tab");
    desktop.type("julia.teclado");
    desktop.key("Tab");
    desktop.type("julia@zomly.test");
    desktop.key("Tab");
    desktop.type("(11) 98888-7777");
    // Enter on the phone goes on to the next control: the birth date, which opens its dialog with Space.
    desktop.key("Return");
    Screen s = client->waitFor([](const Screen &s) { return focusedControl(s) == "birth"; }, 5000);
    EXPECT_EQ(focusedControl(s), "birth") << "Enter on the phone does not reach the birth date";
    shot("birth-focused");
    desktop.key("space");
    ASSERT_TRUE(client->waitFor([](const Screen &s) { return s.ofClass("QDateEdit").size() == 1; }, 10000).ok);
    // Day, month and year typed in a row: a full section moves on to the next.
    desktop.type("15031998");
    shot("date-typed");
    desktop.key("Return");
    ASSERT_TRUE(client->waitText("15/03/1998", 10000)) << "the chosen date does not show";
    desktop.key("Tab");
    desktop.type("segredo123");
    desktop.key("Tab"); // the eye that shows the password
    desktop.key("Tab");
    s = client->waitFor([](const Screen &s) { return focusedControl(s) == "termsBox"; }, 5000);
    EXPECT_EQ(focusedControl(s), "termsBox") << "Tab does not reach the terms";
    desktop.key("space");
    desktop.key("Tab");
    s = client->waitFor([](const Screen &s) { return focusedControl(s) == "submit"; }, 5000);
    EXPECT_EQ(focusedControl(s), "submit") << "Tab does not reach the create button";
    shot("form-filled");

    service.clearLog();
    desktop.key("Return");
    ASSERT_TRUE(client->waitNamed("Home", 30000)) << "no home after signing up";
    shot("home");
    const QJsonArray sent = requests("POST", "/user/register");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(sent.first()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["name"].toString(), QStringLiteral("Júlia Teclado"));
    EXPECT_EQ(body["username"].toString(), "julia.teclado");
    EXPECT_EQ(body["email"].toString(), "julia@zomly.test");
    EXPECT_EQ(body["password"].toString(), "segredo123");
    EXPECT_EQ(body["birthDate"].toString(), "1998-03-15");
    EXPECT_TRUE(body["acceptTerms"].toBool());
}

} // namespace e2e
