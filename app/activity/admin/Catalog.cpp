/*
 * Gives staff an editable list of records described by a Config, sets it up for gifts and for coin
 * packages, and offers a page that switches between views with chips. CatalogEditor::load()
 * fetches the records and builds a card for each; tapping the card opens edit() and its switch
 * calls toggle(). edit() keeps one text per configured field, in the same order, and body() turns
 * those texts into the JSON that saveRecord() sends, or into a message when one is refused. After
 * a successful save the config's changed callback runs if there is one, and the list is loaded
 * again while the page is still there.
 */
#include "activity/admin/Catalog.h"

#include "component/LiveParts/GiftCatalog.h"

#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "component/Ui/MoneyField.h"
#include "util/Api.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <memory>
#include <variant>
#include <vector>

namespace {

constexpr Icon kCatalogAdd = 0xe145; // add

// Without an id the record is created by POST to the endpoint; with one it is updated by PUT to a
// path below it, so id 5 of the gifts goes to /wallet/admin/gifts/5.
QCoro::Task<QJsonValue> saveRecord(QString endpoint, std::optional<QString> id, QJsonObject body)
{
    if (!id) {
        auto call = Api::post(endpoint, body);
        const QJsonValue reply = co_await std::move(call);
        co_return reply;
    }
    const QString path = endpoint + QStringLiteral("/") + Api::seg(*id);
    auto call = Api::put(path, body);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Text buttons of a frame's actions row: an icon and a label.
class CatalogAction : public Tappable
{
public:
    CatalogAction(Icon icon, QString label, std::function<void()> onTap)
        : m_icon(icon), m_label(std::move(label)), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_label);
    }
    // _tap() calls m_onTap without testing it, and calling an empty std::function throws, so a
    // button without a callback must report itself as not tappable here.
    bool enabledForTap() const override { return bool(m_onTap); }
    QSize sizeHint() const override
    {
        // The 44 is the 30 at which paintEvent() starts the label plus 14 of spare room. The font
        // must match the one painted there, or the label may not fit.
        return {QFontMetrics(ZomlyTheme::font(14, 700)).horizontalAdvance(m_label) + 44, 40};
    }

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintIcon(p, QRectF(4, 0, 24, height()), m_icon, pal.yellow, 20);
        Ui::paintText(p, QRectF(30, 0, width() - 30, height()), m_label, ZomlyTheme::font(14, 700), pal.yellow);
    }

private:
    Icon m_icon;
    QString m_label;
    std::function<void()> m_onTap;
};

} // namespace

CatalogEditor::CatalogEditor(Config config, QWidget *parent) : UiView(parent), m_c(std::move(config))
{
    setObjectName(QStringLiteral("CatalogEditor"));
    QPointer<CatalogEditor> self(this);
    // Called without a record, edit() opens a blank form that creates a new one.
    auto *add = new CatalogAction(kCatalogAdd, I18n::t(QStringLiteral("Novo")), [self] {
        if (self)
            self->edit();
    });
    add->setObjectName(QStringLiteral("catalogNew"));
    auto *column = new QWidget;
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(20, 16, 20, 28);
    m_list->setSpacing(10);
    // The stretch goes in before any card and stays the last item; load() counts on that when it
    // inserts cards.
    m_list->addStretch(1);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new Contained(column, 560));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = m_c.title, .actions = {add}, .body = scroll}));
    load();
}

QCoro::Task<void> CatalogEditor::load()
{
    // With two loads under way, numbered 1 and 2, the reply to 1 finds m_loads at 2 and is
    // dropped, whichever arrives first.
    const int mine = ++m_loads;
    QPointer<CatalogEditor> self(this);
    auto call = Message::guard(this, Api::get(m_c.endpoint));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // A failed load leaves the list as it was; an older reply never replaces a newer one.
    if (!self || !Ui::mounted(self) || !reply || mine != m_loads)
        co_return;
    m_rows = Json::maps(reply->toArray());
    // deleteLater() destroys a card only once control is back in the event loop, so the old cards
    // are hidden first; otherwise they would show beside the new ones until then.
    for (QWidget *c : m_cards) {
        c->hide();
        c->deleteLater();
    }
    m_cards.clear();
    for (const QJsonObject &r : m_rows) {
        QWidget *card = _card(r);
        // Inserting at count() - 1 puts the card just above the stretch: with two cards and the
        // stretch, count() is 3 and the new card takes index 2. The cards so keep the order of the
        // reply.
        m_list->insertWidget(m_list->count() - 1, card);
        m_cards << card;
    }
    // Emitted only when the list has been rebuilt, not after a failed or outdated load.
    emit loaded();
}

QWidget *CatalogEditor::_card(const QJsonObject &r)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(staffLine(Json::str(r, u"name"), ZomlyTheme::body(15, 800, pal.text), QStringLiteral("catalogName")));
    texts->addWidget(staffLine(m_c.subtitle ? m_c.subtitle(r) : QString(), ZomlyTheme::body(13, 500, pal.muted),
                               QStringLiteral("catalogLine")));
    row->addLayout(texts, 1);
    QPointer<CatalogEditor> self(this);
    auto *sw = new Switch(Json::isTrue(r, u"isActive"));
    sw->setObjectName(QStringLiteral("catalogActive"));
    // The switch's new position is ignored, because toggle() works out the opposite of isActive
    // from the record copied here.
    sw->onChange = [self, r](bool) {
        if (self)
            self->toggle(r);
    };
    row->addWidget(sw, 0, Qt::AlignVCenter);
    auto *card = new Panel({.child = inner, .inset = {16, 12, 16, 12}, .onTap = [self, r] {
                                if (self)
                                    self->edit(r);
                            }});
    card->setObjectName(QStringLiteral("catalog:") + staffId(r.value(u"id")));
    return card;
}

// Gives the text a form field starts with: empty for a new record and for null, arrays or objects.
// edit() uses it for the fields without the money mark and fills the money ones through
// MoneyField.
QString CatalogEditor::prefill(const CatalogField &field, const std::optional<QJsonObject> &record)
{
    if (!record)
        return {};
    const QJsonValue v = record->value(field.key);
    if (field.money)
        return MoneyField::text(Json::integer(v).value_or(0), I18n::instance().lang());
    if (v.isString())
        return v.toString();
    // Fifteen significant digits in 'g' format keep whole numbers plain and hide binary rounding:
    // 100 gives "100" and 0.1 gives "0.1".
    if (const std::optional<double> n = Json::number(v))
        return QString::number(*n, 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Returns either the request body or the message to show in its place, stopping at the first
// refused field. Texts are matched to fields by position, and a missing text counts as empty.
std::variant<QJsonObject, QString> CatalogEditor::body(const QList<CatalogField> &fields, const QStringList &texts)
{
    QJsonObject out;
    for (int i = 0; i < fields.size(); ++i) {
        const CatalogField &f = fields.at(i);
        const QString typed = i < texts.size() ? texts.at(i) : QString();
        if (f.money) {
            // An empty amount is sent as null, which keeps it apart from a typed zero. An empty
            // text field, further down, is sent as an empty string.
            if (typed.trimmed().isEmpty()) {
                out.insert(f.key, QJsonValue::Null);
                continue;
            }
            // The language's own marks only: "9.90" in Portuguese is refused, never read as 990,00.
            const std::optional<qint64> cents = MoneyField::parse(typed, I18n::instance().lang());
            if (!cents)
                return I18n::t(QStringLiteral("Confira o valor em {0}."), {f.label});
            out.insert(f.key, *cents);
            continue;
        }
        const QString text = typed.trimmed();
        // Every client fetches these: only the service's schemes.
        if ((f.key == QLatin1String("imageUrl") || f.key == QLatin1String("animationUrl")) && !text.isEmpty() &&
            !PictureCache::allowed(QUrl(text)))
            return I18n::t(QStringLiteral("Use um endereço https para a imagem e a animação."));
        // Fields without the money mark are sent as trimmed text, whatever they hold: " 100 " goes
        // out as the string "100".
        out.insert(f.key, text);
    }
    return out;
}

QCoro::Task<void> CatalogEditor::edit(std::optional<QJsonObject> record)
{
    QPointer<CatalogEditor> self(this);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // The texts outlive the dialog's content, which goes as the dialog closes.
    std::vector<std::unique_ptr<TextController>> texts;
    // Both branches must add exactly one entry to texts, because body() pairs them with the fields
    // by position; leaving one out would shift the later values onto the wrong keys.
    for (const CatalogField &f : m_c.fields) {
        if (f.money) {
            // Stays unset for a new record, so the amount starts without a value; an existing
            // record whose value is missing or not an integer starts at 0.
            std::optional<qint64> cents;
            if (record)
                cents = Json::integer(record->value(f.key)).value_or(0);
            auto *money = new MoneyField(f.label, cents);
            money->setObjectName(QStringLiteral("field:") + f.key);
            col->addWidget(money);
            // MoneyField has its own line edit, so its text is mirrored into a controller that
            // survives the dialog. The starting text is copied by hand because textChanged reports
            // only later changes.
            texts.push_back(std::make_unique<TextController>(money->edit()->text()));
            connect(money->edit(), &QLineEdit::textChanged, texts.back().get(), &TextController::setText);
        } else {
            texts.push_back(std::make_unique<TextController>(prefill(f, record)));
            auto *field = new Field({.controller = texts.back().get(), .label = f.label});
            field->setObjectName(QStringLiteral("field:") + f.key);
            col->addWidget(field);
        }
    }
    auto asking = StaffDialog::ask(this, record ? I18n::t(QStringLiteral("Editar")) : I18n::t(QStringLiteral("Novo")),
                                   content, I18n::t(QStringLiteral("Salvar")), false, QStringLiteral("catalogForm"));
    const bool ok = co_await std::move(asking);
    // The texts belong to this coroutine, so they can be collected before the test of whether the
    // page still exists.
    QStringList typed;
    for (const auto &t : texts)
        typed << t->text();
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    const std::variant<QJsonObject, QString> made = body(m_c.fields, typed);
    if (const QString *refused = std::get_if<QString>(&made)) {
        Message::show(this, *refused, true);
        co_return;
    }
    // Left empty for a new record, which makes saveRecord() create instead of update.
    std::optional<QString> id;
    if (record)
        id = staffId(record->value(u"id"));
    // Copied before the wait because m_c goes with the page. A save that succeeds after staff have
    // left must still run the callback, which is why it is called ahead of the test of self.
    const std::function<void()> changed = m_c.changed;
    auto call = Message::guard(this, saveRecord(m_c.endpoint, id, std::get<QJsonObject>(made)));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (reply && changed)
        changed();
    if (!self || !reply || !Ui::mounted(self))
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

// Sends isActive alone, reversed from the record the card was built with: a record holding true
// sends false. The callback is copied before the wait for the same reason as in edit().
QCoro::Task<void> CatalogEditor::toggle(QJsonObject record)
{
    QPointer<CatalogEditor> self(this);
    const QString id = staffId(record.value(u"id"));
    QJsonObject body = Json::kv("isActive", !Json::isTrue(record, u"isActive"));
    const std::function<void()> changed = m_c.changed;
    auto call = Message::guard(this, saveRecord(m_c.endpoint, id, body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (reply && changed)
        changed();
    if (!self || !reply || !Ui::mounted(self))
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

// The editor is created without a parent, so the caller has to place it in a widget or delete it.
CatalogEditor *adminGifts()
{
    CatalogEditor::Config c;
    c.title = I18n::t(QStringLiteral("Presentes"));
    c.endpoint = QStringLiteral("/wallet/admin/gifts");
    // body() recognises imageUrl and animationUrl by these exact keys; renaming one here would
    // skip its address check. No field has the money mark, so coins and sort are edited as plain
    // text.
    c.fields = {{QStringLiteral("name"), I18n::t(QStringLiteral("Nome"))},
                {QStringLiteral("coins"), I18n::t(QStringLiteral("Moedas"))},
                {QStringLiteral("imageUrl"), I18n::t(QStringLiteral("Imagem (https)"))},
                {QStringLiteral("animationUrl"), I18n::t(QStringLiteral("Animação (https)"))},
                {QStringLiteral("sort"), I18n::t(QStringLiteral("Ordem"))}};
    c.subtitle = [](const QJsonObject &r) { return I18n::t(QStringLiteral("{0} moedas"), {Format::coins(r.value(u"coins"))}); };
    // The gift sheet of the next live asks the catalogue again.
    c.changed = &GiftCatalog::forget;
    auto *e = new CatalogEditor(c);
    e->setObjectName(QStringLiteral("AdminGifts"));
    return e;
}

CatalogEditor *adminPackages()
{
    CatalogEditor::Config c;
    c.title = I18n::t(QStringLiteral("Pacotes de moedas"));
    c.endpoint = QStringLiteral("/wallet/admin/packages");
    // The true at the end marks a money field: the typed amount is parsed by the rules of the
    // current language and sent as whole centavos, so "9,90" in Portuguese becomes 990.
    c.fields = {{QStringLiteral("name"), I18n::t(QStringLiteral("Nome"))},
                {QStringLiteral("creditCentavos"), I18n::t(QStringLiteral("Valor em moedas (R$): moedas x preço da moeda")), true},
                {QStringLiteral("priceCentavos"), I18n::t(QStringLiteral("Preço de referência (R$)")), true},
                {QStringLiteral("googleProductId"), I18n::t(QStringLiteral("ID do produto na Google Play"))},
                {QStringLiteral("appleProductId"), I18n::t(QStringLiteral("ID do produto na App Store"))},
                {QStringLiteral("sort"), I18n::t(QStringLiteral("Ordem"))}};
    c.subtitle = [](const QJsonObject &r) {
        return I18n::t(QStringLiteral("Vale {0} em moedas · {1}"),
                       {Format::money(r.value(u"creditCentavos")), Format::money(r.value(u"priceCentavos"))});
    };
    // No changed callback is set, so a save here is followed only by the reload.
    auto *e = new CatalogEditor(c);
    e->setObjectName(QStringLiteral("AdminPackages"));
    return e;
}

// The views come as functions that build them, so only the first is made here; another is built
// when its chip is clicked.
TwoViews::TwoViews(QList<QPair<QString, std::function<QWidget *()>>> views, QWidget *parent)
    : UiView(parent), m_views(std::move(views))
{
    setObjectName(QStringLiteral("TwoViews"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *row = new WrapRow(8);
    row->setContentsMargins(20, 12, 20, 0);
    QList<QWidget *> items;
    for (int i = 0; i < m_views.size(); ++i) {
        auto *chip = new Chip(m_views.at(i).first, i == 0);
        chip->setObjectName(QStringLiteral("view:%1").arg(i));
        connect(chip, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_chips << chip;
        items << chip;
    }
    row->setItems(items);
    auto *holder = new QWidget;
    auto *hl = new QVBoxLayout(holder);
    hl->setContentsMargins(20, 12, 20, 0);
    hl->addWidget(row);
    lay->addWidget(holder);
    m_box = new QVBoxLayout;
    m_box->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(m_box, 1);
    // choose() stops early when the index is the current one. Starting at -1, which belongs to no
    // view, lets choose(0) build the first.
    m_index = -1;
    choose(0);
}

// An index outside the list is ignored, which also covers an empty list. A view is built anew each
// time it is chosen: going from 0 to 1 and back makes a second view 0, and whatever the first one
// held is lost.
void TwoViews::choose(int index)
{
    if (index < 0 || index >= m_views.size())
        return;
    // Done before the early return, so choosing the current view again still sets the chips right
    // while the view itself is kept.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(i == index);
    if (index == m_index)
        return;
    m_index = index;
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // An entry without a function gets an empty widget, so there is still something to place in
    // the box.
    m_view = m_views.at(index).second ? m_views.at(index).second() : new QWidget;
    // Parented first: a page frame inside reads the settings marker when it is built.
    m_view->setParent(this);
    m_box->addWidget(m_view, 1);
    // setParent() leaves a widget hidden, so it has to be shown explicitly.
    m_view->show();
}
