/*
 * Converts typed money to whole centavos and back, around a Field with a line of text beneath it.
 * Each change in the controller is parsed again, and that line shows the amount as understood or a
 * refusal. Parsing and writing share the same marks: in "en" a point for decimals and a comma for
 * groups, otherwise the reverse.
 */
#include "component/Ui/MoneyField.h"

#include "util/Format.h"
#include "util/I18n.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

MoneyField::MoneyField(const QString &label, std::optional<qint64> centavos, Icon icon, QWidget *parent) : UiView(parent)
{
    m_text = new TextController(centavos ? text(*centavos, I18n::instance().lang()) : QString(), this);
    Field::Params p;
    p.controller = m_text;
    p.label = label;
    p.hint = I18n::instance().lang() == u"en" ? QStringLiteral("0.00") : QStringLiteral("0,00");
    p.keyboard = QStringLiteral("number");
    p.maxLength = 24;
    p.icon = icon;
    m_field = new Field(p, this);
    m_reading = new SafeText;
    m_reading->setObjectName(QStringLiteral("moneyReading"));
    m_reading->setWordWrap(true);
    m_reading->setContentsMargins(14, 0, 14, 0);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(m_field);
    lay->addWidget(m_reading);
    // Connected before _showReading, so listeners of edited run before the line beneath is brought
    // up to date.
    connect(m_text, &TextController::changed, this, &MoneyField::edited);
    connect(m_text, &TextController::changed, this, &MoneyField::_showReading);
    _showReading();
}

void MoneyField::_showReading()
{
    const Reading r = reading(m_text->text(), I18n::instance().lang(), m_negative);
    m_reading->setText(r.text);
    m_reading->setStyle(ZomlyTheme::body(12, 600, r.refused ? QColor::fromRgba(0xFFFF2D3D) : ZomlyPalette::of(this).muted));
    m_reading->setVisible(!r.text.isEmpty());
}

MoneyField::Reading MoneyField::reading(const QString &typed, const QString &lang, bool allowNegative)
{
    // An empty field is not refused; it gives an empty reading, which hides the line.
    if (typed.trimmed().isEmpty())
        return {};
    const std::optional<qint64> cents = parse(typed, lang, allowNegative);
    if (!cents)
        return {refusal(lang), true};
    return {Format::money(*cents), false};
}

QString MoneyField::refusal(const QString &lang)
{
    // The sample 1050 reads "10.50" in "en" and "10,50" otherwise.
    return I18n::t(QStringLiteral("Escreva o valor como {0}."), {text(1050, lang)});
}

// Nothing is returned for an empty field as well as for a refused text; empty() tells the two
// apart.
std::optional<qint64> MoneyField::centavos() const
{
    return parse(m_text->text(), I18n::instance().lang(), m_negative);
}

bool MoneyField::empty() const { return m_text->text().trimmed().isEmpty(); }

void MoneyField::setCentavos(std::optional<qint64> centavos)
{
    m_text->setText(centavos ? text(*centavos, I18n::instance().lang()) : QString());
}

// Outside "en", "R$ 1.234,5" loses its sign and space, splits into "1.234" and "5", and gives
// 123400 + 50 = 123450. "1.50" is refused there, since "50" is no group of three.
std::optional<qint64> MoneyField::parse(const QString &raw, const QString &lang, bool allowNegative)
{
    QString s = raw;
    s.remove(QStringLiteral("R$"));
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    bool negative = false;
    if (s.startsWith(u'-')) {
        negative = true;
        s.remove(0, 1);
    }
    if (s.isEmpty() || (negative && !allowNegative))
        return std::nullopt;
    const QChar decimal = lang == u"en" ? u'.' : u',';
    const QChar group = lang == u"en" ? u',' : u'.';
    QString whole = s, fraction;
    const qsizetype at = s.indexOf(decimal);
    if (at >= 0) {
        whole = s.left(at);
        fraction = s.mid(at + 1);
        if (fraction.isEmpty() || fraction.size() > 2 || fraction.contains(decimal) || fraction.contains(group))
            return std::nullopt;
    }
    // Lets ",50" stand for 50 centavos.
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Grouping marks only between groups of three; anything else is the other language's decimal mark.
    const QStringList groups = whole.split(group);
    if (groups.size() > 1) {
        if (groups.first().isEmpty() || groups.first().size() > 3)
            return std::nullopt;
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3)
                return std::nullopt;
    }
    const QString digits = groups.join(QString());
    // isDigit also accepts digits of other scripts, so the second test keeps to ASCII.
    for (QChar c : digits + fraction)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    // Fifteen digits times 100 stay below 10^17, well within qint64.
    if (digits.size() > 15)
        return std::nullopt;
    qint64 cents = digits.toLongLong() * 100;
    // A single decimal digit counts tens of centavos: "5" is 50, "05" is 5.
    if (!fraction.isEmpty())
        cents += fraction.size() == 1 ? fraction.toLongLong() * 10 : fraction.toLongLong();
    return negative ? -cents : cents;
}

QString MoneyField::text(qint64 centavos, const QString &lang)
{
    const bool negative = centavos < 0;
    // Adding one before negating avoids overflow on the lowest qint64, whose positive counterpart
    // does not fit.
    const quint64 abs = negative ? quint64(-(centavos + 1)) + 1 : quint64(centavos);
    QString whole = QString::number(abs / 100);
    const QChar group = lang == u"en" ? u',' : u'.';
    // Works from the right so that earlier insertions do not shift later ones: "1234567" becomes
    // "1234.567", then "1.234.567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, group);
    // The centavos are padded to two digits, so -1005 gives "-10,05" outside "en".
    return QStringLiteral("%1%2%3%4")
        .arg(negative ? QStringLiteral("-") : QString(), whole, lang == u"en" ? QStringLiteral(".") : QStringLiteral(","))
        .arg(abs % 100, 2, 10, QLatin1Char('0'));
}
