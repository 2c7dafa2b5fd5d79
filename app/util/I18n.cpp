/*
 * Turns Portuguese source texts into the current language and fills their numbered placeholders.
 * The tables are read once into a hash from Portuguese text to its English and Spanish pair, and
 * the language code held by the single I18n object decides which side is used. init() settles that
 * code from the stored choice or the device, and set() changes it later. Both then pass the
 * matching locale to Qt, so its default locale and its own texts follow, but only set() emits
 * changed().
 */
#include "util/I18n.h"

#include "util/Prefs.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

const QString kPrefKey = QStringLiteral("zomly.lang");

using Table = QHash<QString, QPair<QString, QString>>;

// Every table (01 to 40) in one index; a key already taken by an earlier table keeps that table's pair.
const Table &index()
{
    // The lambda runs on the first call and its result lasts for the whole run, so later lookups
    // read no files.
    static const Table table = [] {
        Table t;
        t.reserve(2048);
        for (int n = 1; n <= 40; ++n) {
            // The number is padded to two digits: 1 gives 01.tsv and 40 gives 40.tsv. A number
            // without a file is skipped, so gaps do not end the search.
            QFile f(QStringLiteral(":/assets/i18n/%1.tsv").arg(n, 2, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // The lines and cells below are views into this string, so it must outlive the loop;
            // unescapeCell() makes the copies that the table keeps.
            const QString text = QString::fromUtf8(f.readAll());
            for (QStringView line : QStringView(text).split(u'\n')) {
                if (line.endsWith(u'\r'))
                    line.chop(1);
                const QList<QStringView> cells = line.split(u'\t');
                // Blank lines and rows with fewer than three cells are dropped, and cells after
                // the third are ignored.
                if (cells.size() < 3 || cells[0].isEmpty())
                    continue;
                // Unescaping comes after the split, so an escaped tab inside a cell is not taken
                // for a separator.
                const QString key = I18n::unescapeCell(cells[0]);
                if (!t.contains(key))
                    t.insert(key, {I18n::unescapeCell(cells[1]), I18n::unescapeCell(cells[2])});
            }
        }
        return t;
    }();
    return table;
}

// Gives the text that replaces a placeholder. Lists and maps become compact JSON, and a type with
// no text form shows its type name.
QString argText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Writes the fewest digits that read back as the same double: 0.1 stays "0.1" and 12.0
        // becomes "12".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QJsonValue: {
        const QJsonValue j = v.toJsonValue();
        if (j.isString())
            return j.toString();
        // Unwraps the JSON value to a plain variant and goes through the same cases again, so a
        // JSON number prints like a double and a JSON null prints "null".
        return argText(j.toVariant());
    }
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QStringList:
        return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    default:
        break;
    }
    if (v.canConvert<QString>())
        return v.toString();
    return QString::fromLatin1(v.typeName());
}

// Qt's own texts (standard buttons, the text fields' menus, file dialogs) in the current language, from the
// toolkit's installed translations.
void applyToToolkit(const QLocale &locale)
{
    // The default locale is set even without an application object; only the translators below
    // need one.
    QLocale::setDefault(locale);
    if (!QCoreApplication::instance())
        return;
    static std::unique_ptr<QTranslator> current;
    auto next = std::make_unique<QTranslator>();
    if (!next->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        next.reset();
    // The old translator is taken out before the move below destroys it. Qt does not own installed
    // translators, so the static pointer has to keep the new one alive.
    if (current)
        QCoreApplication::removeTranslator(current.get());
    if (next)
        QCoreApplication::installTranslator(next.get());
    current = std::move(next);
}

} // namespace

I18n &I18n::instance()
{
    static I18n *self = new I18n;
    return *self;
}

const QList<QPair<QString, QString>> &I18n::languages()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Español")},
    };
    return list;
}

bool I18n::supported(const QString &code)
{
    for (const auto &l : languages())
        if (l.first == code)
            return true;
    return false;
}

QCoro::Task<void> I18n::init()
{
    const std::optional<QString> stored = Prefs::string(kPrefKey);
    // A stored code that is not supported counts as no choice. A language taken from the device is
    // not stored, so the next start asks the device again until set() has been called.
    instance().m_lang = stored && supported(*stored) ? *stored : fromDevice();
    applyToToolkit(locale());
    co_return;
}

QString I18n::fromDevice() { return fromDevice(QLocale::system().uiLanguages()); }

QString I18n::fromDevice(const QStringList &preferred)
{
    // The order of preference decides and the region is dropped: "fr-FR", "es-MX" gives "es",
    // since French is not supported.
    for (const QString &name : preferred) {
        // QLocale maps deprecated subtags ("iw", "in") to their canonical language.
        const QLocale loc(name);
        // A name that QLocale cannot read becomes the C locale, which says nothing about the
        // language.
        if (loc.language() == QLocale::C)
            continue;
        const QString code = QLocale::languageToCode(loc.language());
        if (supported(code))
            return code;
    }
    return QStringLiteral("en");
}

QCoro::Task<void> I18n::set(QString code)
{
    I18n &self = instance();
    if (!supported(code) || code == self.m_lang)
        co_return;
    // The code changes first because locale() reads it, and the signal comes last so that
    // listeners asking for texts already get the new language.
    self.m_lang = code;
    applyToToolkit(locale());
    Prefs::setString(kPrefKey, code); // a store that fails still leaves the language changed for this run
    emit self.changed();
}

const QPair<QString, QString> *I18n::lookup(const QString &text)
{
    // The pointer returned leads into the static index, which is not altered once built, so it
    // stays valid; nullptr means no row has this key.
    const Table &t = index();
    const auto it = t.constFind(text);
    return it == t.constEnd() ? nullptr : &it.value();
}

namespace {

QString translated(const QString &key, const QString &portuguese, const QVariantList &args)
{
    const QString &lang = I18n::instance().lang();
    // The Portuguese text is the fallback when the key has no row.
    QString out = portuguese;
    if (lang != QLatin1String("pt")) {
        if (const auto *pair = I18n::lookup(key))
            out = lang == QLatin1String("en") ? pair->first : pair->second;
    }
    // Fills every occurrence of each placeholder: "{0} de {1}" with 3 and 5 gives "3 de 5".
    for (int i = 0; i < args.size(); ++i)
        out.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), argText(args.at(i)));
    return out;
}

} // namespace

QString I18n::t(const QString &text, const QVariantList &args) { return translated(text, text, args); }

QString I18n::tc(const QString &context, const QString &text, const QVariantList &args)
{
    // The context serves only to find the row. If "logout|Sair" has none, plain "Sair" is shown,
    // without the prefix.
    return translated(context + QLatin1Char('|') + text, text, args);
}

QString I18n::header()
{
    const QString &lang = instance().m_lang;
    return lang == QLatin1String("pt") ? QStringLiteral("pt-BR") : lang;
}

QLocale I18n::locale()
{
    const QString &lang = instance().m_lang;
    if (lang == QLatin1String("pt"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return QLocale(lang);
}

QString I18n::formatLocale()
{
    const QString &lang = instance().m_lang;
    if (lang == QLatin1String("pt"))
        return QStringLiteral("pt_BR");
    if (lang == QLatin1String("es"))
        return QStringLiteral("es");
    return QStringLiteral("en_US");
}

QString I18n::unescapeCell(QStringView cell)
{
    if (!cell.contains(u'\\'))
        return cell.toString();
    QString out;
    out.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        // Both characters of a known escape are consumed together, so two backslashes followed by
        // n give one backslash and the letter n, not a newline. A backslash before another
        // character, or at the end, is kept as it is.
        if (c == u'\\' && i + 1 < cell.size()) {
            const QChar n = cell[i + 1];
            if (n == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (n == u't') {
                out += u'\t';
                ++i;
                continue;
            }
            if (n == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
