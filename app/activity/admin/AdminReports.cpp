/*
 * Shows the reports of one status as cards and sends the staff's decisions to the server. The
 * status lives in m_status: show() changes it and load() fetches and draws the matching list. Only
 * open reports carry decision buttons. Dismissing and resolving go straight to finish(), while
 * block() asks first, blocks the account and then resolves the report through finish(), so a
 * decision that succeeds ends in a fresh list. Server calls run under a guard that gives an empty
 * result on failure, and after a wait the page's methods check that the page still exists before
 * they use it.
 */
#include "activity/admin/AdminReports.h"

#include "Navigator.h"
#include "activity/userProfile/UserProfile.h"
#include "activity/videos/VideoGrid.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPointer>

namespace {

// fromRgba() reads the number as alpha, red, green, blue, so the leading FF makes the colour fully
// opaque.
const QColor kReportRed = QColor::fromRgba(0xFFFF2D3D);
constexpr Icon kReportShield = 0xe32a; // security
constexpr Icon kReportPlay = 0xe037;   // play_arrow

// Api::seg() runs inside the coroutine, so anything it throws travels with the task to the guard
// that awaits it. The status goes out as one of the codes from labels().
QCoro::Task<QJsonValue> putReport(QString id, QString status)
{
    const QString path = QStringLiteral("/report/admin/") + Api::seg(id);
    auto call = Api::put(path, Json::kv("status", status));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Permission -2 is the level that AdminUsers::levels() lists as blocked; the two places must keep
// the same number.
QCoro::Task<QJsonValue> putBlocked(QString userId)
{
    const QString path = QStringLiteral("/user/admin/") + Api::seg(userId) + QStringLiteral("/permission");
    auto call = Api::put(path, Json::kv("permission", -2));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// A line that runs an action on a click (the reported member's name).
class ReportLink : public SafeText
{
public:
    // An empty onTap makes a plain line: the cursor stays as it is and clicks do nothing.
    ReportLink(const QString &text, const TextStyle &style, std::function<void()> onTap)
        : SafeText(text, style), m_onTap(std::move(onTap))
    {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Each pair is the status code sent to the server and its label. The list is made on each call, so
// the labels are translated at that moment.
QList<QPair<QString, QString>> AdminReports::labels()
{
    return {{QStringLiteral("OPEN"), I18n::t(QStringLiteral("Abertas"))},
            {QStringLiteral("RESOLVED"), I18n::t(QStringLiteral("Resolvidas"))},
            {QStringLiteral("DISMISSED"), I18n::t(QStringLiteral("Descartadas"))}};
}

QString AdminReports::reasonLabel(const QJsonValue &reason)
{
    // The code may come as text or as a number; 3 becomes "3" and so finds the same row as the
    // text "3". Other kinds, null included, give an empty code.
    const QString code = reason.isString() ? reason.toString() : (reason.isDouble() ? QString::number(reason.toDouble()) : QString());
    for (const auto &r : Report::reasons())
        if (r.first == code)
            return r.second;
    return code;
}

AdminReports::AdminReports(QWidget *parent) : StaffList(I18n::t(QStringLiteral("Denúncias")), parent)
{
    setObjectName(QStringLiteral("AdminReports"));
    QPointer<AdminReports> self(this);
    // m_status already holds "OPEN" from its initialiser, so the chips start on the same status
    // that the first load() asks for.
    m_chips = new StaffChips(labels(), m_status, [self](const QString &key) {
        if (self)
            self->show(key);
    });
    head()->addWidget(m_chips);
    load();
}

void AdminReports::show(const QString &status)
{
    // Set before load(), which reads it for the query. There is no test for an unchanged status,
    // so showing the current one again simply fetches it afresh.
    m_status = status;
    // Selecting here keeps the chips right when show() is called from code and not by a click on a
    // chip.
    m_chips->select(status);
    load();
}

QCoro::Task<void> AdminReports::load()
{
    const int mine = startLoad();
    QPointer<AdminReports> self(this);
    auto call = Message::guard(this, Api::get(QStringLiteral("/report/admin"), Json::kv("status", m_status)));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // Without the number check, a slow answer for "OPEN" could fill the list after the staff had
    // moved on to "RESOLVED".
    if (!self || !latest(mine))
        co_return;
    // Emptied before the reply is looked at, so a failed call or a reply that isn't an object
    // leaves no reports of the former status behind.
    m_reports.clear();
    if (reply && reply->isObject())
        m_reports = Json::maps(Json::list(reply->toObject(), u"reports"));
    QList<QWidget *> cards;
    for (const QJsonObject &r : m_reports)
        cards << _card(r);
    showCards(cards, kReportShield, I18n::t(QStringLiteral("Nenhuma denúncia aqui")));
}

// Builds one card from top to bottom, leaving out the video, message, details and buttons that
// don't apply. The callbacks hold their own copies of the report's data, because m_reports is
// cleared by each load.
QWidget *AdminReports::_card(const QJsonObject &r)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPointer<AdminReports> self(this);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(5);
    auto *top = new QHBoxLayout;
    top->addWidget(staffLine(reasonLabel(r.value(u"reason")), ZomlyTheme::body(15, 800, pal.text), QStringLiteral("reportReason")), 1);
    top->addWidget(staffTag(Format::dateTime(r.value(u"createdAt")), ZomlyTheme::body(12, 500, pal.dim)), 0, Qt::AlignTop);
    col->addLayout(top);
    const std::optional<QJsonObject> target = Json::map(r.value(u"target"));
    const QString username = target ? Json::str(*target, u"username") : QString();
    // Stays empty without a target or a username, which turns the name below into a plain line
    // that reads "@?".
    std::function<void()> openProfile;
    if (target && !username.isEmpty())
        openProfile = [self, username] {
            if (Navigator *nav = self ? Navigator::ofOrRoot(self) : nullptr)
                nav->push(new UserProfile(username));
        };
    auto *who = new ReportLink(I18n::t(QStringLiteral("Denunciado: @{0}"), {username.isEmpty() ? QStringLiteral("?") : username}),
                               ZomlyTheme::body(14, 800, pal.yellow), openProfile);
    who->setObjectName(QStringLiteral("reportTarget"));
    who->setWordWrap(true);
    col->addWidget(who);
    const std::optional<QJsonObject> reporter = Json::map(r.value(u"reporter"));
    const QString by = reporter ? Json::str(*reporter, u"username") : QString();
    col->addWidget(staffLine(I18n::t(QStringLiteral("Por: @{0}"), {by.isEmpty() ? QStringLiteral("?") : by}),
                             ZomlyTheme::body(13, 500, pal.muted), QStringLiteral("reportBy")));
    // Only the presence of a LiveId counts; its value isn't shown.
    if (Json::has(r, u"LiveId"))
        col->addWidget(staffLine(I18n::t(QStringLiteral("Durante uma live")), ZomlyTheme::body(13, 500, pal.muted),
                                 QStringLiteral("reportLive")));
    const QString videoId = staffId(r.value(u"VideoId"));
    // The button needs an id to open, so a report without a video gets none.
    if (!videoId.isEmpty()) {
        auto *video = new GhostButton({.label = I18n::t(QStringLiteral("Ver o vídeo denunciado")),
                                       .onTap = [self, videoId] {
                                           if (self)
                                               openVideo(self, videoId);
                                       },
                                       .icon = kReportPlay});
        video->setObjectName(QStringLiteral("reportVideo"));
        col->addWidget(video, 0, Qt::AlignLeft);
    }
    const QString message = Json::str(r, u"message");
    if (!message.isEmpty()) {
        TextStyle italic = ZomlyTheme::body(14, 500, pal.text);
        italic.font.setItalic(true);
        col->addWidget(staffLine(QStringLiteral("\u201C") + message + QStringLiteral("\u201D"), italic, QStringLiteral("reportMessage")));
    }
    const QString details = Json::str(r, u"details");
    if (!details.isEmpty())
        col->addWidget(staffLine(details, ZomlyTheme::body(13, 500, pal.muted), QStringLiteral("reportDetails")));
    // Decided by the report's own status and not by the selected chip, so a report already settled
    // never offers the buttons.
    if (Json::str(r, u"status") == QLatin1String("OPEN")) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *dismiss = new GhostButton({.label = I18n::t(QStringLiteral("Descartar")), .onTap = [self, r] {
                                             if (self)
                                                 self->finish(r, QStringLiteral("DISMISSED"));
                                         }});
        dismiss->setObjectName(QStringLiteral("reportDismiss"));
        auto *resolve = new GhostButton({.label = I18n::t(QStringLiteral("Resolvida")), .onTap = [self, r] {
                                             if (self)
                                                 self->finish(r, QStringLiteral("RESOLVED"));
                                         }});
        resolve->setObjectName(QStringLiteral("reportResolve"));
        row->addWidget(dismiss, 1);
        row->addWidget(resolve, 1);
        col->addSpacing(6);
        col->addLayout(row);
        // Blocking needs an account, so without a target the button is given no action. block()
        // makes the same test for calls that don't come from the button.
        std::function<void()> onBlock;
        if (target)
            onBlock = [self, r] {
                if (self)
                    self->block(r);
            };
        auto *blockButton = new GhostButton({.label = I18n::t(QStringLiteral("Bloquear conta")), .onTap = onBlock,
                                             .color = kReportRed});
        blockButton->setObjectName(QStringLiteral("reportBlock"));
        col->addWidget(blockButton);
    }
    auto *card = new Panel({.child = inner, .inset = {16, 14, 16, 14}});
    card->setObjectName(QStringLiteral("report:") + staffId(r.value(u"id")));
    return card;
}

// Sends the decision and reloads only if it was accepted. After a failure the card stays with its
// buttons, so the staff can try again. The report is taken by value, as the list it came from may
// be replaced during the wait.
QCoro::Task<void> AdminReports::finish(QJsonObject report, QString status)
{
    QPointer<AdminReports> self(this);
    auto call = Message::guard(this, putReport(staffId(report.value(u"id")), status));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !reply || !Ui::mounted(self))
        co_return;
    // load() asks again for the status on show, so whether the card goes or stays is the server's
    // word.
    auto reload = load();
    co_await std::move(reload);
}

QCoro::Task<void> AdminReports::block(QJsonObject report)
{
    const std::optional<QJsonObject> target = Json::map(report.value(u"target"));
    if (!target)
        co_return;
    QPointer<AdminReports> self(this);
    auto asking = Message::confirm(this, I18n::t(QStringLiteral("Bloquear conta")),
                                   I18n::t(QStringLiteral("@{0} sai de todos os aparelhos e não consegue mais entrar."),
                                           {Json::str(*target, u"username")}),
                                   I18n::t(QStringLiteral("Bloquear")), true);
    const bool ok = co_await std::move(asking);
    // A refusal ends here, before anything has been sent; so does a page that was closed while the
    // question was open.
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    // target is a copy held by this coroutine, so it is still valid after the question, even if
    // the list was reloaded meanwhile.
    auto call = Message::guard(this, putBlocked(staffId(target->value(u"id"))));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // The report is resolved only once the account is blocked.
    if (!self || !reply || !Ui::mounted(self))
        co_return;
    // finish() also reloads the list, so block() doesn't. The two requests are separate: if this
    // one fails, the account stays blocked and the report keeps its status.
    auto resolve = finish(report, QStringLiteral("RESOLVED"));
    co_await std::move(resolve);
}
