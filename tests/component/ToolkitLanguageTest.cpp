// Qt's own widgets (standard buttons, the text fields' menu, month names) speak the member's language.
#include "support/TestUtil.h"
#include "util/I18n.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives the entries in menu order without separators, so the first one is Undo. "&Undo", a tab and
// the shortcut become "&Undo"; the mnemonic mark stays.
QStringList menuTexts(QLineEdit &edit)
{
    // The caller owns the menu that Qt creates here.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    return out;
}

TEST(ToolkitLanguage, StandardButtonsTextMenusAndMonthsFollowTheLanguage)
{
    struct Case
    {
        const char *lang;
        const char *locale;
        const char *ok;
        const char *cancel;
        const char *undo;
        const char *january;
    };
    const QList<Case> cases{
        {"en", "en_US", "OK", "Cancel", "&Undo", "January"},
        {"es", "es_ES", "Aceptar", "Cancelar", "&Deshacer", "enero"},
        {"pt", "pt_BR", "OK", "Cancelar", "&Desfazer", "janeiro"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang);
        // From another language each time, so that every case is a real change.
        test::await(I18n::set(QLatin1String(c.lang) == QLatin1String("en") ? "es" : "en"));
        // Waits for the switch to finish before the locale is read and the widgets are built.
        test::await(I18n::set(c.lang));
        EXPECT_EQ(QLocale().name(), c.locale);
        EXPECT_EQ(QLocale().monthName(1), c.january);

        // Built anew in each round, so the buttons start out in the language under test rather
        // than having to be retranslated.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), c.ok);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), c.cancel);

        QLineEdit edit(QStringLiteral("texto"));
        // The menu is also created after the switch, and its texts are copied out before it is
        // destroyed.
        const QStringList texts = menuTexts(edit);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), c.undo) << texts.join(" | ").toStdString();
    }
    // The language is shared by the whole process, so Portuguese is put back for whatever runs
    // next.
    test::await(I18n::set("pt"));
}

} // namespace
