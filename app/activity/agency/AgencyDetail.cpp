/*
 * Shows one agency, as a whole page or as a single section of it, from one record fetched from the
 * server. The session gives the user's rights, and these, the section and the record decide which
 * blocks appear. The constructor builds the fixed frame, renders it empty and starts the first
 * load; later renders fill or hide the blocks. Each request takes a ticket before it is sent, and
 * accept drops a reply older than the one on screen before storing the record and rendering. Since
 * the page can be destroyed during any wait, the coroutines and callbacks hold a QPointer and test
 * it before touching members.
 */
#include "activity/agency/AgencyDetail.h"

#include "Navigator.h"
#include "activity/admin/StaffParts.h"
#include "activity/agency/AgencyRows.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/agencySignup/AgencyReview.h"
#include "activity/dashboard/Charts.h"
#include "activity/dashboard/Dashboard.h"
#include "activity/statement/Statement.h"
#include "activity/walletAdmin/WalletAdmin.h"
#include "activity/withdraw/Withdraw.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

namespace {

const QColor kDetailRed = QColor::fromRgba(0xFFFF2D3D);
const QColor kDetailPink = QColor::fromRgba(0xFFFF4FA3);
constexpr Icon kDetailMic = 0xe029;      // mic
constexpr Icon kDetailBuilding = 0xea40; // apartment
constexpr Icon kDetailPie = 0xe6c4;      // pie_chart
constexpr Icon kDetailReceipt = 0xef6e;  // receipt_long
constexpr Icon kDetailTune = 0xe429;     // tune
constexpr Icon kDetailWithdraw = 0xf1e1; // north_east

// The split change: both fields read first (a text that is no number fails the call before anything is sent),
// then the shares checked, then the request with the agency's share first.
QCoro::Task<QJsonValue> agencySplitCall(QString id, QString agencyText, QString streamerText)
{
    // An empty field reads as null, which is a valid share and is sent as such; only an unreadable
    // text gives no value and stops here.
    const std::optional<QJsonValue> agency = AgencyDetail::read(agencyText);
    const std::optional<QJsonValue> streamer = AgencyDetail::read(streamerText);
    if (!agency || !streamer)
        throw std::runtime_error("unreadable share");
    // The refusal is thrown as an ApiException, so a share of 120 takes the same error path as a
    // request refused by the server.
    if (const std::optional<QString> refused = AgencyDetail::splitRefusal(*agency, *streamer))
        throw ApiException(*refused);
    const QString path = QStringLiteral("/agency/") + Api::seg(id) + QStringLiteral("/split");
    auto call = Api::sendInOrder("PUT", path, {{QStringLiteral("agencyPercent"), *agency}, {QStringLiteral("streamerPercent"), *streamer}});
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

QWidget *detailLine(const QString &text, const TextStyle &style, const QString &name = {})
{
    return staffLine(text, style, name);
}

// The three tiles of the split in force.
QWidget *splitTiles(const QJsonObject &r)
{
    // There is no widget at hand yet to ask for its palette, so the current one is used.
    const ZomlyPalette &pal = ZomlyPalette::current();
    QList<QWidget *> items;
    const struct
    {
        const char *label;
        const char *key;
        Icon icon;
        std::optional<QColor> color;
        const char *name;
    } tiles[] = {{"Streamer", "streamerPercent", kDetailMic, std::nullopt, "tile:streamer"},
                 {"Agência", "agencyPercent", kDetailBuilding, pal.yellow, "tile:agency"},
                 {"Plataforma", "platformPercent", kDetailPie, kDetailPink, "tile:platform"}};
    for (const auto &t : tiles) {
        const QJsonValue v = r.value(QLatin1String(t.key));
        // The label is translated as the tile is made, so a change of language needs new tiles. A
        // share that is missing or not a number goes to the formatter as null.
        auto *tile = new StatTile({.label = I18n::t(QString::fromUtf8(t.label)),
                                   .value = Format::percent(v.isDouble() ? v : QJsonValue()),
                                   .icon = t.icon,
                                   .color = t.color});
        tile->setObjectName(QLatin1String(t.name));
        items << tile;
    }
    // Three across where the labels fit, two on a phone's width.
    auto *grid = new TileGrid(items, [](int w) { return w >= 520 ? 3 : 2; });
    grid->setObjectName(QStringLiteral("splitTiles"));
    return grid;
}

} // namespace

// Rights only widen from the top: an admin counts as owner, and an owner has all three flags. A
// member with just canFinance set gets finance and nothing else. An empty access object gives a
// non-admin no rights at all.
AgencyRights AgencyRights::of(bool admin, const QJsonObject &access)
{
    AgencyRights r;
    r.admin = admin;
    r.owner = admin || Json::str(access, u"role") == QLatin1String("OWNER");
    r.finance = r.owner || Json::isTrue(access, u"canFinance");
    r.withdraw = r.owner || Json::isTrue(access, u"canWithdraw");
    r.streamers = r.owner || Json::isTrue(access, u"canStreamers");
    return r;
}

// No section means the whole page. The order matters, as later flags build on data, members and
// streamers set before them. For the section "team" only the member flags can be true; the finance
// and withdraw rows belong to the whole page alone.
AgencyBlocks AgencyBlocks::of(const AgencyRights &r, const QJsonObject &record, const std::optional<QString> &section)
{
    auto show = [&section](QStringView s) { return !section || *section == s; };
    const bool active = Json::isTrue(record, u"isActive");
    AgencyBlocks b;
    b.data = show(u"data");
    b.review = b.data && r.admin && Json::map(record.value(u"owner")).has_value();
    b.adjustSplit = b.data && r.admin;
    b.finance = !section && r.finance;
    b.adjustEarnings = b.data && r.admin;
    b.withdraw = !section && r.withdraw;
    b.members = show(u"team");
    b.addMember = b.members && r.owner;
    b.memberControls = b.members && r.owner;
    // The finance right is enough to see the streamers, but inviting or cancelling an invite needs
    // the streamers right, and an invite also needs an active agency.
    b.streamers = show(u"streamers") && (r.streamers || r.finance);
    b.invite = b.streamers && r.streamers && active;
    b.removeStreamer = b.streamers && r.owner;
    b.cancelInvite = b.streamers && r.streamers;
    return b;
}

AgencyDetail::AgencyDetail(const QString &agencyId, std::optional<QString> section, QWidget *parent)
    : UiView(parent), m_id(agencyId), m_section(std::move(section))
{
    setObjectName(QStringLiteral("AgencyDetail"));
    // The whole page is pushed over a list and offers its own way back; a section is a page of the agency
    // panel, which has its menu.
    if (!m_section)
        setProperty("zomly.backButton", true);
    // The widgets must exist before the first render, which hides the blocks as there is no record
    // yet. The load comes last, since its reply renders into them.
    _build();
    _render();
    detach(load());
}

AgencyDetail::~AgencyDetail() = default;

// The three known sections have fixed titles, whatever the record holds. The whole page carries
// the trade name, or the general word until a record with a name has arrived.
QString AgencyDetail::titleOf(const std::optional<QString> &section, const std::optional<QJsonObject> &record)
{
    if (section == QLatin1String("team"))
        return I18n::t(QStringLiteral("Equipe"));
    if (section == QLatin1String("streamers"))
        return I18n::t(QStringLiteral("Streamers"));
    if (section == QLatin1String("data"))
        return I18n::t(QStringLiteral("Dados da agência"));
    const QString name = record ? Json::str(*record, u"tradeName") : QString();
    return name.isEmpty() ? I18n::t(QStringLiteral("Agência")) : name;
}

// Read from the session on each call and not kept, so changed rights count from the next render.
// Ids are compared as text. A user without an entry for this agency gets an empty object, which
// grants nothing.
QJsonObject AgencyDetail::access() const
{
    for (const QJsonObject &entry : Session::agencies())
        if (AgencyUi::idText(entry.value(u"id")) == m_id)
            return entry;
    return {};
}

bool AgencyDetail::admin() const { return Session::isAdmin(); }
bool AgencyDetail::owner() const { return rights().owner; }

// A flag not listed here falls through to the owner test, so a mistyped name denies a plain member
// rather than admitting one.
bool AgencyDetail::can(QStringView flag) const
{
    const AgencyRights r = rights();
    if (flag == u"canFinance")
        return r.finance;
    if (flag == u"canWithdraw")
        return r.withdraw;
    if (flag == u"canStreamers")
        return r.streamers;
    return r.owner;
}

// The same test as the one inside AgencyBlocks::of; keep the two alike.
bool AgencyDetail::show(QStringView section) const { return !m_section || *m_section == section; }

AgencyRights AgencyDetail::rights() const { return AgencyRights::of(admin(), access()); }

// Before the first record an empty one stands in, so the agency counts as inactive and has no
// owner to review.
AgencyBlocks AgencyDetail::blocks() const { return AgencyBlocks::of(rights(), m_record.value_or(QJsonObject()), m_section); }

// The keys must match those read in AgencyRights::of and tested in can. The labels are translated
// on each call.
QList<QPair<QString, QString>> AgencyDetail::flagLabels()
{
    return {{QStringLiteral("canFinance"), I18n::t(QStringLiteral("Ver financeiro e painel"))},
            {QStringLiteral("canWithdraw"), I18n::t(QStringLiteral("Pedir saque"))},
            {QStringLiteral("canStreamers"), I18n::t(QStringLiteral("Acompanhar streamers"))}};
}

std::optional<QJsonValue> AgencyDetail::read(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QJsonValue(QJsonValue::Null);
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return QJsonValue(v);
}

// The counterpart of read: 20 becomes "20", 12.5 becomes "12.5", and a missing share becomes a
// blank, which read turns back into null. Saving an untouched form therefore sends the same shares
// again.
QString AgencyDetail::prefill(const QJsonValue &percent)
{
    if (!percent.isDouble() || !std::isfinite(percent.toDouble()))
        return {};
    const double d = percent.toDouble();
    // Whole numbers are written out in full, because the 'g' format below may choose an exponent.
    if (d == std::trunc(d) && std::abs(d) < 1e15)
        return QString::number(d, 'f', 0);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Both ends are allowed: 60 and 40 pass, 60 and 50 are refused for their sum, and 120 is refused
// alone. A null share is skipped in both checks, so 60 with a blank passes here.
std::optional<QString> AgencyDetail::splitRefusal(const QJsonValue &agency, const QJsonValue &streamer)
{
    for (const QJsonValue &v : {agency, streamer})
        if (v.isDouble() && (v.toDouble() < 0 || v.toDouble() > 100))
            return I18n::t(QStringLiteral("Cada parte vai de 0 a 100%."));
    if (agency.isDouble() && streamer.isDouble() && agency.toDouble() + streamer.toDouble() > 100)
        return I18n::t(QStringLiteral("A agência e o streamer somam mais de 100%."));
    return std::nullopt;
}

void AgencyDetail::_build()
{
    QPointer<AgencyDetail> self(this);
    m_page = ToolPage::build(this, title(), 12, [self]() -> QCoro::Task<void> {
        if (self)
            return self->load();
        // The caller needs a task to await even when the page is gone, so it gets one that ends at
        // once. This lambda captures nothing, as it is destroyed before its coroutine would be
        // done with any captures.
        return []() -> QCoro::Task<void> { co_return; }();
    });
    m_page.scroll->setObjectName(QStringLiteral("agencyScroll"));
    m_page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page.frame->setObjectName(QStringLiteral("agencyFrame"));
    m_column = m_page.layout;

    m_data = new QWidget;
    m_data->setObjectName(QStringLiteral("agencyData"));
    // _renderData casts this widget's layout to a QVBoxLayout, so it has to get one here.
    AgencyUi::column(m_data, 12);
    m_column->addWidget(m_data);

    // The finance row, "Ajustar ganhos" and "Sacar": built once, shown by the rights.
    m_finance = new QWidget;
    m_finance->setObjectName(QStringLiteral("agencyFinance"));
    QVBoxLayout *fl = AgencyUi::column(m_finance, 0);
    fl->addWidget(new SectionTitle(I18n::t(QStringLiteral("Financeiro"))));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *statement = new GhostButton({.label = I18n::t(QStringLiteral("Extrato")), .onTap = [self] {
                                           if (!self)
                                               return;
                                           QString path;
                                           // Building the path can throw for this id. An exception
                                           // must not escape into Qt's event handling, so it is
                                           // shown as a message and nothing opens.
                                           try {
                                               path = QStringLiteral("/wallet/agency/") + Api::seg(self->m_id) +
                                                      QStringLiteral("/statement");
                                           } catch (const ApiException &e) {
                                               Message::show(self, e.message, true);
                                               return;
                                           }
                                           detach(self->open(new Statement(I18n::t(QStringLiteral("Extrato da agência")), path)));
                                       },
                                       .icon = kDetailReceipt});
    statement->setObjectName(QStringLiteral("agencyStatement"));
    auto *dashboard = new GhostButton({.label = I18n::t(QStringLiteral("Painel")), .onTap = [self] {
                                           if (self)
                                               detach(self->open(AgencyDashboard::page(self->m_id, false)));
                                       },
                                       .icon = AgencyIcons::dashboard});
    dashboard->setObjectName(QStringLiteral("agencyDashboard"));
    buttons->addWidget(statement, 1);
    buttons->addWidget(dashboard, 1);
    fl->addLayout(buttons);
    m_column->addWidget(m_finance);

    // Made without a tap action; _render sets it, because it depends on whether an adjustment is
    // running.
    m_adjust = new GhostButton({.label = I18n::t(QStringLiteral("Ajustar ganhos")), .icon = kDetailTune});
    m_adjust->setObjectName(QStringLiteral("agencyAdjust"));
    m_column->addWidget(m_adjust);
    m_withdraw = new GradientButton({.label = I18n::t(QStringLiteral("Sacar")), .onTap = [self] {
                                         if (self)
                                             detach(self->open(new Withdraw(QStringLiteral("AGENCY"), self->m_id,
                                                                            I18n::t(QStringLiteral("Saque da agência")))));
                                     },
                                     .icon = kDetailWithdraw});
    m_withdraw->setObjectName(QStringLiteral("agencyWithdraw"));
    m_column->addWidget(m_withdraw);

    m_team = new QWidget;
    m_team->setObjectName(QStringLiteral("agencyTeam"));
    m_column->addWidget(m_team);
    m_streamersBox = new QWidget;
    m_streamersBox->setObjectName(QStringLiteral("agencyStreamers"));
    m_column->addWidget(m_streamersBox);
}

// Forced, because the texts and colours are fixed when the widgets are made, and an unchanged
// record would otherwise leave the old ones in place.
void AgencyDetail::_rebuild() { _render(true); }

void AgencyDetail::_render(bool force)
{
    m_page.showLoaded(m_record.has_value());
    m_page.frame->setTitle(title());
    const AgencyBlocks b = blocks();
    // Without a record every block is hidden and the render ends here, so the block methods below
    // may read *m_record freely.
    if (!m_record) {
        for (QWidget *w : {m_data, m_finance, static_cast<QWidget *>(m_adjust), static_cast<QWidget *>(m_withdraw), m_team, m_streamersBox})
            w->hide();
        return;
    }
    _renderData(b, force);
    m_finance->setVisible(b.finance);
    m_adjust->setVisible(b.adjustEarnings);
    QPointer<AgencyDetail> self(this);
    // While an adjustment runs the button gets an empty action, so a second tap starts nothing.
    // The label and icon are passed again along with it.
    m_adjust->setParams({.label = I18n::t(QStringLiteral("Ajustar ganhos")),
                         .onTap = m_adjusting ? std::function<void()>() : std::function<void()>([self] {
                             if (self)
                                 detach(self->adjust());
                         }),
                         .icon = kDetailTune});
    m_withdraw->setVisible(b.withdraw);
    _renderTeam(b, force);
    _renderStreamers(b, force);
}

void AgencyDetail::_renderData(const AgencyBlocks &b, bool force)
{
    m_data->setVisible(b.data);
    if (!b.data)
        return;
    // Only what this block reads decides whether it is built again (a flag chip leaves it as it is).
    QJsonObject sig = *m_record;
    // These lists are left out of the comparison, so a change in them alone does not rebuild this
    // block.
    for (const char *list : {"members", "streamers", "invites"})
        sig.remove(QLatin1String(list));
    // The two rights are added because they can change while the record stays the same. The "~"
    // sets them apart from the record's own keys.
    sig.insert(QStringLiteral("~review"), b.review);
    sig.insert(QStringLiteral("~split"), b.adjustSplit);
    // QJsonObject keeps its keys sorted, so equal contents give equal bytes, whatever order the
    // server sent them in.
    const QByteArray dataSig = QJsonDocument(sig).toJson(QJsonDocument::Compact);
    if (!force && dataSig == m_dataSig)
        return;
    m_dataSig = dataSig;
    auto *lay = static_cast<QVBoxLayout *>(m_data->layout());
    // takeAt hands over the layout item but not its widget, so both are disposed of.
    while (QLayoutItem *item = lay->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // A change made in the review card leads here from that card's own callback, so
            // deleting it at once would destroy the object still running.
            w->deleteLater();
        }
        delete item;
    }
    const QJsonObject &r = *m_record;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPointer<AgencyDetail> self(this);
    const QString status = Json::str(r, u"status");
    const bool approved = status == QLatin1String("APPROVED");
    const bool active = Json::isTrue(r, u"isActive");
    if (b.review) {
        auto *review = new AgencyReview(r, [self](const QJsonObject &changed) {
            // The ticket is taken when the change arrives, so a load asked for earlier but
            // answered later cannot put the old record back.
            if (self)
                self->accept(self->nextTicket(), changed);
        });
        review->setObjectName(QStringLiteral("AgencyReview"));
        lay->addWidget(review);
    } else {
        auto *inner = new QWidget;
        QVBoxLayout *il = AgencyUi::column(inner, 12);
        // An approved, active agency shows no status. An approved but inactive one gets the red
        // line, and any other status its chip, whatever isActive says.
        if (!(approved && active)) {
            if (approved) {
                il->addWidget(detailLine(I18n::t(QStringLiteral("Inativa")), ZomlyTheme::body(14, 800, kDetailRed),
                                         QStringLiteral("agencyInactive")));
            } else {
                auto *chipRow = new QHBoxLayout;
                auto *chip = new AgencyStatusChip(r.value(u"status"));
                chip->setObjectName(QStringLiteral("agencyStatus"));
                chipRow->addWidget(chip);
                chipRow->addStretch(1);
                il->addLayout(chipRow);
            }
        }
        il->addWidget(new AgencyCompany(r));
        auto *card = new Panel({.child = inner});
        card->setObjectName(QStringLiteral("agencyCard"));
        lay->addWidget(card);
    }
    // Empty entries are skipped, so the separator stands only between two values: an agency with
    // just a phone shows the phone alone.
    QStringList contact;
    for (const char *key : {"email", "phone"})
        if (const QString v = Json::str(r, QString::fromLatin1(key)); !v.isEmpty())
            contact << v;
    if (!contact.isEmpty())
        lay->addWidget(detailLine(contact.join(QStringLiteral(" · ")), ZomlyTheme::body(13.5, 500, pal.muted),
                                  QStringLiteral("agencyContact")));
    // The card branch above has its own inactive line, and this one serves the review branch. Only
    // one of them can exist at a time, so the shared object name stays unique.
    if (b.review && approved && !active)
        lay->addWidget(detailLine(I18n::t(QStringLiteral("Inativa")), ZomlyTheme::body(14, 800, kDetailRed),
                                  QStringLiteral("agencyInactive")));
    // Stays null for those who may not adjust the split, and the heading then has no action.
    AgencyUi::TextAction *adjustSplit = nullptr;
    if (b.adjustSplit) {
        adjustSplit = new AgencyUi::TextAction(I18n::t(QStringLiteral("Ajustar")), AgencyIcons::edit, pal.yellow, [self] {
            if (self)
                detach(self->editSplit());
        });
        adjustSplit->setObjectName(QStringLiteral("splitEdit"));
    }
    auto *heading = new SectionTitle(I18n::t(QStringLiteral("Divisão dos presentes")), adjustSplit);
    lay->addWidget(heading);
    lay->addWidget(splitTiles(r));
    lay->addWidget(detailLine(Json::isTrue(r, u"customSplit") ? I18n::t(QStringLiteral("Percentual próprio desta agência."))
                                                               : I18n::t(QStringLiteral("Segue o parâmetro geral da plataforma.")),
                              ZomlyTheme::body(12.5, 500, pal.dim), QStringLiteral("splitNote")));
}

// If tickets 3 and 4 are out and 4 answers first, m_shown is 4 and the late reply to 3 is dropped.
// An empty or non-object reply is dropped too, which leaves the last good record on screen.
// Returns whether the reply was taken.
bool AgencyDetail::accept(int ticket, const std::optional<QJsonValue> &reply)
{
    if (!reply || !reply->isObject() || !Ui::mounted(this) || ticket < m_shown)
        return false;
    m_shown = ticket;
    m_record = reply->toObject();
    _render();
    return true;
}

QCoro::Task<void> AgencyDetail::load()
{
    QPointer<AgencyDetail> self(this);
    // Taken before the request goes out, so replies rank by when they were asked for, not by when
    // they arrive.
    const int ticket = nextTicket();
    auto call = Message::guard(this, Api::getOne(QStringLiteral("/agency/"), m_id));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    accept(ticket, reply);
}

// Takes over the screen: it is pushed, or deleted here when there is no navigator to receive it.
// The record is loaded again after the screen closes, as what was done there may have changed it.
QCoro::Task<void> AgencyDetail::open(QWidget *screen)
{
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!screen)
        co_return;
    if (!nav) {
        delete screen;
        co_return;
    }
    QPointer<AgencyDetail> self(this);
    screen->setProperty("zomly.backButton", true);
    auto pushed = nav->pushForResult(screen);
    co_await std::move(pushed);
    if (!self || !Ui::mounted(self))
        co_return;
    auto again = load();
    co_await std::move(again);
}

QCoro::Task<void> AgencyDetail::adjust()
{
    // One run at a time: the flag stops a second call even if a tap arrives before the button is
    // rendered without its action.
    if (m_adjusting || !m_record)
        co_return;
    QPointer<AgencyDetail> self(this);
    m_adjusting = true;
    _render();
    const QJsonValue name = m_record->value(u"tradeName");
    // A trade name that is not text goes through idText, so the label is still a string.
    const QString label = name.isString() ? name.toString() : AgencyUi::idText(name);
    auto run = adjustEarnings(this, label, std::nullopt, m_id);
    co_await std::move(run);
    // The page may have gone while the adjustment was open, so the flag is reset only if it is
    // still there. The record is not fetched again here, only the button restored.
    if (!self)
        co_return;
    m_adjusting = false;
    _render();
}

// Opens with the agency's own shares, not the ones in force, so an agency that follows the general
// split sees blanks. Nothing is checked while typing; the texts are read and tested in
// agencySplitCall once the dialog is confirmed.
QCoro::Task<void> AgencyDetail::editSplit()
{
    if (!m_record)
        co_return;
    QPointer<AgencyDetail> self(this);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *content = new QWidget;
    QVBoxLayout *col = AgencyUi::column(content, 10);
    col->addWidget(detailLine(I18n::t(QStringLiteral("Deixe em branco para usar o parâmetro geral. Vale para os presentes daqui em diante.")),
                              ZomlyTheme::body(13, 500, pal.muted)));
    // The typed texts outlive the dialog's content, which goes as it closes.
    auto typed = std::make_shared<QPair<QString, QString>>(prefill(m_record->value(u"ownAgencyPercent")),
                                                          prefill(m_record->value(u"ownStreamerPercent")));
    auto *agencyText = new TextController(typed->first, content);
    auto *streamerText = new TextController(typed->second, content);
    // The shared pair is captured by value, so each connection keeps it alive, and it is still
    // whole when the texts are read after the dialog has closed.
    connect(agencyText, &TextController::changed, agencyText, [typed](const QString &t) { typed->first = t; });
    connect(streamerText, &TextController::changed, streamerText, [typed](const QString &t) { typed->second = t; });
    auto *agency = new Field({.controller = agencyText, .label = I18n::t(QStringLiteral("% da agência")), .keyboard = QStringLiteral("decimal")});
    agency->setObjectName(QStringLiteral("splitAgency"));
    auto *streamer = new Field({.controller = streamerText, .label = I18n::t(QStringLiteral("% do streamer")), .keyboard = QStringLiteral("decimal")});
    streamer->setObjectName(QStringLiteral("splitStreamer"));
    col->addWidget(agency);
    col->addWidget(streamer);
    auto asking = StaffDialog::ask(this, I18n::t(QStringLiteral("Divisão desta agência")), content, I18n::t(QStringLiteral("Salvar")),
                                   false, QStringLiteral("splitDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !Ui::mounted(self))
        co_return;
    // Taken after the dialog closes: a load started while it was open would otherwise hold the
    // newer ticket, and its record would win over the saved one.
    const int ticket = nextTicket();
    auto call = Message::guard(this, agencySplitCall(m_id, typed->first, typed->second));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    // The reply to the save is treated as the whole agency record and replaces the one shown, so
    // no further load is needed.
    accept(ticket, reply);
}
