#pragma once
// What the settings pages of the parameter map share: each key has a kind that fixes how its field is filled from
// GET "/param" and how it enters the body of PUT "/param"; a page holds unsaved edits while that body differs from
// the one taken right after its last load. A page sends only its own keys.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TextController;

enum class ParamKind {
    number,   // any number; a comma reads as the decimal point
    centavos, // money typed in reais in the member's language, sent as integer centavos
    text,     // sent as typed, the empty text too
    secret,   // write-only: never filled, sent only when typed
    flag,     // a switch: read from and written to the loaded map
    integer,  // a whole number
};

struct ParamKey
{
    QString key;
    ParamKind kind = ParamKind::number;
    bool trimmed = false; // texts and secrets lose their outer white space
};

class ParamForm : public QObject
{
    Q_OBJECT
public:
    explicit ParamForm(QList<ParamKey> keys, QObject *parent = nullptr);
    // Leaving the page drops its edits: the flag clears right after (a queued task, not during the teardown).
    ~ParamForm() override;

    const QList<ParamKey> &keys() const { return m_keys; }
    std::optional<ParamKind> kind(const QString &key) const;

    // The key's text, made on first use; every change recomputes the dirty flag.
    TextController *ctl(const QString &key);
    // Takes a field's own text (the money field's) as the key's.
    void adopt(const QString &key, TextController *text);

    // The map of the last load; none before.
    const std::optional<QJsonObject> &values() const { return m_values; }
    bool loaded() const { return m_values.has_value(); }
    bool isTrue(const QString &key) const;
    // The service holds a value for that secret ("<key>Set" is true).
    bool secretSet(const QString &key) const;
    QString valueText(const QString &key) const; // a text value of the map, "" otherwise

    // A switch changed: the map takes it, the page rebuilds, the dirty flag follows.
    void setFlag(const QString &key, bool on);
    // Keys of a reply that the page shows but never sends (the certificate's state).
    void setValues(const QJsonObject &reply);

    struct Body
    {
        QJsonObject body;
        QStringList refused; // keys whose non-blank text does not read as their kind
    };
    Body body() const;
    // After a load: fields filled by kind (secrets emptied), the map kept, the snapshot taken, the flag clear.
    void fill(const QJsonObject &reply);
    // The dirty flag: whether the body now differs from the snapshot (as JSON values: 12 equals 12.0).
    void touch();
    const QJsonObject &snapshot() const { return m_snapshot; }

    // A field's value as sent: absent (blank, an empty secret), a value, or refused (outer none).
    static std::optional<std::optional<QJsonValue>> read(const ParamKey &key, const QString &text);
    // The text a field is filled with from a value of the map.
    static QString shown(ParamKind kind, const QJsonValue &value);
    // A number's shortest text without a trailing ".0" (15.0 -> "15", 12.5 -> "12.5").
    static QString numberText(double value);
    // A typed number: commas read as points; none for blank, unreadable or not finite.
    static std::optional<double> typedNumber(const QString &text);

signals:
    // The map changed (a load, a switch, a reply): the page rebuilds.
    void changed();

private:
    QList<ParamKey> m_keys;
    QHash<QString, TextController *> m_text;
    std::optional<QJsonObject> m_values;
    QJsonObject m_snapshot;
};

// A settings page of the map's keys: its load, the save of its own keys (a field that does not read is marked and
// named, never left out without a word) and the marks, which clear as the field is typed in.
class ParamPage : public UiView
{
    Q_OBJECT
public:
    ParamForm *form() const { return m_form; }
    bool loaded() const { return m_form->loaded(); }
    bool busy() const { return m_busy; }
    QWidget *fieldOf(const QString &key) const { return m_fields.value(key); }
    bool marked(const QString &key) const { return m_marked.contains(key); }

    QCoro::Task<void> load();
    QCoro::Task<void> save();

signals:
    void rebuilt();

protected:
    ParamPage(QList<ParamKey> keys, QWidget *parent);
    // The notice of a save that went through, translated.
    virtual QString _savedNotice() const = 0;
    // After the content is built: rebuilt on every change of the map, then loaded.
    void _start();
    // The field shown for a key, with the label its refusal names; typing in it clears its mark.
    void _hold(const QString &key, QWidget *field, const QString &label);
    void _mark(const QStringList &keys);
    void _unmark(const QString &key);

    ParamForm *m_form;
    bool m_busy = false;
    QHash<QString, QWidget *> m_fields;
    QHash<QString, QString> m_labels;
    QSet<QString> m_marked;
};
