// Every literal text the code passes to I18n::t has a row, and the tables themselves are well formed.
#include "util/I18n.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

struct Found
{
    QString key;
    // Counts from 1 and names the line where the call begins, even if its literal stands further
    // down.
    int line;
};

// The source with comments blanked out (newlines kept, so line numbers stay right); literals untouched.
QString withoutComments(const QString &src)
{
    // The scan reads src and writes only to this copy. Both keep the same length, so an offset in
    // one is valid in the other; keysIn relies on that.
    QString out = src;
    const qsizetype n = src.size();
    qsizetype i = 0;
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != u'\n')
                out[k] = u' ';
    };
    while (i < n) {
        const QChar c = src[i];
        if (c == u'/' && i + 1 < n && src[i + 1] == u'/') {
            qsizetype end = src.indexOf(u'\n', i);
            if (end < 0)
                end = n;
            blank(i, end);
            i = end;
        } else if (c == u'/' && i + 1 < n && src[i + 1] == u'*') {
            qsizetype end = src.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == u'R' && i + 1 < n && src[i + 1] == u'"') {
            // A raw string ends only at its own delimiter: R"x(a"b)x" closes at )x", not at the
            // quote after a. Without this branch that quote would end it early and the rest would
            // be scanned as code.
            const qsizetype open = src.indexOf(u'(', i + 2);
            if (open < 0)
                break;
            const QString close = u')' + src.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = src.indexOf(close, open);
            i = end < 0 ? n : end + close.size();
        } else if (c == u'\'' && i > 0 && src[i - 1].isDigit()) {
            ++i; // a digit separator (1'000), not a character literal
        } else if (c == u'"' || c == u'\'') {
            qsizetype k = i + 1;
            // A backslash takes the next character with it, so \" does not close the literal. A
            // newline ends it too, which keeps one stray quote from swallowing the lines that
            // follow.
            while (k < n && src[k] != c && src[k] != u'\n')
                k += src[k] == u'\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

void appendUtf8(QByteArray &out, char32_t cp) { out += QString::fromUcs4(&cp, 1).toUtf8(); }

// Parses one C++ string literal at `i` (prefixes u8, u, U, L and raw strings); appends its UTF-8 bytes.
bool literal(const QString &s, qsizetype &i, QByteArray &out)
{
    // i moves only on success. After a failure out may hold bytes of the broken literal, but i
    // still stands at its start, which is neither "," nor ")", so literalArgument turns the whole
    // argument down.
    qsizetype k = i;
    for (const char *prefix : {"u8", "u", "U", "L"}) {
        const QLatin1String p(prefix);
        // The letters count as a prefix only if a quote or R follows, so a variable such as user
        // is left alone and fails at the quote test below.
        if (s.mid(k, p.size()) == p && k + p.size() < s.size() &&
            (s[k + p.size()] == u'"' || s[k + p.size()] == u'R')) {
            k += p.size();
            break;
        }
    }
    if (k < s.size() && s[k] == u'R' && k + 1 < s.size() && s[k + 1] == u'"') {
        const qsizetype open = s.indexOf(u'(', k + 2);
        if (open < 0)
            return false;
        const QString close = u')' + s.mid(k + 2, open - k - 2) + u'"';
        const qsizetype end = s.indexOf(close, open);
        if (end < 0)
            return false;
        out += s.mid(open + 1, end - open - 1).toUtf8();
        i = end + close.size();
        return true;
    }
    if (k >= s.size() || s[k] != u'"')
        return false;
    ++k;
    while (k < s.size() && s[k] != u'"') {
        const QChar c = s[k];
        if (c == u'\n')
            return false;
        if (c != u'\\') {
            out += QString(c).toUtf8();
            // The high half of a surrogate pair cannot be encoded alone, so the bytes just added
            // are taken off again and both halves are encoded together.
            if (c.isHighSurrogate() && k + 1 < s.size()) {
                out.chop(QString(c).toUtf8().size());
                out += s.mid(k, 2).toUtf8();
                ++k;
            }
            ++k;
            continue;
        }
        if (k + 1 >= s.size())
            return false;
        const QChar e = s[k + 1];
        k += 2;
        static const QHash<QChar, char> simple{{u'n', '\n'}, {u't', '\t'}, {u'r', '\r'}, {u'\\', '\\'},
                                               {u'"', '"'},  {u'\'', '\''}, {u'?', '?'},  {u'a', '\a'},
                                               {u'b', '\b'}, {u'f', '\f'},  {u'v', '\v'}};
        if (simple.contains(e)) {
            out += simple.value(e);
        } else if (e == u'u' || e == u'U') {
            const int len = e == u'u' ? 4 : 8;
            appendUtf8(out, char32_t(s.mid(k, len).toUInt(nullptr, 16)));
            k += len;
        } else if (e == u'x') {
            // \x has no length limit, so the run takes all hex digits that follow. It yields a raw
            // byte, not a code point: \xC3\xA1 adds two bytes that become á only when keysIn
            // decodes the finished key.
            qsizetype h = k;
            while (h < s.size() && QStringLiteral("0123456789abcdefABCDEF").contains(s[h]))
                ++h;
            out += char(s.mid(k, h - k).toUInt(nullptr, 16));
            k = h;
        } else if (e >= u'0' && e <= u'7') {
            // The first digit is e itself, already passed, hence k - 1; at most three digits
            // count. \101 gives 65, "A", and \0 comes through here too.
            qsizetype h = k - 1;
            while (h < s.size() && h < k + 2 && s[h] >= u'0' && s[h] <= u'7')
                ++h;
            out += char(s.mid(k - 1, h - k + 1).toUInt(nullptr, 8));
            k = h;
        } else {
            out += QString(e).toUtf8();
        }
    }
    if (k >= s.size())
        return false;
    i = k + 1;
    // A user-defined literal suffix such as _s or _qs.
    while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_'))
        ++i;
    return true;
}

void skipSpace(const QString &s, qsizetype &i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
}

// One argument made of literals only (split literals joined, optionally wrapped in QStringLiteral and the
// like), followed by "," or ")"; `i` ends on that character.
bool literalArgument(const QString &s, qsizetype &i, QByteArray &bytes)
{
    // The order matters: the loop stops at the first name that matches, and "QString" also begins
    // the first two. Tried first, it would match QStringLiteral, find "L" in place of the
    // parenthesis and leave the wrapper unopened.
    static const QStringList wrappers{"QStringLiteral", "QString::fromUtf8", "QLatin1String", "QString"};
    skipSpace(s, i);
    int wrapped = 0;
    for (const QString &w : wrappers) {
        if (s.mid(i, w.size()) == w) {
            qsizetype j = i + w.size();
            skipSpace(s, j);
            if (j < s.size() && s[j] == u'(') {
                i = j + 1;
                wrapped = 1;
                skipSpace(s, i);
            }
            break;
        }
    }
    int parts = 0;
    while (literal(s, i, bytes)) {
        ++parts;
        skipSpace(s, i);
    }
    if (!parts)
        return false; // not a literal: nothing to check here
    if (wrapped) {
        if (i >= s.size() || s[i] != u')')
            return false;
        ++i;
        skipSpace(s, i);
    }
    // "pre" + x stops on "+" and is refused, because its key is known only at run time.
    return i < s.size() && (s[i] == u',' || s[i] == u')'); // else an expression built from the literal
}

// The keys of every I18n::t call whose first argument is a literal, and of every I18n::tc call whose context
// and text are ("context|text").
QList<Found> keysIn(const QString &source)
{
    const QString s = withoutComments(source);
    static const QRegularExpression call(QStringLiteral(R"(\bI18n\s*::\s*(tc?)\s*\()"));
    QList<Found> found;
    for (auto it = call.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype i = m.capturedEnd();
        QByteArray bytes;
        if (!literalArgument(s, i, bytes))
            continue;
        // A true literalArgument means i lies inside s, so s[i] needs no bounds check. A tc call
        // with a variable as its text is dropped whole, although its context was read.
        if (m.captured(1) == QLatin1String("tc")) {
            if (s[i] != u',')
                continue;
            ++i;
            bytes += '|';
            if (!literalArgument(s, i, bytes))
                continue;
        }
        found.append({QString::fromUtf8(bytes), int(source.left(m.capturedStart()).count(u'\n')) + 1});
    }
    return found;
}

// Sorted and without repeats, so a translation may reorder or repeat them: "{1} de {0}" and "{0}:
// {1}" both give {0}, {1}.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(\{\d+\})"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    out.sort();
    out.removeDuplicates();
    return out;
}

TEST(TranslationCoverage, ScannerReadsLiteralsLikeTheCompiler)
{
    const QString src = QStringLiteral(
        "a = I18n::t(\"Ol\\u00e1 \\\"x\\\"\\n\");\n"
        "b = I18n::t(QStringLiteral(\"Um \"\n   \"dois\"), {n});\n"
        "// I18n::t(\"comentado\")\n"
        "c = I18n::t(name);\n"
        "d = I18n::t(\"pre\" + x);\n"
        "e = I18n::t(u\"Tr\u00eas\"_s);\n"
        "f = I18n::t(R\"(cru \\n)\");\n"
        "g = I18n::tc(QStringLiteral(\"logout\"), QStringLiteral(\"Sair\"));\n"
        "h = I18n::tc(\"x\", name);\n");
    const QList<Found> keys = keysIn(src);
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(keys[0].key, QString::fromUtf8("Olá \"x\"\n"));
    EXPECT_EQ(keys[0].line, 1);
    EXPECT_EQ(keys[1].key, "Um dois");
    EXPECT_EQ(keys[1].line, 2);
    EXPECT_EQ(keys[2].key, QString::fromUtf8("Três"));
    EXPECT_EQ(keys[3].key, "cru \\n");
    EXPECT_EQ(keys[4].key, "logout|Sair");
    EXPECT_EQ(keys[4].line, 9);
}

TEST(TranslationCoverage, EveryLiteralKeyHasARow)
{
    QStringList missing;
    // Guards against a pass that proves nothing: with a wrong directory or a scanner that finds no
    // calls, missing would be empty as well.
    int checked = 0;
    QDirIterator it(QStringLiteral(ZOMLY_SOURCE_DIR "/app"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        for (const Found &k : keysIn(QString::fromUtf8(f.readAll()))) {
            ++checked;
            // sizeof counts the terminating zero, so mid also drops the slash: for "/src" it is 5,
            // and "/src/app/a.cpp" is reported as "app/a.cpp".
            if (!I18n::lookup(k.key))
                missing << QStringLiteral("%1:%2: %3").arg(path.mid(sizeof(ZOMLY_SOURCE_DIR))).arg(k.line).arg(k.key);
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(missing.isEmpty()) << "texts without a translation row:\n" << missing.join('\n').toStdString();
}

TEST(TranslationCoverage, TablesAreWellFormed)
{
    QStringList faults;
    QHash<QString, QPair<QString, QString>> seen;
    for (int n = 1; n <= 40; ++n) {
        const QString name = QStringLiteral("%1.tsv").arg(n, 2, 10, QLatin1Char('0'));
        QFile f(QStringLiteral(ZOMLY_SOURCE_DIR "/app/assets/i18n/") + name);
        // The first twelve tables always exist; later ones are added by area.
        if (!f.open(QIODevice::ReadOnly)) {
            // A gap among the first twelve fails the test, yet the loop goes on, so the remaining
            // tables are still checked in the same run.
            EXPECT_GT(n, 12) << name.toStdString();
            continue;
        }
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (line.isEmpty())
                continue;
            const QString where = QStringLiteral("%1:%2: ").arg(name).arg(i + 1);
            const QStringList cells = line.split(u'\t');
            if (cells.size() != 3 || cells.contains(QString())) {
                faults << where + "not three non-empty cells";
                continue;
            }
            // Unescaping comes after the split, so a tab that it might produce cannot move the
            // cell borders.
            const QString key = I18n::unescapeCell(cells[0]);
            const QPair<QString, QString> pair{I18n::unescapeCell(cells[1]), I18n::unescapeCell(cells[2])};
            if (placeholders(key) != placeholders(pair.first) || placeholders(key) != placeholders(pair.second))
                faults << where + "placeholders differ: " + key;
            // A key may repeat only with the same translations; otherwise the later row is dead.
            if (seen.contains(key) && seen.value(key) != pair)
                faults << where + "repeats a key with other translations: " + key;
            // Keeps the pair of the first row, so later repeats are compared with that one, across
            // tables too.
            seen.insert(key, seen.value(key, pair));
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

} // namespace
