/*
 * Builds the sheet from which a live calls others into a battle or a side-by-side live, and turns
 * the choices into a post to the service or, in pick-only use, into an answer for the caller. Taps
 * change the mode, format, picks and sides held by the sheet, and _rebuild then writes that state
 * to the widgets; the rows keep no state of their own beyond their id. A set m_busy locks these
 * changes while an invitation is out. open starts the loading, shows the sheet and waits for the
 * object it is closed with.
 */
#include "component/Battle/BattleInviteSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Choice.h"

#include "Navigator.h"
#include "component/Battle/BattleWidgets.h"
#include "component/Popups.h"
#include "component/ToolParts.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace BattleWidgets;

namespace {

// A scroll area as tall as its content: the sheet grows with the list until its height limit, and only
// then does the list scroll.
class ListScroll : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        // Before setWidget has run there is no content to ask, hence the null test. The frame's
        // width is added twice, for the top and the bottom edge.
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return {inner.width(), inner.height() + 2 * frameWidth()};
    }
    // A zero minimum lets the layout squeeze the list below its content, so that the scroll area
    // gives way when the sheet reaches its height limit.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// One half of the "Comigo" / "Contra" choice.
QPushButton *sideButton(const QString &label, bool left)
{
    auto *b = new QPushButton(label);
    // Qt flips a checkable button on each click, so a second tap on the chosen side unchecks it.
    // The click handler's setSide ends in Row::apply, which checks it again from the stored side.
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ZomlyTheme::font(12, 700));
    b->setFixedHeight(28);
    const QString radius = left ? QStringLiteral("border-top-left-radius:14px;border-bottom-left-radius:14px;")
                                : QStringLiteral("border-top-right-radius:14px;border-bottom-right-radius:14px;");
    // The strings go in by one arg call: %1 is the idle border, %2 the rounded outer corners, %3
    // the idle text and %4 the fill once checked, red for the left half and blue for the right.
    // HexArgb keeps the alpha of the theme colours.
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;%2background:transparent;color:%3;padding:0 10px;}"
                                    "QPushButton:checked{background:%4;border-color:%4;color:white;}")
                         .arg(ZomlyColors::border2().name(QColor::HexArgb), radius, ZomlyColors::muted().name(QColor::HexArgb),
                              (left ? QColor(0xFF, 0x2D, 0x55) : QColor(0x2D, 0x8C, 0xFF)).name(QColor::HexArgb)));
    return b;
}

// The reply's "battle" when it is a map.
std::optional<QJsonObject> battleOfReply(const std::optional<QJsonValue> &reply)
{
    // Gives none both when there is no reply and when the reply has no map under "battle"; _send
    // then leaves the sheet open.
    return reply ? Json::map(Battle::_map(*reply).value(u"battle")) : std::nullopt;
}

} // namespace

// One available streamer: avatar, name and audience; "Chamar" (or progress) for one live, the side choice
// and a checkbox for several.
class BattleInviteSheet::Row : public QWidget
{
public:
    Row(BattleInviteSheet *sheet, const QJsonObject &row) : m_sheet(sheet)
    {
        setObjectName(QStringLiteral("opponent"));
        setCursor(Qt::PointingHandCursor);
        const QJsonObject streamer = Battle::_map(row.value(u"streamer"));
        m_id = LiveParts::textOf(streamer.value(u"id")).value_or(QString());
        setProperty("streamerId", m_id);
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 4, 0, 4);
        lay->setSpacing(12);
        auto *avatar = new Avatar({.nickname = Json::str(streamer, u"nickname"), .pictureUrl = Json::str(streamer, u"pictureUrl"),
                                   .size = 42});
        // The avatar and the texts let the mouse through, so a tap on them lands on the row and
        // toggles it like a tap on its empty space.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new SafeText(SafeText::name(streamer.value(u"nickname")), ZomlyTheme::body(15, 700, ZomlyColors::text()));
        name->setObjectName(QStringLiteral("name"));
        name->setMaxLines(1);
        name->setElide(true);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        const QJsonValue viewers = row.value(u"viewers");
        // A missing or non-numeric audience is shown as 0.
        const QString watching = Format::compact(Json::number(viewers) ? viewers : QJsonValue(0));
        auto *sub = new SafeText(Json::isTrue(row, u"following") ? I18n::t("Você segue · {0} assistindo", {watching})
                                                                : I18n::t("{0} assistindo", {watching}),
                                 ZomlyTheme::body(12.5, 400, ZomlyColors::muted()));
        sub->setMaxLines(1);
        sub->setElide(true);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
        lay->addLayout(texts, 1);

        m_spinner = new ToolSpinner(20);
        lay->addWidget(m_spinner);
        m_call = DialogFrame::textButton(I18n::t("Chamar"), ZomlyColors::yellow());
        m_call->setObjectName(QStringLiteral("call"));
        // invite takes the id by value, so the detached task has its own copy and doesn't depend
        // on this row while it waits.
        connect(m_call, &QPushButton::clicked, this, [this] { detach(m_sheet->invite(m_id)); });
        lay->addWidget(m_call);

        m_sides = new QWidget;
        m_sides->setObjectName(QStringLiteral("sides"));
        auto *sides = new QHBoxLayout(m_sides);
        sides->setContentsMargins(0, 0, 0, 0);
        sides->setSpacing(0);
        m_with = sideButton(I18n::t("Comigo"), true);
        m_with->setObjectName(QStringLiteral("with"));
        m_against = sideButton(I18n::t("Contra"), false);
        m_against->setObjectName(QStringLiteral("against"));
        connect(m_with, &QPushButton::clicked, this, [this] { m_sheet->setSide(m_id, 0); });
        connect(m_against, &QPushButton::clicked, this, [this] { m_sheet->setSide(m_id, 1); });
        sides->addWidget(m_with);
        sides->addWidget(m_against);
        lay->addWidget(m_sides);
        m_pick = new PickBox;
        m_pick->setObjectName(QStringLiteral("pick"));
        // Listens to clicked, which setChecked doesn't emit. With toggled, each setChecked in
        // apply would come back here and change the picks again.
        connect(m_pick, &QCheckBox::clicked, this, [this] { m_sheet->toggle(m_id); });
        lay->addWidget(m_pick);
    }

    const QString &id() const { return m_id; }

    // Reads everything from the sheet and changes only this row's widgets, so it can run any
    // number of times. _fillRows calls it on each row after every rebuild.
    void apply()
    {
        const bool multi = m_sheet->multi();
        const std::optional<QString> &busy = m_sheet->busy();
        const bool picked = m_sheet->picked().contains(m_id);
        // m_busy holds a streamer's id, "random" or "many". Only the row whose id matches swaps
        // its button for the spinner; during a random draw the rows keep "Chamar", but disabled.
        m_spinner->setVisible(!multi && busy == m_id);
        m_call->setVisible(!multi && busy != m_id);
        m_call->setEnabled(!busy);
        m_sides->setVisible(multi && picked && m_sheet->format().teams());
        // A streamer with no stored side counts as 1, "Contra", the same default that inviteMany
        // uses.
        const int side = m_sheet->teams().value(m_id, 1);
        m_with->setChecked(side == 0);
        m_against->setChecked(side != 0);
        m_with->setEnabled(!busy);
        m_against->setEnabled(!busy);
        m_pick->setVisible(multi);
        m_pick->setChecked(picked);
        // A picked row can be unpicked even when the seats are full, while an unpicked one needs a
        // free seat. This also keeps the box honest: toggle returns without a rebuild when no seat
        // is left, which would leave a box that Qt had just ticked.
        m_pick->setEnabled(!busy && (picked || m_sheet->openSeats() > 0));
    }

protected:
    // The row takes its own press: it must not reach the backdrop behind the sheet.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // Acts on release and only inside the row, so dragging off before letting go cancels the tap.
    // The row itself stays enabled while its buttons are not; toggle therefore checks the busy
    // state and the free seats again.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_sheet->multi())
            m_sheet->toggle(m_id);
    }

private:
    // Not owned. The row becomes a child of the sheet's list when _fillRows inserts it, so it is
    // destroyed along with the sheet.
    BattleInviteSheet *m_sheet;
    QString m_id;
    ToolSpinner *m_spinner;
    QPushButton *m_call;
    QWidget *m_sides;
    QPushButton *m_with;
    QPushButton *m_against;
    QCheckBox *m_pick;
};

// Answers with the battle made by _send or, with pickOnly, with the pick itself: a map holding
// either "StreamerId" or "random". Any other closing value, such as that of a dismissal, gives
// none.
QCoro::Task<std::optional<QJsonObject>> BattleInviteSheet::open(QWidget *context, QString liveId, bool pickOnly)
{
    auto *sheet = new BattleInviteSheet(liveId, pickOnly);
    // Started before the sheet is shown and not awaited, so the sheet opens with its spinner while
    // the list is fetched.
    detach(sheet->load());
    auto shown = Sheet::open(context, sheet, true, kHeightFraction, QColor());
    const QVariant chosen = co_await std::move(shown);
    if (chosen.typeId() != QMetaType::QJsonObject)
        co_return std::nullopt;
    const QJsonObject answer = chosen.toJsonObject();
    co_return answer;
}

// Creates the fixed widgets once; texts, visibility and handlers that depend on the state are left
// to _rebuild. With pickOnly the mode is "battle" from the start, so the two cards stay hidden,
// and neither the back button nor the format chips are made.
BattleInviteSheet::BattleInviteSheet(QString liveId, bool pickOnly, QWidget *parent)
    : UiView(parent), m_liveId(std::move(liveId)), m_pickOnly(pickOnly)
{
    setObjectName(QStringLiteral("BattleInviteSheet"));
    if (pickOnly)
        m_mode = QStringLiteral("battle");
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 18);
    lay->setSpacing(8);

    m_choice = new QWidget;
    auto *choice = new QVBoxLayout(m_choice);
    choice->setContentsMargins(20, 0, 20, 0);
    choice->setSpacing(10);
    choice->addWidget(new SafeText(I18n::t("Conectar com outras lives"), ZomlyTheme::display(18, ZomlyColors::text())));
    choice->addWidget(new SafeText(I18n::t("O que vocês querem fazer?"), ZomlyTheme::body(13, 400, ZomlyColors::muted())));
    // The key serves both as the card's object name and as the mode passed to choose, so it must
    // match the strings compared with m_mode elsewhere. The click handler copies it, since the
    // parameter is gone once the card is built.
    const auto card = [this](const QString &key, Icon icon, const Gradient &gradient, const QString &title, const QString &text) {
        auto *b = new TapButton;
        b->setObjectName(key);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:18px;background:%2;text-align:left;}")
                             .arg(ZomlyColors::border().name(QColor::HexArgb), ZomlyColors::surface2().name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(b);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        row->addWidget(new GradientIcon(icon, gradient, 44), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *t = new SafeText(title, ZomlyTheme::body(15, 800, ZomlyColors::text()));
        // As in the rows, the labels pass the mouse on, here so that the button beneath them gets
        // the click.
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *d = new SafeText(text, ZomlyTheme::body(12.5, 400, ZomlyColors::muted()));
        d->setWordWrap(true);
        d->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(t);
        texts->addWidget(d);
        row->addLayout(texts, 1);
        row->addWidget(iconLabel(kChevron, ZomlyColors::muted(), 22));
        connect(b, &QPushButton::clicked, this, [this, key] { choose(key); });
        return b;
    };
    choice->addWidget(card(QStringLiteral("battle"), kBolt, ZomlyPalette::brandGradient, I18n::t("Batalha"),
                           I18n::t("De 2 a 4 lives: 1 contra 1, cada um por si, 2 contra 1 ou 2 contra 2. Quem receber mais moedas em presentes vence.")));
    choice->addWidget(card(QStringLiteral("together"), kPeople, blueGradient(), I18n::t("Live juntos"),
                           I18n::t("De 2 a 4 lives lado a lado conversando, sem placar. A batalha pode começar depois.")));
    lay->addWidget(m_choice);

    m_inviting = new QWidget;
    auto *inviting = new QVBoxLayout(m_inviting);
    inviting->setContentsMargins(20, 0, 20, 0);
    inviting->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    if (!pickOnly) {
        auto *back = new IconButton(Icons::back, [this] { _back(); }, 20);
        back->setObjectName(QStringLiteral("back"));
        back->setToolTip(I18n::t("Voltar"));
        head->addWidget(back);
        m_back = back;
    }
    m_headIcon = iconLabel(kBolt, ZomlyPalette::primary, 22);
    head->addWidget(m_headIcon);
    m_title = new SafeText({}, ZomlyTheme::display(18, ZomlyColors::text()));
    m_title->setObjectName(QStringLiteral("title"));
    head->addWidget(m_title, 1);
    inviting->addLayout(head);
    if (!pickOnly) {
        m_chips = new WrapRow(8);
        m_chips->setObjectName(QStringLiteral("formats"));
        inviting->addWidget(m_chips);
    }
    m_help = new SafeText({}, ZomlyTheme::body(13, 400, ZomlyColors::muted()));
    m_help->setObjectName(QStringLiteral("help"));
    m_help->setWordWrap(true);
    inviting->addWidget(m_help);
    // This button and the send button start with an icon only; _rebuild supplies label, progress
    // and tap handler through their params.
    m_random = new GradientButton({.icon = kDice});
    m_random->setObjectName(QStringLiteral("random"));
    inviting->addWidget(m_random);
    m_send = new GradientButton({.icon = kSend});
    m_send->setObjectName(QStringLiteral("send"));
    inviting->addWidget(m_send);
    lay->addWidget(m_inviting);

    m_scroll = new ListScroll;
    m_scroll->setObjectName(QStringLiteral("list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    auto *listBox = new QWidget;
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(20, 0, 20, 0);
    m_list->setSpacing(6);
    // Must stay the last item: _fillRows inserts at count() - 1, which is the place just before
    // it.
    m_list->addStretch(1);
    m_scroll->setWidget(listBox);
    // setWidget fills the list's background; the sheet's own shows through instead.
    listBox->setAutoFillBackground(false);
    lay->addWidget(m_scroll, 1);
    // Has to come last, because _rebuild uses nearly all the widgets made above without testing
    // them; only the back button and the chips may be null.
    _rebuild();
}

// The formats offered as chips, in their order on screen. A battle of three or four comes both as
// each for themselves and in teams; "together" has no sides, so there only the number of lives
// differs.
QList<BattleFormat> BattleInviteSheet::_formats() const
{
    const QString solo = QStringLiteral("SOLO"), teams = QStringLiteral("TEAMS");
    if (m_mode == u"together")
        return {{2, solo}, {3, solo}, {4, solo}};
    return {{2, solo}, {3, solo}, {3, teams}, {4, solo}, {4, teams}};
}

QString BattleInviteSheet::_chipLabel(const BattleFormat &f) const
{
    if (m_mode == u"together")
        return f.size() == 2 ? I18n::t("2 lives") : I18n::t("{0} lives", {f.size()});
    return Battle::battleFormatName(f.kind(), f.size());
}

// Starts the mode afresh, even when it is the one just left through _back: format, picks and sides
// are dropped. The loaded opponents stay, so nothing is fetched again.
void BattleInviteSheet::choose(const QString &mode)
{
    if (m_busy)
        return;
    m_mode = mode;
    m_format = BattleFormat();
    m_picked.clear();
    m_teams.clear();
    _rebuild();
}

// Clears only the mode, which brings the two cards back; the old picks remain unseen until choose
// empties them.
void BattleInviteSheet::_back()
{
    if (m_busy || m_pickOnly)
        return;
    m_mode.reset();
    _rebuild();
}

void BattleInviteSheet::setFormat(const BattleFormat &format)
{
    if (m_busy || m_pickOnly)
        return;
    m_format = format;
    // One seat belongs to the own live, so size - 1 picks fit. Going from four lives to three with
    // A, B and C picked drops C, the latest, together with its side; A and B keep theirs.
    while (m_picked.size() > m_format.size() - 1)
        m_teams.remove(m_picked.takeLast());
    _rebuild();
}

// Picks or unpicks a streamer, keeping m_picked and m_teams in step: an id leaves both at once, so
// a later pick of it gets a new default side.
void BattleInviteSheet::toggle(const QString &streamerId)
{
    if (m_busy || !multi())
        return;
    if (m_picked.contains(streamerId)) {
        m_picked.removeAll(streamerId);
        m_teams.remove(streamerId);
    } else if (openSeats() > 0) {
        m_picked.append(streamerId);
        // The size is read after the append, so 1 means the first pick, which goes to the own
        // team; later ones go against. Picking A, B and C gives 0, 1, 1. Dropping A and picking D
        // then gives 1, 1, 1, as D is the third, so sides can need a change by hand.
        m_teams.insert(streamerId, m_picked.size() == 1 ? 0 : 1);
    } else {
        return;
    }
    _rebuild();
}

// Moves one picked streamer and leaves the others where they are, so the teams may be uneven for a
// while; inviteMany checks them on sending. Any side but 0 is stored as 1.
void BattleInviteSheet::setSide(const QString &streamerId, int side)
{
    if (m_busy || !m_picked.contains(streamerId))
        return;
    m_teams.insert(streamerId, side == 0 ? 0 : 1);
    _rebuild();
}

// Brings all widgets in line with the state. Every method that changes the mode, format, picks,
// sides, rows or busy state must end here, or the screen shows the old one.
void BattleInviteSheet::_rebuild()
{
    m_choice->setVisible(!m_mode);
    m_inviting->setVisible(bool(m_mode));
    m_scroll->setVisible(bool(m_mode));
    const bool together = m_mode == u"together";
    const bool busy = bool(m_busy);
    m_headIcon->setText(Icons::text(together ? kPeople : kBolt));
    m_title->setText(m_pickOnly ? I18n::t("Chamar outra pessoa") : together ? I18n::t("Live juntos") : I18n::t("Batalha"));
    if (m_back)
        m_back->setEnabled(!busy);

    if (m_chips && m_mode && m_chipsFor != m_mode) {
        // Chips are made again only for a different mode, since their formats and labels depend on
        // it. Going back and choosing the same mode keeps them. The button list is emptied first,
        // so the loop below doesn't touch replaced chips.
        m_chipsFor = m_mode;
        m_chipButtons.clear();
        QList<QWidget *> items;
        for (const BattleFormat &f : _formats()) {
            auto *b = new Chip(_chipLabel(f));
            b->setObjectName(QStringLiteral("format:%1:%2").arg(f.size()).arg(f.kind()));
            connect(b, &Chip::clicked, this, [this, f] { setFormat(f); });
            m_chipButtons.append({f, b});
            items.append(b);
        }
        // Only a card or the back button changes the mode, so no chip is the sender of this change.
        m_chips->setItems(items);
    }
    for (const auto &[f, b] : std::as_const(m_chipButtons)) {
        // Set from m_format on each pass, which also corrects a chip that changed its own look
        // when tapped.
        b->setChecked(f == m_format);
        b->setEnabled(!busy);
    }

    const int seats = m_format.size() - 1;
    if (m_pickOnly)
        m_help->setText(I18n::t("Escolha quem entra na vaga aberta."));
    else if (multi())
        m_help->setText(m_format.teams()
                            ? I18n::t("Escolha até {0} lives e o time de cada uma. As vagas que sobrarem são sorteadas.", {seats})
                            : I18n::t("Escolha até {0} lives. As vagas que sobrarem são sorteadas.", {seats}));
    else
        m_help->setText(together ? I18n::t("Quem assiste as duas lives vê vocês lado a lado. A batalha pode começar quando os dois quiserem.")
                                 : I18n::t("Quem receber mais moedas em presentes durante a batalha vence. Quem assiste as duas lives vê vocês lado a lado."));

    // Starts from the button's current params so that the icon given in the constructor survives;
    // only label, progress and handler are replaced.
    GradientButton::Params send = m_send->params();
    send.label = openSeats() > 0 ? I18n::t("Enviar convites ({0} sorteados)", {openSeats()}) : I18n::t("Enviar convites");
    send.busy = m_busy == u"many";
    // An empty handler while busy makes further taps do nothing; inviteMany tests m_busy as well.
    send.onTap = busy ? std::function<void()>() : std::function<void()>([this] { detach(inviteMany()); });
    m_send->setParams(send);
    m_send->setVisible(multi());
    GradientButton::Params random = m_random->params();
    random.label = together ? I18n::t("Sortear uma live") : I18n::t("Sortear adversário");
    random.busy = m_busy == u"random";
    random.onTap = busy ? std::function<void()>() : std::function<void()>([this] { detach(invite(std::nullopt)); });
    m_random->setParams(random);
    m_random->setVisible(!multi());
    _fillRows();
}

void BattleInviteSheet::_fillRows()
{
    const bool together = m_mode == u"together";
    // The list is made again only when what it shows changes (loading, the empty text of a mode, the
    // rows); picks and the busy state are re-applied to the rows it has.
    const QString shows = !m_rows ? QStringLiteral("loading")
                          : m_rows->isEmpty() ? QStringLiteral("empty:") + m_mode.value_or(QString())
                                              : QStringLiteral("rows");
    if (shows != m_listShows) {
        // The key is "rows" for any non-empty list, whatever it holds. Replacing m_rows with other
        // rows later would therefore need m_listShows cleared first, or the old rows would stay.
        m_listShows = shows;
        for (QWidget *w : std::as_const(m_rowWidgets)) {
            // deleteLater waits for the event loop, so the widget is hidden now to free its place
            // in the layout at once.
            w->hide();
            w->deleteLater();
        }
        m_rowWidgets.clear();
        // Emptied along with the widgets, so that apply isn't called on rows already marked for
        // deletion.
        m_opponentRows.clear();
        if (!m_rows) {
            auto *loading = new QWidget;
            loading->setObjectName(QStringLiteral("loading"));
            auto *centre = new QHBoxLayout(loading);
            centre->addWidget(new ToolSpinner, 0, Qt::AlignHCenter);
            m_rowWidgets.append(loading);
        } else if (m_rows->isEmpty()) {
            auto *none = new SafeText(together ? I18n::t("Ninguém disponível agora. Tente daqui a pouco.")
                                               : I18n::t("Ninguém disponível para batalha agora. Tente daqui a pouco."),
                                      ZomlyTheme::body(13, 400, ZomlyColors::muted()));
            none->setObjectName(QStringLiteral("empty"));
            none->setWordWrap(true);
            m_rowWidgets.append(none);
        } else {
            for (const QJsonObject &r : std::as_const(*m_rows)) {
                auto *row = new Row(this, r);
                m_opponentRows.append(row);
                m_rowWidgets.append(row);
            }
        }
        // Above the closing stretch, so that a short list keeps to the top.
        for (QWidget *w : std::as_const(m_rowWidgets))
            m_list->insertWidget(m_list->count() - 1, w);
    }
    for (Row *row : std::as_const(m_opponentRows))
        row->apply();
    // The scroll area's size hint follows its content, so the layout has to be told to ask for it
    // again.
    m_scroll->updateGeometry();
}

QCoro::Task<void> BattleInviteSheet::load()
{
    // The sheet may be closed and destroyed while the call is out; the pointer turns null then,
    // and no member may be touched after the wait.
    QPointer<BattleInviteSheet> self(this);
    auto call = Api::get(QStringLiteral("/live/battle/opponents"));
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self)
        co_return;
    m_rows = toolRows(reply);
    _rebuild();
}

// Calls one live, or a drawn one when no id is given. In pick-only use nothing is posted: the
// sheet closes with the choice, and the caller acts on it.
QCoro::Task<void> BattleInviteSheet::invite(std::optional<QString> streamerId)
{
    if (m_busy)
        co_return;
    if (m_pickOnly) {
        Navigator::close(this, streamerId ? Json::kv("StreamerId", *streamerId) : Json::kv("random", true));
        co_return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("LiveId"), m_liveId);
    body.insert(QStringLiteral("mode"), m_mode.value_or(QStringLiteral("battle")));
    if (streamerId)
        body.insert(QStringLiteral("StreamerId"), *streamerId);
    else
        body.insert(QStringLiteral("random"), true);
    // The busy mark is the streamer's id or "random", which decides whether that row or the draw
    // button shows progress.
    auto sent = _send(streamerId.value_or(QStringLiteral("random")), body);
    co_await std::move(sent);
}

QCoro::Task<void> BattleInviteSheet::inviteMany()
{
    if (m_busy || !multi())
        co_return;
    QList<int> sides;
    // Sides are listed in the order of the picks, which the seats below rely on. Without teams
    // every pick counts as 1, even if a side was stored for it under a team format.
    for (const QString &id : std::as_const(m_picked))
        sides.append(m_format.teams() ? m_teams.value(id, 1) : 1);
    const std::optional<QList<int>> seats = Battle::battleInviteTeams(m_format, sides);
    if (!seats) {
        // Raised before m_busy is set, so the picks stay editable and can be put right and sent
        // again.
        Message::show(this,
                      m_format.size() == 4 ? I18n::t("No 2 contra 2, escolha 1 pessoa para o seu time e 2 contra.")
                                           : I18n::t("No 2 contra 1, escolha 1 pessoa para o seu time e 1 contra, ou 2 contra você."),
                      true);
        co_return;
    }
    QJsonArray invites;
    // Seats match the picks by position and the rest are drawn. With three seats and one pick,
    // seat 0 carries the streamer's id, and seats 1 and 2 carry "random"; each has its team.
    for (qsizetype i = 0; i < seats->size(); ++i) {
        QJsonObject seat;
        if (i < m_picked.size())
            seat.insert(QStringLiteral("StreamerId"), m_picked[i]);
        else
            seat.insert(QStringLiteral("random"), true);
        seat.insert(QStringLiteral("team"), seats->at(i));
        invites.append(seat);
    }
    QJsonObject body;
    body.insert(QStringLiteral("LiveId"), m_liveId);
    body.insert(QStringLiteral("mode"), m_mode.value_or(QStringLiteral("battle")));
    // Sent in lower case, unlike the "TEAMS" and "SOLO" used for the formats in this class.
    body.insert(QStringLiteral("kind"), m_format.teams() ? QStringLiteral("teams") : QStringLiteral("solo"));
    body.insert(QStringLiteral("invites"), invites);
    auto sent = _send(QStringLiteral("many"), body);
    co_await std::move(sent);
}

// Shared end of invite and inviteMany: marks the sheet busy, posts, and closes it with the battle
// if the reply has one. Both arguments are taken by value, since the task outlives the caller's
// temporaries.
QCoro::Task<void> BattleInviteSheet::_send(QString busy, QJsonObject body)
{
    QPointer<BattleInviteSheet> self(this);
    // Set before the first wait, so a second tap already finds the sheet busy and can't post
    // twice.
    m_busy = busy;
    _rebuild();
    auto call = Api::post(QStringLiteral("/live/battle"), body);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // Beyond a destroyed sheet, this also stops for one that still exists but is no longer
    // mounted, so a late reply doesn't try to close it.
    if (!self || !Ui::mounted(self))
        co_return;
    // Whatever the outcome the sheet is idle again; a failure keeps it open with its picks.
    m_busy.reset();
    _rebuild();
    if (const std::optional<QJsonObject> battle = battleOfReply(reply))
        Navigator::close(this, *battle);
}
