/*
 * Shows how much the short videos use on the server and lets their four limits be edited. On
 * opening it reads the parameters and the usage together, and _fill puts both into the fields and
 * tiles, which replace the waiting spinner. Saving reads the fields back, refuses the whole set if
 * one is not an integer, and otherwise sends all of them in one request. The lists of texts,
 * fields and error marks run parallel to keys(), so one index means the same limit in each.
 * _rebuild shows the result of the flags for loading, saving and errors.
 */
#include "activity/videos/ShortVideoSettings.h"

#include "activity/videos/BothReads.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon videosIcon = 0xe04a;
constexpr Icon storageIcon = 0xe1db;
constexpr Icon sdCardIcon = 0xe623;
constexpr Icon syncIcon = 0xe627;
constexpr Icon networkIcon = 0xe640;
constexpr Icon historyIcon = 0xe889;
constexpr Icon dateRangeIcon = 0xe916;

// isDigit also accepts the decimal digits of other scripts, so the bound of 128 leaves just 0 to
// 9. Signs and separators fall out too: "-1.5" becomes "15".
QString digitsOnly(const QString &s)
{
    QString out;
    for (QChar c : s)
        if (c.isDigit() && c.unicode() < 128)
            out += c;
    return out;
}

QCoro::Task<QJsonValue> getJson(QString path)
{
    auto t = Api::get(path);
    QJsonValue v = co_await std::move(t);
    co_return v;
}

QCoro::Task<void> putParams(QJsonObject body)
{
    auto t = Api::put(QStringLiteral("/param"), body);
    co_await std::move(t);
}

// Text of a parameter as its field shows it. A number without a fraction is printed as an integer,
// so 60 gives "60", and the 9e15 bound keeps the cast to qint64 within range. Null or a missing
// value gives an empty text, which fieldValue reads back as no value.
QString valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::trunc(d) && std::abs(d) < 9e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

// The order matters: the constructor's labels follow it, and so do the indexes used by fieldText,
// setFieldText and fieldMarked.
const QStringList &ShortVideoSettings::keys()
{
    static const QStringList k{QStringLiteral("videoMaxSeconds"), QStringLiteral("videoMaxMb"),
                               QStringLiteral("videoPerDay"), QStringLiteral("videoLiveEvery")};
    return k;
}

// Uses steps of 1024: 1572864 gives "1.5 MB" and 1536 gives "2 KB", since kilobytes are rounded to
// whole numbers with halves going up. A value that is not a number counts as 0 and gives "0 KB".
QString ShortVideoSettings::bytesText(const QJsonValue &value)
{
    const double n = Json::number(value).value_or(0);
    const auto oneDecimal = [](double x) { return QString::number(std::floor(x * 10 + 0.5) / 10, 'f', 1); };
    if (n >= 1073741824.0)
        return oneDecimal(n / 1073741824.0) + QStringLiteral(" GB");
    if (n >= 1048576.0)
        return oneDecimal(n / 1048576.0) + QStringLiteral(" MB");
    return QString::number(qint64(std::floor(n / 1024 + 0.5))) + QStringLiteral(" KB");
}

// Two levels of optional keep three cases apart. "45" gives 45, a blank text gives a present but
// empty inner value, meaning the limit is to be cleared, and "4x" gives an empty outer value,
// meaning refused. A number too big for qint64 fails the conversion and is refused as well.
std::optional<std::optional<qint64>> ShortVideoSettings::fieldValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::optional<qint64>();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::optional<qint64>(v);
}

ShortVideoSettings::ShortVideoSettings(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("VideoSettings"));
    const QStringList labels{QStringLiteral("Duração máxima (segundos)"), QStringLiteral("Tamanho máximo do envio (MB)"),
                             QStringLiteral("Vídeos por pessoa por dia"),
                             QStringLiteral("Uma live a cada quantos vídeos no Início")};
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(12);
    m_tiles = new WrapRow(10);
    m_tiles->setObjectName(QStringLiteral("videoUsageTiles"));
    col->addWidget(m_tiles);
    auto *traffic = new SafeText(
        I18n::t(QStringLiteral("Quando a banda passar do que o servidor aguenta, é hora de levar os vídeos para o Cloudflare R2.")));
    traffic->setWordWrap(true);
    traffic->setObjectName(QStringLiteral("videoTrafficNote"));
    m_trafficNote = traffic;
    col->addWidget(traffic);
    col->addWidget(new SectionTitle(I18n::t(QStringLiteral("Limites"))));
    for (int i = 0; i < keys().size(); ++i) {
        auto *text = new TextController(QString(), this);
        // The filter drops characters other than digits, but a long run of digits can still
        // overflow, so save checks the text again.
        auto *field = new Field({.controller = text,
                                 .label = I18n::t(labels[i]),
                                 .keyboard = QStringLiteral("number"),
                                 .formatters = {Field::filtering(digitsOnly)},
                                 .maxLines = 1});
        field->setObjectName(QStringLiteral("videoParam_") + keys()[i]);
        // Editing a refused field removes its error mark. Testing the mark first avoids a rebuild
        // on each keystroke.
        connect(text, &TextController::changed, this, [this, i] {
            if (m_marked[i]) {
                m_marked[i] = false;
                _rebuild();
            }
        });
        m_text << text;
        m_fields << field;
        m_marked << false;
        col->addWidget(field);
    }
    auto *note = new SafeText(I18n::t(QStringLiteral(
        "O vídeo que passar da duração máxima é cortado. O tamanho máximo vale para o arquivo que chega do aparelho "
        "(no celular ele já é reduzido antes do envio).")));
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("videoLimitsNote"));
    col->addWidget(note);
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar")), .onTap = [this] {
                                     auto t = save();
                                     Q_UNUSED(t);
                                 }});
    m_save->setObjectName(QStringLiteral("videoSettingsSave"));
    col->addWidget(m_save);
    col->addStretch(1);

    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    m_wait = new ToolSpinner(32);
    box->addWidget(m_wait, 1, Qt::AlignCenter);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(new Contained(content, 560));
    m_scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    box->addWidget(m_scroll, 1);
    auto *frame = new PageFrame({.title = I18n::t(QStringLiteral("Vídeos curtos")), .body = body});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Shows the spinner, as m_loaded is still false. load must come after the widgets exist,
    // because _fill writes into them.
    _rebuild();
    auto t = load();
    Q_UNUSED(t);
}

QCoro::Task<void> ShortVideoSettings::load()
{
    QPointer<ShortVideoSettings> self(this);
    // QCoro tasks start when called, so both requests are under way before either is awaited.
    auto params = getJson(QStringLiteral("/param"));
    auto usage = getJson(QStringLiteral("/video/admin/usage"));
    auto both = bothReads(std::move(params), std::move(usage));
    std::exception_ptr failure;
    QJsonValue p, u;
    try {
        const std::pair<QJsonValue, QJsonValue> replies = co_await std::move(both);
        p = replies.first;
        u = replies.second;
    } catch (...) {
        // The error is kept instead of being reported inside the handler, so that one check of the
        // page covers both outcomes. If the reads fail, neither the fields nor the tiles are
        // filled.
        failure = std::current_exception();
    }
    if (!self || !Ui::mounted(this))
        co_return;
    if (failure) {
        Message::error(this, failure);
        co_return;
    }
    _fill(p.toObject(), u.toObject());
}

// Puts the two replies on the page. A parameter missing from the reply leaves its field blank.
void ShortVideoSettings::_fill(const QJsonObject &params, const QJsonObject &usage)
{
    for (int i = 0; i < keys().size(); ++i)
        m_text[i]->setText(valueText(params.value(keys()[i])));
    m_usage = usage;
    m_loaded = true;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QList<QWidget *> tiles;
    auto tile = [&](const QString &label, const QString &value, Icon icon, std::optional<QColor> colour) {
        auto *t = new StatTile({.label = I18n::t(label), .value = value, .icon = icon, .color = colour});
        t->setFixedWidth(160);
        // Keeps the label as it was before translation, so tileLabels returns the same words in
        // every language.
        t->setProperty("zomly.label", label);
        tiles << t;
    };
    tile(QStringLiteral("Vídeos no ar"), Format::coins(usage.value(u"videos")), videosIcon, std::nullopt);
    tile(QStringLiteral("Espaço usado"), bytesText(usage.value(u"used")), storageIcon, QColor(0xFF, 0x2E, 0x93));
    // The free space tile appears only if the reply has that value, rather than showing a false "0
    // KB".
    if (Json::has(usage, u"free"))
        tile(QStringLiteral("Livre no servidor"), bytesText(usage.value(u"free")), sdCardIcon, pal.green);
    tile(QStringLiteral("Convertendo agora"), Format::coins(usage.value(u"processing")), syncIcon, pal.yellow);
    // The three bandwidth tiles need an object here, and _rebuild applies the same test to the
    // note about traffic, so they appear together.
    const bool traffic = usage.value(u"traffic").isObject();
    if (traffic) {
        const QJsonObject t = usage.value(u"traffic").toObject();
        tile(QStringLiteral("Banda hoje"), bytesText(t.value(u"today")), networkIcon, pal.orange);
        tile(QStringLiteral("Banda ontem"), bytesText(t.value(u"yesterday")), historyIcon, pal.orange);
        tile(QStringLiteral("Banda em 7 dias"), bytesText(t.value(u"last7")), dateRangeIcon, pal.orange);
    }
    for (QWidget *old : m_tiles->items())
        old->deleteLater();
    m_tiles->setItems(tiles);
    // Comes last, since it reads m_usage and m_loaded to swap the spinner for the content.
    _rebuild();
}

// Validates the four fields, then sends them in one request. The m_saving flag turns away a second
// call while the first is waiting.
QCoro::Task<void> ShortVideoSettings::save()
{
    if (m_saving)
        co_return;
    QPointer<ShortVideoSettings> self(this);
    // A field that does not read as an integer would clear its parameter: refuse and mark it instead.
    QJsonObject body;
    bool refused = false;
    // The loop does not stop at the first bad field, so all of them are marked at once. Marks left
    // from an earlier try are overwritten on the way.
    for (int i = 0; i < keys().size(); ++i) {
        const auto v = fieldValue(m_text[i]->text());
        m_marked[i] = !v.has_value();
        if (!v)
            refused = true;
        else
            body.insert(keys()[i], *v ? QJsonValue(double(**v)) : QJsonValue(QJsonValue::Null));
    }
    // One bad field holds back the good ones too, so the limits are not saved in part.
    if (refused) {
        _rebuild();
        Message::show(this, I18n::t(QStringLiteral("Use só números inteiros nos limites.")), true);
        co_return;
    }
    m_saving = true;
    _rebuild();
    auto saving = Message::guard(this, putParams(body));
    const bool ok = co_await std::move(saving);
    if (!self || !Ui::mounted(this))
        co_return;
    // Cleared whether or not the request succeeded, so after a failure the button works again and
    // the typed values are still there to retry.
    m_saving = false;
    _rebuild();
    if (ok)
        Message::show(this, I18n::t(QStringLiteral("Limites salvos!")));
}

// An index out of range gives an empty text, as value() returns a null pointer there.
QString ShortVideoSettings::fieldText(int i) const { return m_text.value(i) ? m_text[i]->text() : QString(); }
// Indexes the list directly, so i must be from 0 to keys().size() - 1.
void ShortVideoSettings::setFieldText(int i, const QString &text) { m_text[i]->setText(text); }
bool ShortVideoSettings::fieldMarked(int i) const { return m_marked.value(i); }

QStringList ShortVideoSettings::tileLabels() const
{
    QStringList out;
    for (QWidget *t : m_tiles->items())
        out << t->property("zomly.label").toString();
    return out;
}

// Applies the loading, saving and error state, and takes the colours from the palette again each
// time. The spinner and the content are exact opposites on m_loaded, so one of them is shown at
// any time.
void ShortVideoSettings::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_wait->setVisible(!m_loaded);
    m_scroll->setVisible(m_loaded);
    m_tiles->setVisible(m_usage.has_value());
    m_trafficNote->setVisible(m_usage && m_usage->value(u"traffic").isObject());
    static_cast<SafeText *>(m_trafficNote)->setStyle(ZomlyTheme::body(12, 500, pal.muted));
    // The note below the fields has no member of its own, so it is found by the object name given
    // in the constructor; a rename there must be made here too.
    for (QWidget *w : findChildren<SafeText *>(QStringLiteral("videoLimitsNote")))
        static_cast<SafeText *>(w)->setStyle(ZomlyTheme::body(12, 500, pal.muted));
    for (int i = 0; i < m_fields.size(); ++i) {
        auto p = m_fields[i]->params();
        // Parameters are set again only where the mark has changed, which leaves the other fields
        // undisturbed.
        if (p.error != m_marked[i]) {
            p.error = m_marked[i];
            m_fields[i]->setParams(p);
        }
    }
    m_save->setBusy(m_saving);
    emit rebuilt();
}
