/*
 * Keeps a page's fields and switches in step with a map of parameters on the server. A load fills
 * one text controller per key by its kind, then keeps the map and a snapshot of the body built
 * from those fields. From then on a text change rebuilds the body and compares it with the
 * snapshot to set the panel's dirty flag. Switches have no controller: their state lives in the
 * kept map. A save sends the body unless some text does not read as its kind, and loads again once
 * it has succeeded. Before the first load the map is absent and edits count for nothing.
 */
#include "activity/settings/ParamForm.h"

#include "activity/videos/ShortVideoSettings.h"
#include "component/Ui/Field.h"
#include "component/Ui/MoneyField.h"
#include "component/Ui/Ui.h"
#include "activity/settings/SettingsParts.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <cmath>

ParamForm::ParamForm(QList<ParamKey> keys, QObject *parent) : QObject(parent), m_keys(std::move(keys)) {}

ParamForm::~ParamForm()
{
    // The task captures nothing of the form, which is gone when it runs, and hangs on the
    // application object instead.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { Ui::panelDirty().set(false); });
}

std::optional<ParamKind> ParamForm::kind(const QString &key) const
{
    for (const ParamKey &k : m_keys)
        if (k.key == key)
            return k.kind;
    return std::nullopt;
}

TextController *ParamForm::ctl(const QString &key)
{
    if (TextController *t = m_text.value(key))
        return t;
    auto *t = new TextController(QString(), this);
    adopt(key, t);
    return t;
}

void ParamForm::adopt(const QString &key, TextController *text)
{
    // Replaces an earlier controller of the key, so a field's own text must be adopted before
    // anything calls ctl(key); body() would no longer read a controller handed out before that.
    m_text.insert(key, text);
    connect(text, &TextController::changed, this, [this] { touch(); });
}

bool ParamForm::isTrue(const QString &key) const { return m_values && Json::isTrue(*m_values, key); }

bool ParamForm::secretSet(const QString &key) const { return isTrue(key + QStringLiteral("Set")); }

QString ParamForm::valueText(const QString &key) const { return m_values ? Json::str(*m_values, key) : QString(); }

void ParamForm::setFlag(const QString &key, bool on)
{
    if (!m_values)
        return;
    // The map must hold the new state before touch() runs, because body() reads switches from it.
    m_values->insert(key, on);
    emit changed();
    touch();
}

void ParamForm::setValues(const QJsonObject &reply)
{
    if (!m_values)
        return;
    // Merges key by key, so switches and loaded values absent from the reply stay as they are.
    for (auto it = reply.begin(); it != reply.end(); ++it)
        m_values->insert(it.key(), it.value());
    emit changed();
}

QString ParamForm::numberText(double value)
{
    // The fewest digits that read back as the same number, never in exponent form (5000000, not 5e+06).
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> ParamForm::typedNumber(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // "12,5" becomes "12.5" and reads; "1.234,5" becomes "1.234.5", which does not read and gives
    // none.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// For a number key, "" gives an outer value holding none, "abc" gives no outer value, and "12"
// gives 12.
std::optional<std::optional<QJsonValue>> ParamForm::read(const ParamKey &k, const QString &raw)
{
    using Value = std::optional<QJsonValue>;
    const QString text = k.trimmed ? raw.trimmed() : raw;
    const bool blank = raw.trimmed().isEmpty();
    switch (k.kind) {
    case ParamKind::number: {
        if (blank)
            return Value();
        const std::optional<double> v = typedNumber(text);
        return v ? std::optional<Value>(Value(QJsonValue(*v))) : std::nullopt;
    }
    case ParamKind::centavos: {
        if (blank)
            return Value();
        const std::optional<qint64> c = MoneyField::parse(text, I18n::instance().lang());
        return c ? std::optional<Value>(Value(QJsonValue(*c))) : std::nullopt;
    }
    case ParamKind::integer: {
        const auto v = ShortVideoSettings::fieldValue(text);
        if (!v)
            return std::nullopt;
        return *v ? Value(QJsonValue(**v)) : Value();
    }
    case ParamKind::text:
        return Value(QJsonValue(text));
    case ParamKind::secret:
        return text.isEmpty() ? Value() : Value(QJsonValue(text));
    case ParamKind::flag:
        break;
    }
    return Value();
}

QString ParamForm::shown(ParamKind kind, const QJsonValue &value)
{
    switch (kind) {
    case ParamKind::number:
    case ParamKind::integer:
        // A value of another kind counts as absent: the field stays blank and is not sent.
        if (const std::optional<double> n = Json::number(value))
            return numberText(*n);
        return {};
    case ParamKind::centavos:
        // A missing amount is shown as zero, whereas a missing number leaves its field blank.
        return MoneyField::text(Json::integer(value).value_or(0), I18n::instance().lang());
    case ParamKind::text:
        if (value.isString())
            return value.toString();
        if (const std::optional<double> n = Json::number(value))
            return numberText(*n);
        return {};
    case ParamKind::secret:
    case ParamKind::flag:
        break;
    }
    return {};
}

ParamForm::Body ParamForm::body() const
{
    Body out;
    for (const ParamKey &k : m_keys) {
        if (k.kind == ParamKind::flag) {
            out.body.insert(k.key, isTrue(k.key));
            continue;
        }
        TextController *t = m_text.value(k.key);
        const auto v = read(k, t ? t->text() : QString());
        if (!v)
            out.refused << k.key;
        else if (*v)
            out.body.insert(k.key, **v);
    }
    return out;
}

void ParamForm::fill(const QJsonObject &reply)
{
    // The listeners stay inert while the fields are filled.
    m_values.reset();
    for (const ParamKey &k : m_keys) {
        if (k.kind == ParamKind::flag)
            continue;
        ctl(k.key)->setText(k.kind == ParamKind::secret ? QString() : shown(k.kind, reply.value(k.key)));
    }
    m_values = reply;
    // Taken from the filled fields, not from the reply, so a value that changes on its way through
    // a field's text is not mistaken for an edit. The map must be in place first, for the
    // switches.
    m_snapshot = body().body;
    Ui::panelDirty().set(false);
    emit changed();
}

void ParamForm::touch()
{
    if (!m_values)
        return;
    Ui::panelDirty().set(body().body != m_snapshot);
}

// ---- ParamPage

ParamPage::ParamPage(QList<ParamKey> keys, QWidget *parent) : UiView(parent), m_form(new ParamForm(std::move(keys), this))
{}

void ParamPage::_start()
{
    // Call this at the end of the derived constructor: _rebuild() is virtual and runs at once, so
    // the derived widgets it touches must exist by then.
    connect(m_form, &ParamForm::changed, this, [this] { _rebuild(); });
    _rebuild();
    auto t = load();
    Q_UNUSED(t);
}

void ParamPage::_hold(const QString &key, QWidget *field, const QString &label)
{
    m_fields.insert(key, field);
    m_labels.insert(key, label);
    // ctl() makes a controller when the key has none, so adopt() has to come before this for a
    // field with its own text.
    connect(m_form->ctl(key), &TextController::changed, this, [this, key] { _unmark(key); });
}

namespace {

Field *boxOfParam(QWidget *w)
{
    if (auto *f = qobject_cast<Field *>(w))
        return f;
    if (auto *m = qobject_cast<MoneyField *>(w))
        return m->field();
    return nullptr;
}

} // namespace

void ParamPage::_mark(const QStringList &keys)
{
    for (const QString &k : keys) {
        m_marked.insert(k);
        if (Field *f = boxOfParam(m_fields.value(k)))
            f->setError(true);
    }
}

void ParamPage::_unmark(const QString &key)
{
    // Typing in an unmarked field stops here and leaves its box alone.
    if (!m_marked.remove(key))
        return;
    if (Field *f = boxOfParam(m_fields.value(key)))
        f->setError(false);
}

QCoro::Task<void> ParamPage::load()
{
    QPointer<ParamPage> self(this);
    auto call = Message::guard(this, settingsCall("GET", QStringLiteral("/param"), QJsonObject()));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // The page may have been closed during the wait. Without a reply the fields and the map stay
    // as they were.
    if (!self || !Ui::mounted(self) || !reply)
        co_return;
    // A reply that is not a map loads as an empty one: every field blank, nothing held.
    m_form->fill(reply->toObject());
}

QCoro::Task<void> ParamPage::save()
{
    if (m_busy || !m_form->loaded())
        co_return;
    QPointer<ParamPage> self(this);
    const ParamForm::Body made = m_form->body();
    if (!made.refused.isEmpty()) {
        _mark(made.refused);
        // The first refused key follows the order of the key list, not the order on the screen.
        const QString &first = made.refused.first();
        Message::show(this, I18n::t(QStringLiteral("Confira o valor em {0}."), {m_labels.value(first, first)}), true);
        co_return;
    }
    m_busy = true;
    _rebuild();
    auto call = Message::guard(this, settingsCall("PUT", QStringLiteral("/param"), made.body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    // After a failed save the typed texts stay for another try. After a good one the reload
    // empties the secret fields and takes a new snapshot.
    if (!reply)
        co_return;
    Message::show(this, _savedNotice());
    auto again = load();
    co_await std::move(again);
}
