/*
 * Checks the pure functions behind the registration form without a screen or a service: what a
 * typed handle is reduced to, how the fields become the request body, and which date the picker
 * opens on.
 */
#include "activity/NewUser.h"

#include <gtest/gtest.h>

namespace {

TEST(NewUserForm, HandleFilter)
{
    EXPECT_EQ(NewUserForm::filterHandle("ana.souza_1"), "ana.souza_1");
    // Spaces, punctuation, the hyphen and accented letters are all dropped, which leaves ana,
    // souza and x.
    EXPECT_EQ(NewUserForm::filterHandle(" ana souza!@#çãé-x "), "anasouzax");
    EXPECT_EQ(NewUserForm::filterHandle(QString(40, 'a')), QString(30, 'a'));
    // The 20 hyphens are dropped first, then 30 of the 35 letters are kept. Cutting to 30 before
    // filtering would leave only 10.
    EXPECT_EQ(NewUserForm::filterHandle(QString(20, '-') + QString(35, 'b')), QString(30, 'b'))
        << "the limit counts accepted characters";
}

TEST(NewUserForm, BodyAndDates)
{
    const QDate birth(2001, 3, 5);
    EXPECT_EQ(NewUserForm::birthShown(birth), "05/03/2001");
    const QJsonObject b = NewUserForm::body("  Ana  Souza ", " ana.s ", " ana@x.test ", " (11) 99999-9999 ", " se nha 1 ", birth);
    EXPECT_EQ(b, (QJsonObject{{"name", "Ana  Souza"},
                              {"nickname", "Ana"},
                              {"username", "ana.s"},
                              {"email", "ana@x.test"},
                              {"phone", "(11) 99999-9999"},
                              {"password", " se nha 1 "},
                              {"birthDate", "2001-03-05"},
                              {"acceptTerms", true}}));
    EXPECT_EQ(NewUserForm::nickname("   "), "");
    EXPECT_EQ(NewUserForm::nickname("Bia"), "Bia");
    // With no date chosen yet, the picker opens on 1 January twenty years back: 2026 gives 2006. A
    // date already chosen is returned unchanged.
    EXPECT_EQ(NewUserForm::birthInitial({}, QDate(2026, 12, 15)), QDate(2006, 1, 1));
    EXPECT_EQ(NewUserForm::birthInitial(birth, QDate(2026, 12, 15)), birth);
}

} // namespace
