// Language choice and translation.
#include "support/TestUtil.h"
#include "util/I18n.h"
#include "util/Prefs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Restores Portuguese when the test's scope ends, since the language is shared by the whole
// program.
struct LangGuard
{
    ~LangGuard() { test::await(I18n::set("pt")); }
};

TEST(I18n, DeviceLanguage)
{
    struct Case
    {
        QStringList preferred;
        const char *expected;
    };
    // The first preferred language that is supported wins, whatever its region or separator:
    // German is skipped and en-GB beats the later pt-BR. With no match or an empty list the result
    // is English.
    const QList<Case> cases{
        {{"fr-FR", "es-MX"}, "es"},
        {{"fr"}, "en"},
        {{"pt-PT"}, "pt"},
        {{}, "en"},
        {{"de-DE", "en-GB", "pt-BR"}, "en"},
        {{"pt_BR"}, "pt"},
        {{"zh-Hant-TW", "es-419"}, "es"},
        {{"C", "xx"}, "en"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(I18n::fromDevice(c.preferred), c.expected) << c.preferred.join(",").toStdString();
}

TEST(I18n, InitUsesStoredChoiceElseDeviceWithoutNotifying)
{
    LangGuard guard;
    // The spy lives through all three init() calls, so the final count of zero covers each of
    // them.
    QSignalSpy spy(&I18n::instance(), &I18n::changed);

    Prefs::setString("zomly.lang", "es");
    test::await(I18n::init());
    EXPECT_EQ(I18n::instance().lang(), "es");

    // German is not supported, so the device decides, but the stored choice is left as it was. The
    // result is compared with fromDevice() because it depends on the machine.
    Prefs::setString("zomly.lang", "de");
    test::await(I18n::init());
    EXPECT_EQ(I18n::instance().lang(), I18n::fromDevice());
    EXPECT_EQ(Prefs::string("zomly.lang"), "de");

    Prefs::remove("zomly.lang");
    test::await(I18n::init());
    EXPECT_EQ(I18n::instance().lang(), I18n::fromDevice());
    EXPECT_EQ(spy.count(), 0);
}

TEST(I18n, SetChangesStoresAndNotifiesOnlyOnRealChange)
{
    LangGuard guard;
    test::await(I18n::set("pt"));
    QSignalSpy spy(&I18n::instance(), &I18n::changed);
    // An unsupported code is ignored. Had it switched the language, going back to "pt" would have
    // been a change too, and the spy would have counted both.
    test::await(I18n::set("fr"));
    test::await(I18n::set("pt"));
    EXPECT_EQ(spy.count(), 0);
    test::await(I18n::set("en"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(I18n::instance().lang(), "en");
    EXPECT_EQ(Prefs::string("zomly.lang"), "en");
}

TEST(I18n, TranslateAndFill)
{
    LangGuard guard;
    struct Case
    {
        const char *lang;
        QString text;
        QVariantList args;
        QString expected;
    };
    // The Portuguese text is the key, and translation comes before filling, so a language may move
    // the placeholder, as in "Ana’s members". A placeholder without an argument stays visible.
    // Filling goes one index at a time over the whole text: "{0}-{1}" first becomes "{1}-{1}" and
    // then "b-b". Numbers are inserted without grouping, so amounts must be formatted beforehand.
    const QList<Case> cases{
        {"en", "Pedidos ({0})", {3}, "Requests (3)"},
        {"pt", "Pedidos ({0})", {3}, "Pedidos (3)"},
        {"es", "Pedidos ({0})", {3}, "Solicitudes (3)"},
        {"en", "{0} h {1} min", {2, 5}, "2 h 5 min"},
        {"en", "{0} h {1} min", {2}, "2 h {1} min"},
        {"en", "Membros de {0}", {"Ana"}, "Ana’s members"},
        {"es", "Nenhuma", {}, "Ninguno"},
        {"en", "dd/MM/yyyy HH:mm", {}, "MM/dd/yyyy h:mm a"},
        {"es", "dd/MM/yyyy HH:mm", {}, "dd/MM/yyyy HH:mm"},
        // Not in any table: Portuguese in every language, still filled.
        {"en", "Texto sem tradução {0} {0}", {"x"}, "Texto sem tradução x x"},
        {"es", "Texto sem tradução", {}, "Texto sem tradução"},
        // Sequential filling, surplus arguments ignored, plain text forms.
        {"pt", "{0}-{1}", {"{1}", "b"}, "b-b"},
        {"pt", "{0}", {1, 2, 3}, "1"},
        {"pt", "{0} {1} {2} {3}", {1234567, 2.5, true, QVariant()}, "1234567 2.5 true null"},
    };
    for (const Case &c : cases) {
        test::await(I18n::set(c.lang));
        EXPECT_EQ(I18n::t(c.text, c.args), c.expected) << c.lang << " " << c.text.toStdString();
    }
}

TEST(I18n, HeaderAndLocales)
{
    LangGuard guard;
    struct Case
    {
        const char *lang, *header, *format;
        QLocale locale;
    };
    // The request header and the format locale are separate values: English sends "en" but formats
    // as en_US.
    const QList<Case> cases{
        {"pt", "pt-BR", "pt_BR", QLocale(QLocale::Portuguese, QLocale::Brazil)},
        {"en", "en", "en_US", QLocale(QLocale::English)},
        {"es", "es", "es", QLocale(QLocale::Spanish)},
    };
    for (const Case &c : cases) {
        test::await(I18n::set(c.lang));
        EXPECT_EQ(I18n::header(), c.header);
        EXPECT_EQ(I18n::formatLocale(), c.format);
        EXPECT_EQ(I18n::locale().language(), c.locale.language());
        EXPECT_EQ(I18n::locale().territory(), c.locale.territory());
    }
    EXPECT_EQ(I18n::languages().size(), 3);
    // The outer parentheses keep the commas of the pair from being read as extra macro arguments.
    EXPECT_EQ(I18n::languages().at(2), (QPair<QString, QString>{"es", "Español"}));
}

TEST(I18n, CellEscapes)
{
    // Known escapes become their characters, a double backslash becomes one, and the unknown \x
    // keeps its backslash.
    EXPECT_EQ(I18n::unescapeCell(u"a\\nb\\tc\\\\d\\x"), "a\nb\tc\\d\\x");
}

} // namespace
