/*
 * Builds the staff screen of agency cards and keeps it in step with the server. A submitted
 * search, a change of filter and the closing of an agency's page all end in load(), which sends
 * the current text and status and rebuilds the cards from the reply. A card's switch goes through
 * toggle(), which sends the opposite state and then reloads, so the screen shows the server's list
 * and not a local edit. Loads may overlap, so startLoad() hands out a number and only the latest
 * one may draw. The count on the first chip comes from pendingAgencies() and follows its signal.
 */
#include "activity/admin/AdminAgencies.h"

#include "Navigator.h"
#include "activity/agency/MyAgency.h"
#include "activity/agencySignup/AgencyReview.h"
#include "activity/panel/Panel.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// The id is taken by value, since the coroutine goes on after the calling expression has ended and
// a reference to a temporary would dangle at the first wait.
QCoro::Task<QJsonValue> putAgencyActive(QJsonValue id, bool on)
{
    // Inside the task: a refused id fails the call rather than throwing at the caller.
    const QString path = QStringLiteral("/agency/") + Api::seg(id) + QStringLiteral("/active");
    auto call = Api::put(path, Json::kv("isActive", on));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Gives the id as text whether the service sent a string or a number: 12 and "12" both give "12".
// Other kinds, null included, give an empty text, on which open() does nothing. The same text
// forms the card's object name, by which toggle() finds the card again.
QString agencyIdText(const QJsonObject &agency)
{
    const QJsonValue v = agency.value(u"id");
    if (v.isString())
        return v.toString();
    if (const std::optional<qint64> n = Json::integer(v))
        return QString::number(*n);
    return {};
}

} // namespace

// _chipLabels() pairs chip i with key i, so the chips must be made in this order. The empty key at
// the end stands for all statuses; load() then leaves the status out of the query.
const QStringList &AdminAgencies::filters()
{
    static const QStringList keys{QStringLiteral("PENDING"), QStringLiteral("APPROVED"), QStringLiteral("REJECTED"),
                                  QString()};
    return keys;
}

AdminAgencies::AdminAgencies(QWidget *parent) : StaffList(I18n::t(QStringLiteral("Agências")), parent)
{
    setObjectName(QStringLiteral("AdminAgencies"));
    // The start filter is read once: a later change of the count only relabels the chip.
    m_filter = pendingAgencies().value() >= 1 ? QStringLiteral("PENDING") : QString();
    QPointer<AdminAgencies> self(this);
    // Must exist before load() runs at the end of the constructor, because load() reads its text
    // each time. The page owns it as its parent.
    m_search = new TextController(QString(), this);
    auto *field = new Field({.controller = m_search,
                             .label = I18n::t(QStringLiteral("Buscar por nome ou CNPJ")),
                             .icon = Icons::search,
                             .onSubmitted = [self](const QString &) {
                                 if (self)
                                     self->load();
                             },
                             .action = QStringLiteral("search")});
    field->setObjectName(QStringLiteral("agencySearch"));
    head()->addWidget(field);
    auto *chips = new WrapRow(8);
    QList<QWidget *> items;
    for (const QString &key : filters()) {
        // Made without a text; _chipLabels() fills it in once all the chips are in the list.
        auto *chip = new Chip(QString(), key == m_filter);
        chip->setObjectName(QStringLiteral("filter:") + (key.isEmpty() ? QStringLiteral("ALL") : key));
        connect(chip, &QAbstractButton::clicked, this, [this, key] { filter(key); });
        m_chips << chip;
        items << chip;
    }
    chips->setItems(items);
    head()->addWidget(chips);
    // Passing this as the context ends the connection when the page is destroyed.
    connect(&pendingAgencies(), &Counter::changed, this, [this] { _chipLabels(); });
    _chipLabels();
    load();
}

// Works out each chip's text and selection afresh, so it can be called after any change of count
// or filter. With 3 pending the first chip reads "Aguardando análise (3)"; with 0 the brackets are
// left out.
void AdminAgencies::_chipLabels()
{
    const int pending = pendingAgencies().value();
    for (int i = 0; i < m_chips.size(); ++i) {
        const QString &key = filters().at(i);
        QString label;
        if (key == QLatin1String("PENDING")) {
            label = I18n::t(QStringLiteral("Aguardando análise"));
            if (pending > 0)
                label += QStringLiteral(" (%1)").arg(pending);
        } else if (key == QLatin1String("APPROVED")) {
            label = I18n::t(QStringLiteral("Aprovadas"));
        } else if (key == QLatin1String("REJECTED")) {
            label = I18n::t(QStringLiteral("Recusadas"));
        } else {
            label = I18n::t(QStringLiteral("Todas"));
        }
        m_chips.at(i)->setText(label);
        // The new text can need another width, so the layout is told to ask for the size again.
        m_chips.at(i)->updateGeometry();
        m_chips.at(i)->setSelected(key == m_filter);
    }
}

void AdminAgencies::_rebuild() { _chipLabels(); }

void AdminAgencies::filter(const QString &key)
{
    if (key == m_filter) {
        _chipLabels(); // a click unchecks the chip: it stays the selected one
        return;
    }
    m_filter = key;
    // Moves the selection at once; the cards follow when the reply has come.
    _chipLabels();
    load();
}

QCoro::Task<void> AdminAgencies::load()
{
    // Taken before the first wait, so loads are numbered in the order they began, whatever the
    // order of their replies.
    const int mine = startLoad();
    // Not waited for: a changed count reaches the chips through the signal connected in the
    // constructor.
    refreshPendingAgencies();
    QPointer<AdminAgencies> self(this);
    QJsonObject query = Json::kv("search", m_search->text());
    if (!m_filter.isEmpty())
        query.insert(QStringLiteral("status"), m_filter);
    auto call = Message::guard(this, Api::get(QStringLiteral("/agency"), query));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // An older load answering late never replaces a newer one.
    if (!self || !latest(mine))
        co_return;
    // A failed call gives no reply and so an empty list, as does a reply that isn't an array,
    // since toArray() then returns an empty one.
    m_rows = reply ? Json::maps(reply->toArray()) : QList<QJsonObject>();
    QList<QWidget *> list;
    for (const QJsonObject &agency : m_rows)
        list << _card(agency);
    showCards(list, Icons::groups,
              m_filter == QLatin1String("PENDING") ? I18n::t(QStringLiteral("Nenhuma agência aguardando análise"))
                                                   : I18n::t(QStringLiteral("Nenhuma agência")));
}

// Finds the switch by the object name that _card() gives it, at any depth inside the card, so the
// two names must stay equal. A null card gives null.
Switch *AdminAgencies::switchOf(QWidget *card) { return card ? card->findChild<Switch *>(QStringLiteral("agencyActive")) : nullptr; }

QWidget *AdminAgencies::_card(const QJsonObject &agency)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QString status = Json::str(agency, u"status");
    const bool approved = status == QLatin1String("APPROVED");
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = new SafeText(Json::str(agency, u"tradeName"), ZomlyTheme::body(15, 800, pal.text));
    name->setObjectName(QStringLiteral("agencyName"));
    name->setMaxLines(1);
    texts->addWidget(name);
    const QJsonValue streamers = agency.value(u"streamers");
    const QString count = QString::number(Json::integer(streamers).value_or(0));
    auto *line = new SafeText(I18n::t(QStringLiteral("CNPJ {0} · {1} streamers"), {Json::str(agency, u"cnpj"), count}),
                              ZomlyTheme::body(13, 500, pal.muted));
    line->setObjectName(QStringLiteral("agencyLine"));
    line->setWordWrap(true);
    texts->addWidget(line);
    // An approved agency shows its split and never the date it was sent in; the date is shown for
    // the other statuses, when there is one.
    if (approved) {
        const bool own = Json::isTrue(agency, u"customSplit");
        const QString split = I18n::t(QStringLiteral("Streamer {0} · Agência {1}{2}"),
                                      {Format::percent(agency.value(u"streamerPercent")),
                                       Format::percent(agency.value(u"agencyPercent")),
                                       own ? I18n::t(QStringLiteral(" (próprio)")) : QString()});
        auto *splitLine = new SafeText(split, ZomlyTheme::body(13, 700, own ? pal.yellow : pal.muted));
        splitLine->setObjectName(QStringLiteral("agencySplit"));
        texts->addWidget(splitLine);
    } else if (Json::has(agency, u"submittedAt")) {
        auto *sent = new SafeText(I18n::t(QStringLiteral("Enviado em {0}"), {Format::dateTime(agency.value(u"submittedAt"))}),
                                  ZomlyTheme::body(13, 500, pal.muted));
        sent->setObjectName(QStringLiteral("agencySubmitted"));
        texts->addWidget(sent);
    }
    row->addLayout(texts, 1);
    QPointer<AdminAgencies> self(this);
    if (approved) {
        auto *sw = new Switch(Json::isTrue(agency, u"isActive"));
        sw->setObjectName(QStringLiteral("agencyActive"));
        // The new position is ignored: toggle() works out the wanted state from the agency as it
        // was loaded, of which the callback keeps a copy.
        sw->onChange = [self, agency](bool) {
            if (self)
                self->toggle(agency);
        };
        row->addWidget(sw, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(agencyStatusPill(agency.value(u"status")), 0, Qt::AlignVCenter);
    }
    const QString id = agencyIdText(agency);
    auto *card = new Panel({.child = inner, .inset = {16, 14, 16, 14}, .onTap = [self, id] {
                                if (self)
                                    self->open(id);
                            }});
    card->setObjectName(QStringLiteral("agency:") + id);
    return card;
}

QCoro::Task<void> AdminAgencies::open(QString id)
{
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav || id.isEmpty())
        co_return;
    // The page can be destroyed while the detail page is open, so the pointer is tested after the
    // wait before anything is reloaded.
    QPointer<AdminAgencies> self(this);
    auto pushed = nav->pushForResult(new AgencyDetail(id));
    co_await std::move(pushed);
    if (self && Ui::mounted(self))
        load();
}

QCoro::Task<void> AdminAgencies::toggle(QJsonObject agency)
{
    QPointer<AdminAgencies> self(this);
    Switch *sw = nullptr;
    // No switch is passed in, so it is looked up among the cards on show. If none matches, sw
    // stays null and the change is still sent, only without the busy mark.
    for (QWidget *card : cards())
        if (card->objectName() == QStringLiteral("agency:") + agencyIdText(agency))
            sw = switchOf(card);
    // Busy means an earlier toggle of this card is still waiting. A second click would only repeat
    // the request, as both derive the same value from the same loaded agency.
    if (sw && sw->busy())
        co_return;
    QPointer<Switch> guardSwitch(sw);
    if (sw)
        sw->setBusy(true);
    // The switch moves only with the list reloaded after the service agreed.
    auto call = Message::guard(this, putAgencyActive(agency.value(u"id"), !Json::isTrue(agency, u"isActive")));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // Cleared after a failure too, so the switch can be used again. The guarded pointer covers a
    // card that was deleted during the wait.
    if (guardSwitch)
        guardSwitch->setBusy(false);
    // After a failed call nothing is reloaded and the switch keeps its old position.
    if (!self || !Ui::mounted(self) || !reply)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}
