#pragma once
// Translations: every user-facing text is written in Portuguese and passes through I18n::t.
#include <QObject>
#include <QString>
#include <QVariantList>

class I18n : public QObject
{
    Q_OBJECT
public:
    static I18n &instance();

    // Current language code: "pt", "en" or "es".
    QString lang() const { return m_lang; }

    // The Portuguese text in the current language, with "{0}", "{1}" ... filled from args in order.
    static QString t(const QString &text, const QVariantList &args = {});

signals:
    void changed();

private:
    I18n() = default;
    QString m_lang = QStringLiteral("pt");
};
