/*
 * Shows a streamer's club in a sheet, either to a viewer, who can join, light the badge and follow
 * the day's tasks, or to its owner, who can rename the club and page through the members. The
 * service's reply in m_data is the source of what is drawn: load() stores it, and refresh() throws
 * the old body away and builds a new one from the current state. Sending the gift and renaming
 * both end by loading again rather than editing m_data. The requests are coroutines that may
 * outlive the sheet, so after a wait they go through a QPointer before touching it.
 */
#include "component/Member/MembersSheet.h"

#include "component/Level/LevelBadge.h"
#include "component/LiveExtras/GiftSend.h"
#include "component/Member/Member.h"
#include "component/Member/MemberBadge.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/IconView.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kSheetFill = 0xFF0D0A16;
constexpr QRgb kAmber = 0xFFFFC24A;
constexpr QRgb kGreen = 0xFF2EE59D;
constexpr QRgb kOrange = 0xFFFF7A1A;
constexpr QRgb kGrey = 0xFFA8A0B4;
constexpr Icon kHeart = 0xe87d;
constexpr Icon kSun = 0xe518;       // wb_sunny
constexpr Icon kCheck = 0xe5ca;
constexpr Icon kBadge = 0xea67;     // military_tech
constexpr Icon kEye = 0xe8f4;
constexpr Icon kChat = 0xe0ca;
constexpr Icon kHeartLine = 0xe87e;
constexpr Icon kShare = 0xe80d;

// Decodes the literal as UTF-8, since several of the Portuguese texts passed here contain accents,
// and wraps the single argument in the list I18n::t() takes.
QString tr1(const char *text, const QVariant &arg) { return I18n::t(QString::fromUtf8(text), QVariantList() << arg); }

QJsonObject mapOf(const QJsonObject &o, QStringView key) { return Json::map(o, key); }

// Plain text is forced because QLabel otherwise guesses the format, and a club name containing
// tags would be rendered as markup.
QLabel *label(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    applyStyle(l, style, color);
    return l;
}

// The rule is bound to the object name, so the fill and radius don't spread to the widgets inside.
// The styled-background attribute lets a bare QWidget paint them.
QWidget *panel(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("memberPanel"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#memberPanel{background:rgba(255,255,255,0.06);border-radius:16px;}"));
    return w;
}

// The level bar: 8 high, rounded, on a faint white track.
class ProgressBar : public QWidget
{
public:
    ProgressBar(double fraction, QColor color, QWidget *parent) : QWidget(parent), m_f(fraction), m_c(color)
    {
        setObjectName(QStringLiteral("memberProgress"));
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 26));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        if (m_f <= 0)
            return;
        p.setBrush(m_c);
        // The fill is at least 8 wide, twice the corner radius, so a small share still looks like
        // a round dot: 1 % of 300 is 3 and is drawn as 8. A share of zero or less has already
        // returned and leaves the bare track.
        p.drawRoundedRect(QRectF(0, 0, std::max(8.0, width() * m_f), height()), 4, 4);
    }

private:
    double m_f;
    QColor m_c;
};

} // namespace

// m_data is still empty here, so this first refresh() builds the waiting view. The caller has to
// start load() itself, as open() does.
MembersSheet::MembersSheet(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("membersSheet"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(16, 10, 16, 16);
    refresh();
}

QCoro::Task<void> MembersSheet::open(QWidget *context, std::optional<QString> liveId, std::function<void()> onRecharge,
                                     QJsonObject streamer,
                                     std::function<void(const std::optional<QJsonObject> &)> onChanged)
{
    auto *sheet = new MembersSheet({streamer, liveId, std::move(onRecharge), std::move(onChanged)});
    // Always its 82 % of the screen, whatever the content.
    QScrollArea *scroll = tallSheetScroll(sheet, 100000);
    auto shown = Sheet::open(context, scroll, true, 0.82, QColor(kSheetFill));
    // The request runs detached beside the open sheet, so this coroutine waits on the sheet's own
    // task and the waiting view can be seen while the reply is on its way.
    detach(sheet->load());
    co_await std::move(shown);
}

// ---- texts

QString MembersSheet::priceText(const QJsonObject &data)
{
    const auto gift = Json::map(data.value(u"gift"));
    const qint64 price = gift ? Json::integer(*gift, u"coins", 1) : 1;
    return price == 1 ? I18n::t(QStringLiteral("1 moeda")) : tr1("{0} moedas", Format::coins(price));
}

// Singular and plural are separate translation keys. Exactly 1 takes the singular, so 0 reads as
// "0 pontos".
QString MembersSheet::pointsText(qint64 points)
{
    return points == 1 ? I18n::t(QStringLiteral("1 ponto")) : tr1("{0} pontos", Format::coins(points));
}

// A missing or non-integer count is shown as 0 members.
QString MembersSheet::countText(const QJsonValue &count)
{
    const qint64 n = Json::integer(count).value_or(0);
    return n == 1 ? I18n::t(QStringLiteral("1 membro")) : tr1("{0} membros", Format::coins(n));
}

// The share of the way from this level's threshold to the next. With current 100, next 300 and
// points 150 it is 50 / 200 = 0.25. No next threshold, or one not above the current, gives a full
// bar, which also rules out a division by zero. Points outside the span are clamped to 0 or 1.
double MembersSheet::progressOf(const QJsonObject &me)
{
    const qint64 points = Json::integer(me, u"points", 0), current = Json::integer(me, u"current", 0);
    const auto next = Json::integer(me.value(u"next"));
    if (!next || current >= *next)
        return 1;
    // In doubles: counts from the service may be anywhere in the 64-bit range.
    return std::clamp((double(points) - double(current)) / (double(*next) - double(current)), 0.0, 1.0);
}

// With 150 points, level 4 and the next threshold at 300, the text gets 150 and 5. The subtraction
// and the level + 1 are done in doubles, because near the 64-bit limits integers would overflow;
// 'f' with 0 decimals prints the level as a whole number.
QString MembersSheet::nextText(const QJsonObject &me)
{
    const auto next = Json::integer(me.value(u"next"));
    if (!next)
        return I18n::t(QStringLiteral("Nível máximo!"));
    const qint64 level = Json::integer(me, u"level", 1), points = Json::integer(me, u"points", 0);
    const double missing = double(*next) - double(points);
    return I18n::t(QStringLiteral("Faltam {0} pontos para o nível {1}"),
                   QVariantList() << Format::coins(QJsonValue(missing)) << QString::number(double(level) + 1, 'f', 0));
}

// No figure, or more than 3 days left, gives no warning. From 3 down to 1 the text counts the
// days, and at 0 or below it says that points are already being lost.
std::optional<QString> MembersSheet::idleWarning(const QJsonObject &me)
{
    const auto left = Json::integer(me.value(u"idleDaysLeft"));
    if (!left || *left > 3)
        return std::nullopt;
    if (*left <= 0)
        return I18n::t(QStringLiteral("Você está perdendo pontos por estar parado. Interaja hoje!"));
    return tr1("Interaja em até {0} dias para não perder pontos.", QString::number(*left));
}

QString MembersSheet::perkText(qint64 level, qint64 entryLevel)
{
    QStringList parts;
    parts << (level == 1 ? I18n::t(QStringLiteral("Selo com o nome do grupo ao lado do seu nome"))
                         : I18n::t(QStringLiteral("Cor nova do selo")));
    // The entry notice belongs to the step whose ten levels, counted from its own, contain
    // entryLevel. With entryLevel 20, steps at 11 and 20 match, while 10 and 21 don't, so steps
    // ten apart show the notice at most once.
    if (level <= entryLevel && entryLevel < level + 10)
        parts << tr1("Aviso de entrada na live a partir do nível {0}", QString::number(entryLevel));
    return parts.join(QStringLiteral(" · "));
}

// Gives nothing for an unknown key, and viewerView() then leaves that task out instead of showing
// a row without a text.
std::optional<QString> MembersSheet::taskLabel(const QString &key)
{
    if (key == u"watch")
        return I18n::t(QStringLiteral("Assistir 5 minutos"));
    if (key == u"chat")
        return I18n::t(QStringLiteral("Mandar uma mensagem no chat"));
    if (key == u"like")
        return I18n::t(QStringLiteral("Curtir a live"));
    if (key == u"share")
        return I18n::t(QStringLiteral("Compartilhar a live"));
    return std::nullopt;
}

// ---- state

QJsonObject MembersSheet::club() const { return m_data ? mapOf(*m_data, u"club") : QJsonObject(); }
// Empty before the first reply and also when the reply has no map under "me"; viewerView() treats
// both as not being a member.
std::optional<QJsonObject> MembersSheet::me() const { return m_data ? Json::map(m_data->value(u"me")) : std::nullopt; }
// False until data has arrived, so the owner's view and its list request wait for the service to
// say whose club this is.
bool MembersSheet::mine() const { return m_data && Json::isTrue(*m_data, u"mine"); }

// The id may come as a string or as an integer and is turned into text for paths and request
// bodies. Another type gives an empty string.
QString MembersSheet::streamerId() const
{
    const QJsonValue id = m_p.streamer.value(u"id");
    if (id.isString())
        return id.toString();
    if (auto n = Json::integer(id))
        return QString::number(*n);
    return {};
}

QCoro::Task<void> MembersSheet::load()
{
    // The sheet can be closed and deleted during the wait. The pointer turns null then, so it is
    // tested before members are used again.
    QPointer<MembersSheet> self(this);
    const QString id = streamerId();
    auto call = Api::getOne(QStringLiteral("/member/"), id);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // Without a reply the previous data and view stay as they were, so a failed reload doesn't
    // empty the sheet.
    if (!reply || !self || !Ui::mounted(self))
        co_return;
    self->m_data = reply->toObject();
    // Drawn before the member list is asked for, so the owner sees the club's name and count
    // without waiting for the rows.
    self->refresh();
    if (self->mine()) {
        auto list = self->loadList(true);
        co_await std::move(list);
    }
}

QCoro::Task<void> MembersSheet::loadList(bool reset)
{
    // One page request at a time: two overlapping ones would compute the same page number and
    // append its rows twice.
    if (m_loading)
        co_return;
    m_loading = true;
    QPointer<MembersSheet> self(this);
    // m_page moves on after a successful reply, so a request that failed is repeated for the same
    // page. After page 2 the next is 3, and it stays 3 until it arrives.
    const int page = reset ? 0 : m_page + 1;
    try {
        QJsonObject query;
        query.insert(QStringLiteral("page"), QString::number(page));
        auto t = Api::get(QStringLiteral("/member/%1/list").arg(Api::seg(streamerId())), query);
        const QJsonValue reply = co_await std::move(t);
        if (!self || !Ui::mounted(self)) {
            if (self)
                self->m_loading = false;
            co_return;
        }
        const QJsonObject r = reply.toObject();
        // The old rows are dropped once the new first page is here; clearing them before the
        // request would leave the list empty if it failed.
        if (reset)
            self->m_rows.clear();
        self->m_rows << Json::maps(Json::list(r, u"rows"));
        self->m_page = page;
        self->m_more = Json::isTrue(r, u"more");
    } catch (...) {
        if (self && Ui::mounted(self))
            Message::error(self, std::current_exception());
    }
    // Reached after success and failure alike. The flag has to be released in both cases, or later
    // pages could no longer be loaded.
    if (self) {
        self->m_loading = false;
        if (Ui::mounted(self))
            self->refresh();
    }
}

QCoro::Task<void> MembersSheet::sendHeart()
{
    // m_busy stops a second tap while a gift is under way, which would send and charge another
    // one.
    if (!m_data || m_busy)
        co_return;
    const auto gift = Json::map(m_data->value(u"gift"));
    if (!gift)
        co_return;
    QPointer<MembersSheet> self(this);
    m_busy = true;
    // Rebuilds the view so that the button shows the busy state. This runs inside the button's own
    // click, before the first wait.
    refresh();
    QJsonObject body;
    body.insert(QStringLiteral("GiftId"), gift->value(u"id"));
    body.insert(QStringLiteral("StreamerId"), streamerId());
    if (m_p.liveId && !m_p.liveId->isEmpty())
        body.insert(QStringLiteral("LiveId"), *m_p.liveId);
    body.insert(QStringLiteral("quantity"), 1);
    // Copies in the coroutine's frame, so a callback that leads to the sheet's deletion doesn't
    // destroy the function while it is running.
    const auto onChanged = m_p.onChanged;
    const auto onRecharge = m_p.onRecharge;
    const QString nickname = SafeText::name(m_p.streamer.value(u"nickname"));
    bool sent = false;
    QJsonValue reply;
    try {
        auto t = Api::post(QStringLiteral("/wallet/gift"), body);
        reply = co_await std::move(t);
        // Reached when the post didn't throw. The follow-up stands outside the try, so an error
        // there isn't reported as a gift that failed.
        sent = true;
    } catch (const ApiException &e) {
        if (self && Ui::mounted(self)) {
            // Too few coins is answered with its own text and the recharge callback, if one was
            // given; other service errors show their own message.
            if (LiveExtras::isShortage(e)) {
                Message::show(self, I18n::t(QStringLiteral("Moedas insuficientes. Recarregue para enviar.")), true);
                if (onRecharge)
                    onRecharge();
            } else {
                Message::show(self, e.message, true);
            }
        }
    } catch (...) {
        if (self && Ui::mounted(self))
            Message::error(self, std::current_exception());
    }
    if (sent && self && Ui::mounted(self)) {
        LiveExtras::afterGift(reply);
        const auto member = Json::map(reply.toObject().value(u"member"));
        if (onChanged) {
            // The callback gets just the level and the lit state, the two values a badge is drawn
            // from. When the reply has no member map it is still called, with an empty optional.
            std::optional<QJsonObject> changed;
            if (member) {
                QJsonObject m;
                m.insert(QStringLiteral("level"), member->value(u"level"));
                m.insert(QStringLiteral("lit"), member->value(u"lit"));
                changed = m;
            }
            onChanged(changed);
        }
        if (member && Json::isTrue(*member, u"joined"))
            Message::show(self, tr1("Agora você é membro de {0}!", nickname));
        // Points, tasks and the lit state are read again from the service instead of being worked
        // out here. m_busy is still set, so the refresh inside load() keeps the button busy until
        // the end.
        auto again = self->load();
        co_await std::move(again);
    }
    // Both outcomes meet here to free the button. A refresh is needed as well, because the busy
    // state is fixed when the button is built.
    if (self && Ui::mounted(self)) {
        self->m_busy = false;
        self->refresh();
    }
}

// Without a name it first asks for one in a dialog; with a name it goes straight to saving. An
// empty string counts as a name and is sent, which is how the owner goes back to the default.
QCoro::Task<void> MembersSheet::rename(std::optional<QString> name)
{
    QPointer<MembersSheet> self(this);
    if (!name) {
        const QJsonObject c = club();
        // The field is filled just with a name the owner chose. A default name appears as the
        // placeholder instead, so saving unchanged doesn't turn it into a custom one.
        const QString initial = Json::isTrue(c, u"custom") ? Json::str(c, u"name") : QString();
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("clubNameDialog"));
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(20, 20, 20, 14);
        col->addWidget(label(I18n::t(QStringLiteral("Nome do grupo")), ZomlyTheme::display(18), Qt::white, box));
        col->addWidget(label(I18n::t(QStringLiteral("Aparece no selo dos seus membros, ao lado do nome deles. De 2 a 8 "
                                                    "letras ou números, sem espaço. Vazio usa o seu nome.")),
                             ZomlyTheme::body(13, 500), QColor(kGrey), box));
        auto *edit = new QLineEdit(initial, box);
        edit->setObjectName(QStringLiteral("clubNameField"));
        // The limit has to agree with the "/8" in the counter and with the text above the field.
        edit->setMaxLength(8);
        edit->setPlaceholderText(Json::str(c, u"name"));
        edit->setInputMethodHints(Qt::ImhPreferUppercase);
        edit->setFont(ZomlyTheme::font(15, 700));
        col->addWidget(edit);
        auto *counter = label(QString(), ZomlyTheme::body(11.5, 600), QColor(kGrey), box);
        counter->setObjectName(QStringLiteral("clubNameCounter"));
        counter->setAlignment(Qt::AlignRight);
        auto count = [edit, counter] { counter->setText(QStringLiteral("%1/8").arg(edit->text().size())); };
        QObject::connect(edit, &QLineEdit::textChanged, counter, count);
        // textChanged fires on later edits, so the counter needs this first call for the initial
        // text.
        count();
        col->addWidget(counter);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        QPushButton *cancel = DialogFrame::textButton(I18n::t(QStringLiteral("Cancelar")), QColor(kGrey));
        QPushButton *save = DialogFrame::textButton(I18n::t(QStringLiteral("Salvar")), QColor(kAmber));
        save->setObjectName(QStringLiteral("clubNameSave"));
        QObject::connect(cancel, &QPushButton::clicked, box, [box] { Navigator::close(box); });
        QObject::connect(save, &QPushButton::clicked, box,
                         [box, edit] { Navigator::close(box, edit->text().trimmed()); });
        // Enter takes the same path as a click on the save button, including the trimming.
        QObject::connect(edit, &QLineEdit::returnPressed, save, &QPushButton::click);
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        col->addLayout(buttons);
        // The zero timer delays the focus until the event loop runs again, by which time
        // Dialog::open() below has been called.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        auto asked = Dialog::open(this, box);
        const QVariant v = co_await std::move(asked);
        // Tells cancelling from an empty answer: Cancel closes without a value, while saving an
        // empty field returns an empty string, which is a valid name and goes on.
        if (v.typeId() != QMetaType::QString)
            co_return;
        name = v.toString();
    }
    if (!self || !Ui::mounted(self))
        co_return;
    QJsonObject body;
    body.insert(QStringLiteral("name"), *name);
    // The body is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, while captures live in this temporary lambda, which is gone after the
    // statement although the request still runs.
    auto call = [](QJsonObject b) -> QCoro::Task<QJsonValue> {
        auto t = Api::put(QStringLiteral("/member/club"), b);
        const QJsonValue v = co_await std::move(t);
        co_return v;
    }(body);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!reply || !self || !Ui::mounted(self))
        co_return;
    // Publishes the name from the reply and not the typed one, since an empty entry is answered
    // with whatever name then applies.
    LiveClub::setName(Json::str(reply->toObject(), u"name"));
    auto again = self->load();
    co_await std::move(again);
}

// ---- view

void MembersSheet::refresh()
{
    // The old body is deleted later and not at once, because a refresh can start from a click on a
    // button inside it, as in sendHeart(). Until then it has left the layout and is hidden, so it
    // isn't seen beside the new one.
    if (m_body) {
        m_outer->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // Without data there is no header and neither view, just a centred ellipsis. Returning here
    // also lets viewerView() read m_data without a test of its own.
    if (!m_data) {
        col->addStretch();
        auto *wait = label(QStringLiteral("…"), ZomlyTheme::display(22), QColor(kGrey), m_body);
        wait->setObjectName(QStringLiteral("membersLoading"));
        wait->setAlignment(Qt::AlignCenter);
        col->addWidget(wait);
        col->addStretch();
        m_outer->addWidget(m_body);
        return;
    }
    auto *handle = new QWidget(m_body);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.25);border-radius:2px;"));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    header(col);
    if (mine())
        ownerView(col);
    else
        viewerView(col);
    col->addStretch();
    m_outer->addWidget(m_body);
}

void MembersSheet::header(QVBoxLayout *col)
{
    const QJsonObject c = club();
    // The streamer in the reply is preferred; the one given at opening stands in when the club
    // carries no such map.
    const QJsonObject person = Json::map(c.value(u"streamer")) ? mapOf(c, u"streamer") : m_p.streamer;
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new Avatar({Json::str(person, u"nickname"), Json::str(person, u"pictureUrl"), 52, false, 0, 0}, m_body));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString title = mine() ? I18n::t(QStringLiteral("Seus membros"))
                                 : tr1("Membros de {0}", SafeText::name(person.value(u"nickname")));
    auto *t = new SafeText(title, ZomlyTheme::display(18, QColor(Qt::white)), m_body);
    t->setObjectName(QStringLiteral("membersTitle"));
    t->setMaxLines(1);
    t->setElide(true);
    texts->addWidget(t);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    // A sample badge at level 1 and lit, showing what a new member gets rather than anybody's own
    // level.
    QJsonObject one;
    one.insert(QStringLiteral("level"), 1);
    one.insert(QStringLiteral("lit"), true);
    // The name is passed even when empty, which ties this badge to the club shown; without it the
    // badge would follow the open live's club.
    badges->addWidget(new MemberBadge(one, 20, Json::str(c, u"name"), false, true, m_body));
    auto *count = label(countText(c.value(u"count")), ZomlyTheme::body(12.5, 600), QColor(kGrey), m_body);
    count->setObjectName(QStringLiteral("membersCount"));
    badges->addWidget(count);
    badges->addStretch();
    texts->addLayout(badges);
    row->addLayout(texts, 1);
    col->addLayout(row);
}

// Builds one of two upper parts, progress and tasks for a member or the invitation for others, and
// then the list of levels for both. It must run with m_data set.
void MembersSheet::viewerView(QVBoxLayout *col)
{
    const auto meMap = me();
    const bool isMember = meMap && Json::isTrue(*meMap, u"member");
    const QString price = priceText(*m_data);
    const qint64 entryLevel = Json::integer(*m_data, u"entryLevel", 20);
    const QString clubName = Json::str(club(), u"name");
    QPointer<MembersSheet> self(this);
    // Stays empty when the reply offers no gift. Joining and lighting the badge share this one
    // action, as both send the same member gift.
    std::function<void()> heart;
    if (Json::map(m_data->value(u"gift")))
        heart = [self] {
            if (self)
                detach(self->sendHeart());
        };
    if (isMember) {
        const QJsonObject &m = *meMap;
        const qint64 level = Json::integer(m, u"level", 1), points = Json::integer(m, u"points", 0);
        auto *prog = panel(m_body);
        auto *pl = new QVBoxLayout(prog);
        pl->setContentsMargins(14, 12, 14, 12);
        auto *top = new QHBoxLayout;
        QJsonObject badge;
        badge.insert(QStringLiteral("level"), level);
        badge.insert(QStringLiteral("lit"), Json::isTrue(m, u"lit"));
        top->addWidget(new MemberBadge(badge, 24, clubName, false, true, prog));
        top->addStretch();
        auto *pts = label(pointsText(points), ZomlyTheme::body(13, 800), Qt::white, prog);
        pts->setObjectName(QStringLiteral("memberPoints"));
        top->addWidget(pts);
        pl->addLayout(top);
        pl->addWidget(new ProgressBar(progressOf(m), MemberLevel::colorsOf(level).second, prog));
        auto *next = label(nextText(m), ZomlyTheme::body(12, 600), QColor(kGrey), prog);
        next->setObjectName(QStringLiteral("memberNext"));
        pl->addWidget(next);
        col->addWidget(prog);

        const bool lit = Json::isTrue(m, u"lit");
        auto *litPanel = panel(m_body);
        auto *ll = new QVBoxLayout(litPanel);
        ll->setContentsMargins(14, 12, 14, 12);
        auto *lr = new QHBoxLayout;
        lr->addWidget(new IconView(kSun, 22, lit ? QColor(kAmber) : QColor(kGrey), litPanel));
        lr->addWidget(label(lit ? I18n::t(QStringLiteral("Seu selo está aceso hoje"))
                                : I18n::t(QStringLiteral("Mande um presente hoje para acender o seu selo")),
                            ZomlyTheme::body(13.5, 700), Qt::white, litPanel),
                      1);
        ll->addLayout(lr);
        if (auto warn = idleWarning(m)) {
            auto *w = label(*warn, ZomlyTheme::body(12.5, 700), QColor(kOrange), litPanel);
            w->setObjectName(QStringLiteral("memberIdle"));
            ll->addWidget(w);
        }
        // The button appears while the badge is unlit; once a reply says it is lit, the next
        // refresh builds the panel without it.
        if (!lit) {
            auto *b = new GradientButton({tr1("Acender o selo · {0}", price), heart,
                                          m_busy, kHeart},
                                         litPanel);
            b->setObjectName(QStringLiteral("memberLight"));
            ll->addWidget(b);
        }
        col->addWidget(litPanel);

        col->addWidget(label(I18n::t(QStringLiteral("Tarefas de hoje")), ZomlyTheme::body(15, 800), Qt::white, m_body));
        for (const QJsonObject &task : Json::maps(Json::list(m, u"tasks"))) {
            const QString key = Json::str(task, u"key");
            const auto text = taskLabel(key);
            if (!text)
                continue;
            const bool done = Json::isTrue(task, u"done");
            // The last case can be taken for "share" because taskLabel() has already filtered out
            // unknown keys. A new task key needs a label there and an icon here.
            const Icon icon = key == u"watch" ? kEye : key == u"chat" ? kChat : key == u"like" ? kHeartLine : kShare;
            auto *row = new QWidget(m_body);
            row->setObjectName(QStringLiteral("memberTask_") + key);
            auto *tr = new QHBoxLayout(row);
            tr->setContentsMargins(4, 2, 4, 2);
            tr->addWidget(new IconView(icon, 20, done ? QColor(kGreen) : QColor(kGrey), row));
            tr->addWidget(label(*text, ZomlyTheme::body(13.5, done ? 500 : 800), done ? QColor(kGrey) : Qt::white, row), 1);
            // A finished task trades its points for a check mark, and its text turns grey and
            // lighter in weight.
            if (done)
                tr->addWidget(new IconView(kCheck, 20, QColor(kGreen), row));
            else
                tr->addWidget(label(tr1("+{0} pontos", QString::number(Json::integer(task, u"points", 0))),
                                    ZomlyTheme::body(12.5, 800), QColor(kAmber), row));
            col->addWidget(row);
        }
        col->addWidget(label(tr1("Cada moeda em presente para {0} também vale 1 ponto.",
                                 SafeText::name(m_p.streamer.value(u"nickname"))),
                             ZomlyTheme::body(12.5, 500), QColor(kGrey), m_body));
    } else {
        auto *join = panel(m_body);
        auto *jl = new QVBoxLayout(join);
        jl->setContentsMargins(14, 14, 14, 14);
        auto *jr = new QHBoxLayout;
        jr->setSpacing(12);
        jr->addWidget(new MemberGiftIcon(40, join));
        jr->addWidget(label(I18n::t(QStringLiteral("Vire membro e apareça com o selo do grupo no chat")),
                            ZomlyTheme::body(14.5, 800), Qt::white, join),
                      1);
        jl->addLayout(jr);
        jl->addWidget(label(I18n::t(QStringLiteral("Mande o presente de membro para entrar. Depois, cada moeda em presente "
                                                   "e as tarefas do dia dão pontos para subir do nível 1 ao 50.")),
                            ZomlyTheme::body(12.5, 500), QColor(kGrey), join));
        auto *b = new GradientButton({tr1("Virar membro · {0}", price), heart,
                                      m_busy, kHeart},
                                     join);
        b->setObjectName(QStringLiteral("memberJoin"));
        jl->addWidget(b);
        col->addWidget(join);
    }

    col->addWidget(label(I18n::t(QStringLiteral("O que cada nível libera")), ZomlyTheme::body(15, 800), Qt::white, m_body));
    // Taken once before the loop; it groups the thresholds' digits in the way of the app's
    // language.
    const QLocale numbers = I18n::locale();
    for (const QJsonObject &step : Json::maps(Json::list(*m_data, u"steps"))) {
        const qint64 level = Json::integer(step, u"level", 1);
        const qint64 points = Json::integer(step, u"points", 0);
        auto *row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("memberStep"));
        row->setMinimumHeight(points > 0 ? 50 : 34); // wrapped labels get no height for their width here
        auto *sr = new QHBoxLayout(row);
        sr->setContentsMargins(0, 2, 0, 2);
        auto *left = new QWidget(row);
        // A fixed column keeps the texts of the rows aligned although their badges differ in
        // width.
        left->setFixedWidth(92);
        auto *lv = new QHBoxLayout(left);
        lv->setContentsMargins(0, 0, 0, 0);
        QJsonObject badge;
        badge.insert(QStringLiteral("level"), level);
        badge.insert(QStringLiteral("lit"), true);
        lv->addWidget(new MemberBadge(badge, 20, clubName, false, true, left));
        lv->addStretch();
        sr->addWidget(left);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *perk = label(perkText(level, entryLevel), ZomlyTheme::body(13, 800), Qt::white, row);
        perk->setObjectName(QStringLiteral("memberPerk"));
        texts->addWidget(perk);
        // A step that costs nothing has no second line, which matches the smaller minimum height
        // chosen for its row above.
        if (points > 0)
            texts->addWidget(label(tr1("{0} pontos", numbers.toString(points)), ZomlyTheme::body(12, 500), QColor(kGrey), row));
        sr->addLayout(texts, 1);
        col->addWidget(row);
    }
    // Shown to members only, since they have points to lose. Without figures in the reply it
    // states 14 days and 2 %.
    if (isMember)
        col->addWidget(label(I18n::t(QStringLiteral("Depois de {0} dias sem interagir, o membro perde {1}% dos pontos por dia."),
                                     QVariantList() << QString::number(Json::integer(*m_data, u"idleDays", 14))
                                                    << QString::number(Json::integer(*m_data, u"decayPercent", 2))),
                             ZomlyTheme::body(12, 500), QColor(kGrey), m_body));
}

// The rename panel and the explanation come first, then the rows gathered so far from the pages in
// m_rows, so a rebuild doesn't ask the service again.
void MembersSheet::ownerView(QVBoxLayout *col)
{
    const QJsonObject c = club();
    const QString clubName = Json::str(c, u"name");
    QPointer<MembersSheet> self(this);
    auto *name = panel(m_body);
    auto *nl = new QHBoxLayout(name);
    nl->setContentsMargins(14, 12, 10, 12);
    nl->addWidget(new IconView(kBadge, 24, QColor(kOrange), name));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(I18n::t(QStringLiteral("Nome do grupo")), ZomlyTheme::body(11.5, 600), QColor(kGrey), name));
    auto *current = label(clubName, ZomlyTheme::body(15, 800), Qt::white, name);
    current->setObjectName(QStringLiteral("clubName"));
    texts->addWidget(current);
    nl->addLayout(texts, 1);
    QPushButton *change = DialogFrame::textButton(I18n::t(QStringLiteral("Trocar")), QColor(kAmber));
    change->setObjectName(QStringLiteral("clubRename"));
    // The panel is the connection's context, so the link ends when a refresh deletes it. The
    // pointer is tested before the sheet is used.
    QObject::connect(change, &QPushButton::clicked, name, [self] {
        if (self)
            detach(self->rename());
    });
    nl->addWidget(change);
    col->addWidget(name);
    col->addWidget(label(I18n::t(QStringLiteral("Quem manda o presente de membro vira seu membro. Cada moeda em presente "
                                               "e as tarefas do dia na sua live dão pontos para subir de nível.")),
                         ZomlyTheme::body(12.5, 500), QColor(kGrey), m_body));
    col->addWidget(label(I18n::t(QStringLiteral("Membros por nível")), ZomlyTheme::body(15, 800), Qt::white, m_body));
    // Left out while a page is being fetched, because rows may still arrive.
    if (m_rows.isEmpty() && !m_loading) {
        auto *e = label(I18n::t(QStringLiteral("Ninguém virou membro ainda.")), ZomlyTheme::body(13.5, 600),
                        QColor(kGrey), m_body);
        e->setObjectName(QStringLiteral("membersEmpty"));
        e->setAlignment(Qt::AlignCenter);
        col->addWidget(e);
    }
    for (const QJsonObject &r : m_rows) {
        const QJsonObject user = Json::map(r, u"user");
        auto *row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("memberRow"));
        // The club name is handed over so that the badges show this club even when no live is
        // open. Level badges are switched off here.
        QHBoxLayout *h = personLine(row, user, QStringLiteral("@") + SafeText::name(user.value(u"username")),
                                    clubName, false);
        h->setContentsMargins(0, 4, 0, 4);
        // Appended after the stretching texts, so the points line up at the right edge of the
        // rows.
        h->addWidget(label(tr1("{0} pontos", Format::coins(Json::integer(r, u"points", 0))), ZomlyTheme::body(12.5, 800),
                           QColor(kAmber), row));
        col->addWidget(row);
    }
    // m_more comes from the last page that arrived, so the button goes away once the service
    // reports no further rows and stays for another try after a failed request.
    if (m_more) {
        auto *more = new GhostButton({I18n::t(QStringLiteral("Ver mais")), [self] {
                                          if (self)
                                              detach(self->loadList());
                                      }},
                                     m_body);
        more->setObjectName(QStringLiteral("membersMore"));
        col->addWidget(more);
    }
}
