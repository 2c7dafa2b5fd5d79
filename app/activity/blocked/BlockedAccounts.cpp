/*
 * Keeps one list of blocked members, or an error, and derives what the page shows from it. load()
 * fetches the rows, _rowsReset() turns them into widgets and _settle() then decides what is
 * visible; typing in the search runs only _settle(), which hides rows instead of rebuilding them.
 * unblock() takes the member out of the local list once the dialog reports success, without a new
 * fetch. The data and the row widgets are separate lists, so a change to m_rows needs _rowsReset()
 * first and _settle() after it.
 */
#include "activity/blocked/BlockedAccounts.h"

#include "Navigator.h"
#include "component/PullRefresh.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Asked after a co_await, when the page may already be gone: the pointer test has to come before
// the mounted test.
bool pageShown(const QPointer<BlockedAccounts> &w) { return w && Ui::mounted(w); }

// Gives an id the same text whether it came as a number or as a string, so 42 and "42" compare
// equal.
QString blockedIdText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const auto n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// One blocked member: avatar, nickname, "@username" and "Desbloquear".
class BlockedAccountRow : public QWidget
{
public:
    // Keeps its own copy of the JSON, so _settle() can test the row against the search without
    // going back to m_rows.
    BlockedAccountRow(const QJsonObject &row, std::function<void()> onUnblock) : m_row(row)
    {
        setObjectName(QStringLiteral("blockedAccount"));
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(4, 8, 4, 8);
        line->setSpacing(12);
        line->addWidget(new Avatar({.nickname = Json::str(row, u"nickname"), .pictureUrl = Json::str(row, u"pictureUrl"),
                                    .size = 44, .ring = 0}));
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        auto *name = new SafeText(Json::str(row, u"nickname"), ZomlyTheme::body(15, 800, pal.text));
        name->setMaxLines(1);
        auto *handle = new SafeText(QStringLiteral("@") + Json::str(row, u"username"), ZomlyTheme::body(12.5, 500, pal.muted));
        handle->setMaxLines(1);
        col->addWidget(name);
        col->addWidget(handle);
        // The stretch gives the spare width to the names and so pushes the button to the right
        // edge.
        line->addLayout(col, 1);
        auto *button = new GhostButton({.label = I18n::t(QStringLiteral("Desbloquear")), .onTap = std::move(onUnblock)});
        button->setObjectName(QStringLiteral("blockedUnblock"));
        line->addWidget(button);
    }
    const QJsonObject &row() const { return m_row; }

private:
    QJsonObject m_row;
};
} // namespace

// Builds the fixed widgets once; only the member rows and the error state are made again later.
BlockedAccounts::BlockedAccounts(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("BlockedAccounts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 16, 0);
    auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
    back->setObjectName(QStringLiteral("back"));
    bar->addWidget(back);
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFixedHeight(56);
    m_title->setMaxLines(1);
    bar->addWidget(m_title, 1);
    outer->addLayout(bar);

    // The spinner and the scroll area take the same place in the layout; _settle() shows exactly
    // one of them.
    m_spinner = new QWidget;
    auto *spin = new QVBoxLayout(m_spinner);
    spin->addStretch();
    spin->addWidget(new ToolSpinner(32), 0, Qt::AlignHCenter);
    spin->addStretch();
    outer->addWidget(m_spinner, 1);

    auto *content = new QWidget;
    m_col = new QVBoxLayout(content);
    m_col->setContentsMargins(16, 8, 16, 24);
    m_col->setSpacing(2);
    m_controller = new TextController(QString(), this);
    // Made before the field because the field takes it as its suffix.
    m_clear = new IconButton(Icons::close, [this] { m_controller->setText(QString()); }, 18);
    m_clear->setObjectName(QStringLiteral("blockedClear"));
    m_clear->setToolTip(I18n::t(QStringLiteral("Limpar")));
    m_field = new Field({.controller = m_controller,
                         .hint = I18n::t(QStringLiteral("Buscar por nome ou @")),
                         .icon = Icons::search,
                         .suffix = m_clear,
                         .action = QStringLiteral("search")});
    m_field->setObjectName(QStringLiteral("blockedSearch"));
    // The same widget as m_field, held as a plain QWidget for showing and hiding.
    m_fieldBox = m_field;
    m_col->addWidget(m_field);
    // Filters what is already loaded; a keystroke sends no request.
    connect(m_controller, &TextController::changed, this, [this] { _settle(); });
    m_empty = new SafeText;
    m_empty->setObjectName(QStringLiteral("blockedEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setWordWrap(true);
    m_col->addSpacing(8);
    m_col->addWidget(m_empty);
    // The rows have a layout of their own, so they can be replaced without disturbing the field
    // and the empty text above them.
    m_rowsBox = new QVBoxLayout;
    m_rowsBox->setSpacing(0);
    m_col->addLayout(m_rowsBox);
    m_col->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(new Contained(content, 560));
    m_scroll->widget()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    outer->addWidget(m_scroll, 1);
    // A pull may overlap a load that is still waiting; the counter in load() decides which reply
    // counts.
    PullRefresh::attach(m_scroll, [this] { return load(); });
    // With neither rows nor an error yet, this call shows the spinner. It has to come after the
    // widgets it touches are built.
    _settle();
    detach(load());
}

// Looks for the search anywhere in the nickname or the username: " @Ana " becomes "ana" and finds
// "Mariana". A lone "@" becomes empty and filters nothing, while "@@ana" still looks for "@ana".
bool BlockedAccounts::matches(const QJsonObject &row, const QString &search)
{
    QString q = search.trimmed().toLower();
    if (q.startsWith(u'@'))
        q.remove(0, 1);
    if (q.isEmpty())
        return true;
    return Json::str(row, u"nickname").toLower().contains(q) || Json::str(row, u"username").toLower().contains(q);
}

// isHidden() reads the button's own state, so the answer holds even while the page around it is
// not on screen.
bool BlockedAccounts::clearShown() const { return !m_clear->isHidden(); }

void BlockedAccounts::setSearch(const QString &text) { m_controller->setText(text); }

QList<QJsonObject> BlockedAccounts::shownRows() const
{
    QList<QJsonObject> out;
    if (m_rows)
        for (const QJsonObject &r : *m_rows)
            if (matches(r, m_controller->text()))
                out << r;
    return out;
}

// Tells an empty list from a search without a match. Before the first successful load it stays
// empty, so a failure is not shown as "no one blocked".
QString BlockedAccounts::emptyText() const
{
    if (!m_rows || !shownRows().isEmpty())
        return {};
    return I18n::t(m_rows->isEmpty() ? QStringLiteral("Você não bloqueou ninguém.") : QStringLiteral("Ninguém encontrado"));
}

// Derives the page from m_rows, m_error and the search text, and can be run at any time after
// construction; it also serves as _rebuild().
void BlockedAccounts::_settle()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Contas bloqueadas")));
    m_title->setStyle(ZomlyTheme::display(17, pal.text));
    // A failed load counts as loaded too, otherwise the spinner would never stop.
    const bool loaded = m_rows || m_error;
    m_spinner->setVisible(!loaded);
    m_scroll->setVisible(loaded);
    m_fieldBox->setVisible(m_rows && !m_rows->isEmpty());
    m_clear->setVisible(!m_controller->text().isEmpty());
    // Made anew on each call. The pointer is cleared at once because the next call deletes it
    // again.
    delete m_errorState;
    m_errorState = nullptr;
    // Rows win over an error: the error state appears only when there is nothing else to show, at
    // the top of the column.
    if (!m_rows && m_error) {
        m_errorState = new EmptyState({.icon = Icons::errorOutline, .title = *m_error});
        m_col->insertWidget(0, m_errorState);
    }
    const QString empty = emptyText();
    m_empty->setText(empty);
    m_empty->setStyle(ZomlyTheme::body(14, 500, pal.muted));
    m_empty->setVisible(!empty.isEmpty());
    const QString search = m_controller->text();
    // The cast holds because _rowsReset() puts nothing but BlockedAccountRow into m_rowViews.
    for (QWidget *w : m_rowViews)
        w->setVisible(matches(static_cast<BlockedAccountRow *>(w)->row(), search));
    emit changed();
}

// Replaces the row widgets to match m_rows. New rows ignore the search until _settle() runs.
void BlockedAccounts::_rowsReset()
{
    // Qt takes a deleted widget out of its layout, so m_rowsBox needs no clearing of its own.
    qDeleteAll(m_rowViews);
    m_rowViews.clear();
    if (!m_rows)
        return;
    for (const QJsonObject &row : *m_rows) {
        // The row is captured by value, so the button still works after m_rows has been replaced.
        auto *view = new BlockedAccountRow(row, [this, row] { detach(unblock(row)); });
        m_rowsBox->addWidget(view);
        m_rowViews << view;
    }
}

QCoro::Task<void> BlockedAccounts::load()
{
    QPointer<BlockedAccounts> self(this);
    // The newest load wins: if a pull starts load 2 while load 1 waits, m_loads is 2 and load 1
    // ends without touching the page.
    const int mine = ++m_loads;
    auto call = Api::get(QStringLiteral("/user/blocked"));
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!pageShown(self) || self->m_loads != mine)
        co_return;
    if (!reply) {
        // A failed load keeps what was shown; before any rows it says it failed, never "no one blocked".
        if (!self->m_rows)
            self->m_error = I18n::t(QStringLiteral("Não foi possível carregar a lista."));
        self->_settle();
        co_return;
    }
    // A reply that is not a JSON object gives an empty list, not an error.
    self->m_rows = reply->isObject() ? Json::maps(Json::list(reply->toObject(), u"rows")) : QList<QJsonObject>();
    self->m_error.reset();
    self->_rowsReset();
    self->_settle();
}

// Takes the row by value, since the list it came from may be replaced while the dialog is open.
QCoro::Task<void> BlockedAccounts::unblock(QJsonObject row)
{
    QPointer<BlockedAccounts> self(this);
    const QString id = blockedIdText(row.value(u"id"));
    auto ask = Report::unblockUser(this, Format::safeText(row.value(u"nickname")), id);
    const bool done = co_await std::move(ask);
    if (!done || !pageShown(self) || !self->m_rows)
        co_return;
    // Found by id and not by position, because a reload may have changed the list meanwhile. If
    // the member is already gone, nothing is removed.
    self->m_rows->removeIf([&](const QJsonObject &r) { return blockedIdText(r.value(u"id")) == id; });
    self->_rowsReset();
    self->_settle();
}

void BlockedAccounts::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
