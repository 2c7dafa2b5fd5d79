// Signing in by pointer and keys: a click focuses a field, typed text goes in, Tab walks the form, Enter submits.
#include "Walk.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace e2e {

TEST_F(Walk, SignIn)
{
    const std::optional<Control> login = client->waitNamed("login", 30000);
    ASSERT_TRUE(login) << "no login screen";
    shot("login");

    // Empty fields: the screen's own text, and nothing is sent.
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("enter"));
    EXPECT_TRUE(client->waitText("Informe e-mail ou telefone e a senha")) << "no notice for empty fields";
    shot("empty-fields");
    EXPECT_TRUE(requests("POST", "/user/login").isEmpty());

    // A click anywhere on the field focuses it and typed text appears in it, accents included.
    desktop.click(login->shown.topLeft() + QPoint(24, 12));
    Screen s = client->waitFor([](const Screen &s) { return s.focus["class"].toString() == "QLineEdit"; }, 5000);
    ASSERT_EQ(s.focus["class"].toString(), "QLineEdit") << "a click on the field does not focus it";
    desktop.type("ana@zomly.test");
    s = client->waitFor([](const Screen &s) { return s.withText("ana@zomly.test", "QLineEdit").has_value(); }, 5000);
    ASSERT_TRUE(s.withText("ana@zomly.test", "QLineEdit")) << "typed text does not reach the field";
    shot("typed-login");

    // Tab reaches the password; a wrong one shows the service's message.
    desktop.key("Tab");
    s = client->waitFor([](const Screen &s) { return s.named("password") && s.focus["class"] == "QLineEdit" &&
                                                     s.focus["text"].toString().isEmpty(); }, 5000);
    desktop.type("errada123");
    desktop.key("Return");
    EXPECT_TRUE(client->waitText("senha incorretos", 15000)) << "no message for a wrong password";
    shot("wrong-password");
    ASSERT_EQ(requests("POST", "/user/login").size(), 1);

    // Shift+Tab goes back to the login field and Tab forward again; the password is retyped and Enter submits.
    desktop.key("shift+Tab");
    s = client->waitFor([](const Screen &s) { return s.focus["text"].toString() == "ana@zomly.test"; }, 5000);
    EXPECT_EQ(s.focus["text"].toString(), "ana@zomly.test") << "Shift+Tab does not reach the login field";
    desktop.key("Tab");
    desktop.key("ctrl+a");
    desktop.type("zomly123");
    desktop.key("Return");
    ASSERT_TRUE(client->waitNamed("Home", 30000)) << "no home after signing in";
    shot("home");

    const QJsonArray logins = requests("POST", "/user/login");
    ASSERT_EQ(logins.size(), 2);
    const QJsonObject body = QJsonDocument::fromJson(logins.last()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["login"].toString(), "ana@zomly.test");
    EXPECT_TRUE(client->waitText("Ana", 15000)) << "home does not show the member's name";
    shot("home-named");
}

} // namespace e2e
