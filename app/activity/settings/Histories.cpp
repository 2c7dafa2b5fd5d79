/*
 * Fetches a log once and shows it as a column of cards, or as an empty state when there is nothing
 * to list. The base page builds the hidden list and the spinner, and a subclass supplies the
 * title, the path and the empty texts through Setup and turns each entry into a card. The subclass
 * starts the load from its own constructor; when the reply comes, the entries are stored, the
 * cards are made and loaded() is emitted. The texts of an entry come from static functions that
 * need no page, so they can be used without building one.
 */
#include "activity/settings/Histories.h"

#include "activity/settings/FieldLabel.h"
#include "activity/settings/ParamForm.h"
#include "activity/settings/SettingsParts.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QRgb kRecordRed = 0xFFFF2D3D;

QString memberText(const QJsonObject &user)
{
    return Json::str(user, u"nickname") + QStringLiteral(" (@") + Json::str(user, u"username") + QStringLiteral(")");
}

// The name becomes the object name, which is how a line can be found inside its card. With wrap
// the text may take several lines; without it the text is held to one, as the dates are.
SafeText *logLine(const QString &text, const TextStyle &style, const QString &name, bool wrap)
{
    auto *t = new SafeText(text, style);
    t->setObjectName(name);
    if (wrap)
        t->setWordWrap(true);
    else
        t->setMaxLines(1);
    return t;
}

QWidget *logCard(QWidget *inner) { return new Panel({.child = inner, .inset = {16, 12, 16, 12}}); }

} // namespace

// ---- LogPage

LogPage::LogPage(Setup setup, QWidget *parent) : UiView(parent), m_s(std::move(setup))
{
    // Spinner and list share one box, each with stretch 1, and just one of them is visible at a
    // time. The load is not started here: _card is pure virtual, and the subclass part of the
    // object does not exist yet while this constructor runs.
    auto *body = new QWidget;
    m_box = new QVBoxLayout(body);
    m_box->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new ToolSpinner(32);
    m_spinner = spinner;
    m_box->addWidget(spinner, 1, Qt::AlignCenter);
    auto *column = new QWidget;
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(20, 16, 20, 28);
    m_list->setSpacing(10);
    // The stretch stays the last item of the column and takes the spare height, so a short log
    // sits at the top.
    m_list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new Contained(column, m_s.width));
    // Without this the viewport would paint its own background over that of the page.
    scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(scroll);
    scroll->hide();
    m_scroll = scroll;
    m_box->addWidget(scroll, 1);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = m_s.title, .body = body}));
}

// To be called at the end of a subclass constructor, when its _card can already be reached.
// Letting go of the task does not cancel it: the coroutine runs on by itself.
void LogPage::_start()
{
    auto t = _load();
    Q_UNUSED(t);
}

QCoro::Task<void> LogPage::_load()
{
    // The page can be closed while the call is under way. The guard pointer lives in the
    // coroutine's frame, so it can be tested after the wait without touching the page; if the page
    // is gone, nothing is stored and loaded() is not emitted.
    QPointer<LogPage> self(this);
    auto call = Message::guard(this, Api::get(m_s.path));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !Ui::mounted(self))
        co_return;
    // A failed call (its notice shown) and a reply that is not a list both leave an empty log.
    m_entries = reply && reply->isArray() ? reply->toArray() : QJsonArray();
    _show();
}

// Expects m_entries to be set, and to run once per page: it adds cards or an empty state and
// clears nothing that was there before.
void LogPage::_show()
{
    m_spinner->hide();
    const QList<QJsonObject> rows = Json::maps(*m_entries);
    if (rows.isEmpty()) {
        auto *empty = new EmptyState({.icon = m_s.emptyIcon, .title = m_s.emptyTitle, .text = m_s.emptyText});
        empty->setObjectName(QStringLiteral("logEmpty"));
        m_empty = empty;
        m_box->addWidget(empty, 1);
    } else {
        for (const QJsonObject &r : rows) {
            QWidget *card = _card(r);
            // Inserts just before the closing stretch, which keeps the order of the reply: with
            // the stretch alone the count is 1 and the first card goes to index 0, the next to
            // index 1.
            m_list->insertWidget(m_list->count() - 1, card);
            m_cards << card;
        }
        m_scroll->show();
    }
    // Sent for an empty log and after a failed call too, so it tells that the wait is over, not
    // that there are entries.
    emit loaded();
}

// ---- ParamHistory

ParamHistory::ParamHistory(QWidget *parent)
    : LogPage({.title = I18n::t(QStringLiteral("Histórico de alterações")),
               .path = QStringLiteral("/param/log"),
               .width = 560,
               .emptyIcon = SettingsIcons::history,
               .emptyTitle = I18n::t(QStringLiteral("Nenhuma alteração ainda"))},
              parent)
{
    setObjectName(QStringLiteral("ParamHistory"));
    _start();
}

// A change without a member is credited to the system, whereas the log of invisible entries reads
// a missing user as a deleted account.
QString ParamHistory::who(const QJsonObject &entry)
{
    const std::optional<QJsonObject> user = Json::map(entry.value(u"user"));
    return user ? memberText(*user) : I18n::t(QStringLiteral("Sistema"));
}

QString ParamHistory::fields(const QJsonObject &entry)
{
    QStringList labels;
    // Each key goes through the label table, so "awayMinutes" and "coinPriceCentavos" give
    // "Minutos no volta logo (1 a 60) · Preço de 1 moeda". A key the table lacks appears under its
    // raw name.
    for (const QJsonValue &k : Json::list(entry, u"fields"))
        labels << fieldLabel(ParamForm::shown(ParamKind::text, k));
    return labels.join(QStringLiteral(" · "));
}

QWidget *ParamHistory::_card(const QJsonObject &entry)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    // The name has the stretch and may wrap; the date keeps its own width and stays level with the
    // first line of a long name.
    top->addWidget(logLine(who(entry), ZomlyTheme::body(15, 800, pal.text), QStringLiteral("logWho"), true), 1);
    top->addWidget(logLine(Format::dateTime(entry.value(u"at")), ZomlyTheme::body(12, 500, pal.muted),
                           QStringLiteral("logAt"), false),
                   0, Qt::AlignTop);
    col->addLayout(top);
    col->addWidget(logLine(fields(entry), ZomlyTheme::body(13, 500, pal.muted), QStringLiteral("logFields"), true));
    return logCard(inner);
}

// ---- GhostHistory

GhostHistory::GhostHistory(QWidget *parent)
    : LogPage({.title = I18n::t(QStringLiteral("Acessos invisíveis")),
               .path = QStringLiteral("/live/admin/log"),
               .width = 640,
               .emptyIcon = SettingsIcons::invisible,
               .emptyTitle = I18n::t(QStringLiteral("Nenhum acesso invisível ainda")),
               .emptyText = I18n::t(QStringLiteral(
                   "Aqui fica cada vez que um administrador entra invisível numa live ou grava."))},
              parent)
{
    setObjectName(QStringLiteral("GhostHistory"));
    _start();
}

// Two actions have a wording of their own and whatever else arrives reads as an invisible entry.
// With RECORD_STOP and the username bruno the result is "Parou de gravar · @bruno"; without a
// streamer the second half is "Conta excluída".
QString GhostHistory::headline(const QJsonObject &entry)
{
    const QString action = Json::str(entry, u"action");
    QString label;
    if (action == QLatin1String("RECORD_START"))
        label = I18n::t(QStringLiteral("Começou a gravar"));
    else if (action == QLatin1String("RECORD_STOP"))
        label = I18n::t(QStringLiteral("Parou de gravar"));
    else
        label = I18n::t(QStringLiteral("Entrou invisível"));
    const std::optional<QJsonObject> streamer = Json::map(entry.value(u"streamer"));
    return label + QStringLiteral(" · ") +
           (streamer ? QStringLiteral("@") + Json::str(*streamer, u"username") : I18n::t(QStringLiteral("Conta excluída")));
}

QString GhostHistory::byWhom(const QJsonObject &entry)
{
    const std::optional<QJsonObject> user = Json::map(entry.value(u"user"));
    return user ? memberText(*user) : I18n::t(QStringLiteral("Conta excluída"));
}

// Tells the actions apart just as headline does, with the same fallback. A new action has to be
// added to both, or the icon and the text of a card will disagree.
Icon GhostHistory::iconOf(const QJsonObject &entry)
{
    const QString action = Json::str(entry, u"action");
    if (action == QLatin1String("RECORD_START"))
        return SettingsIcons::recording;
    if (action == QLatin1String("RECORD_STOP"))
        return SettingsIcons::stopped;
    return SettingsIcons::invisible;
}

QWidget *GhostHistory::_card(const QJsonObject &entry)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const Icon icon = iconOf(entry);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Red marks the start of a recording alone; the other two icons take the palette's orange.
    auto *mark = new IconView(icon, 22, icon == SettingsIcons::recording ? QColor::fromRgba(kRecordRed) : pal.orange);
    mark->setObjectName(QStringLiteral("logIcon"));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(logLine(headline(entry), ZomlyTheme::body(15, 800, pal.text), QStringLiteral("logWhat"), true));
    texts->addWidget(logLine(byWhom(entry), ZomlyTheme::body(13, 500, pal.muted), QStringLiteral("logWho"), true));
    row->addLayout(texts, 1);
    row->addWidget(logLine(Format::dateTime(entry.value(u"at")), ZomlyTheme::body(12, 500, pal.muted),
                           QStringLiteral("logAt"), false),
                   0, Qt::AlignVCenter);
    return logCard(inner);
}
