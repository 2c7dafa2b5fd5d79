#pragma once
// Translations: every user-facing text is written in Portuguese and passes through I18n::t.
// The tables are app/assets/i18n/01.tsv .. 12.tsv, searched in that order; one row a line,
// "portuguese<TAB>english<TAB>spanish", with \n, \t and \\ standing for a newline, a tab and a backslash.
#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

class I18n : public QObject
{
    Q_OBJECT
public:
    static I18n &instance();

    // Current language code: "pt", "en" or "es".
    QString lang() const { return m_lang; }

    // The supported languages in menu order: code and the name shown for it.
    static const QList<QPair<QString, QString>> &languages();
    static bool supported(const QString &code);

    // Settles the language at start from the stored choice, else the device; notifies nobody.
    static QCoro::Task<void> init();
    // The first supported language among the device's preferred ones, else "en".
    static QString fromDevice();
    static QString fromDevice(const QStringList &preferred);
    // Changes, stores and announces the language; an unsupported or current code changes nothing.
    static QCoro::Task<void> set(QString code);

    // The Portuguese text in the current language, with "{0}", "{1}" ... filled from args in order.
    static QString t(const QString &text, const QVariantList &args = {});
    // The same for a Portuguese word of several meanings: its row is "context|text" ("logout|Sair").
    static QString tc(const QString &context, const QString &text, const QVariantList &args = {});

    static QString header();       // "pt-BR", "en" or "es"
    static QLocale locale();       // pt_BR, en or es
    static QString formatLocale(); // "pt_BR", "en_US" or "es"

    // The translation pair of a key (English, Spanish) from the first table that holds it.
    static const QPair<QString, QString> *lookup(const QString &text);
    // Unescapes one cell of a table file.
    static QString unescapeCell(QStringView cell);

signals:
    void changed();

private:
    I18n() = default;
    QString m_lang = QStringLiteral("pt");
};
