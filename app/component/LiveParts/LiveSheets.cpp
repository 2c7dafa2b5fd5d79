/*
 * Builds two bottom-sheet bodies that list people: a fixed list that answers with the index of the
 * tapped row, and a viewers list loaded from the API. The viewers sheet is driven by m_rows: unset
 * means loading, empty means nobody is watching, filled means one row per user. refresh() rebuilds
 * the body from that state, so code that changes the state calls it afterwards. load() fills the
 * state and reload() clears it first. The coroutines hold a QPointer to the sheet and check it
 * after their await, since the sheet may be gone by then.
 */
#include "component/LiveParts/LiveSheets.h"

#include "Navigator.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Field.h"
#include "component/Ui/IconView.h"
#include "component/Ui/SheetScroll.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/Member/Member.h"
#include "component/Member/MemberBadge.h"
#include "util/Detach.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A row that closes its popup with a value when tapped.
class TapRow : public QWidget
{
public:
    TapRow(QVariant value, QWidget *parent) : QWidget(parent), m_value(std::move(value))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A press that is dragged off the row and released outside it does not count as a tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            Navigator::close(this, m_value);
    }
    void paintEvent(QPaintEvent *) override
    {
        // The hover background depends on underMouse() at paint time, so the enter and leave
        // handlers below must request a repaint.
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::of(this).surface2);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QVariant m_value;
};

// Wraps a widget in a scroll area whose height follows the content up to maxHeight. With maxHeight
// 420, content hinting 180 gets a minimum of 180 and may grow to 420; content hinting 900 gets 420
// for both, so it is fixed there and scrolls. The area takes ownership of inner.
QWidget *scrolled(QWidget *inner, int maxHeight)
{
    auto *area = new QScrollArea;
    Ui::styleScroll(area);
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The second selector reaches the content widget inside the viewport; both are transparent so
    // that the sheet's own fill shows through.
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"));
    area->setMaximumHeight(maxHeight);
    area->setMinimumHeight(std::min(maxHeight, inner->sizeHint().height()));
    return area;
}


} // namespace

PeopleSheet::PeopleSheet(const QString &title, const QList<Row> &rows, const QString &empty, QWidget *parent)
    : UiView(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 16, 12, 16);
    auto *t = new SafeText(title, ZomlyTheme::body(17, 800), this);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    auto *inner = new QWidget;
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 8, 0, 0);
    list->setSpacing(2);
    for (int i = 0; i < rows.size(); ++i) {
        // The row's position in rows is the value the popup closes with, so the caller must look
        // it up in a list of the same order: tapping the third row yields 2.
        auto *row = new TapRow(i, inner);
        row->setFixedHeight(56);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 12, 4);
        const QJsonObject &u = rows[i].user;
        h->addWidget(new Avatar({Json::str(u, u"nickname"), Json::str(u, u"pictureUrl"), 40, true, 0, 0}, row));
        auto *name = new SafeText(SafeText::name(u.value(u"nickname")), ZomlyTheme::body(14, 700), row);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(name, 1);
        if (!rows[i].trailing.isEmpty()) {
            auto *tr = new SafeText(rows[i].trailing, ZomlyTheme::body(13, 700, QColor(0xFFFFC24B)), row);
            tr->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->addWidget(tr);
        }
        // findChildren is recursive, so widgets nested inside the avatar are covered too. Clicks
        // then land on the row itself, whose release handler closes the popup.
        for (QWidget *c : row->findChildren<QWidget *>())
            c->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_rowWidgets << row;
        list->addWidget(row);
    }
    if (rows.isEmpty()) {
        auto *e = new SafeText(empty, ZomlyTheme::body(14, 500, ZomlyPalette::dark().muted), inner);
        e->setAlignment(Qt::AlignCenter);
        list->addWidget(e);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    list->addStretch();
    col->addWidget(scrolled(inner, 420));
}

namespace {

constexpr QRgb kSheetsFill = 0xFF0D0A16;
constexpr QRgb kSheetsGrey = 0xFFA8A0B4;
constexpr Icon kDots = 0xe5d4;     // more_vert
constexpr Icon kNotesOff = 0xe92a; // speaker_notes_off

// One viewer: picture, name with badges, subtitle, and the options button with a holder.
class ViewerRow : public QWidget
{
public:
    ViewerRow(const QJsonObject &user, const QString &subtitle, bool muted, std::function<void()> onTap,
              std::function<void()> onOptions, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("viewerRow"));
        setAccessibleName(SafeText::name(user.value(u"nickname")));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintEvent relies on; no enter or leave handlers are needed here.
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(60);
        QHBoxLayout *h = personLine(this, user, subtitle, LiveClub::name(), true);
        h->setContentsMargins(8, 6, 4, 6);
        // Must run before the options button is created: the picture and texts let clicks through
        // to the row, while the button, added afterwards, keeps its own.
        for (QWidget *c : findChildren<QWidget *>())
            c->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (onOptions) {
            auto *opt = new IconButton(muted ? kNotesOff : kDots, std::move(onOptions), 20, QColor(Qt::white), this);
            opt->setObjectName(QStringLiteral("viewerOptions"));
            opt->setToolTip(I18n::t(QStringLiteral("Opções")));
            opt->setAccessibleName(opt->toolTip());
            h->addWidget(opt);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Calling an empty std::function would throw, so a row without an action ignores the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 16));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    std::function<void()> m_onTap;
};

QString idOfUser(const QJsonObject &u) { return LiveParts::textOf(u.value(u"id")).value_or(QString()); }

} // namespace

ViewersSheet::ViewersSheet(QString liveId, OnOpen onOpen, std::optional<LiveModeration> moderation, QWidget *parent)
    : UiView(parent), m_liveId(std::move(liveId)), m_onOpen(std::move(onOpen)), m_moderation(std::move(moderation))
{
    setObjectName(QStringLiteral("viewersSheet"));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(14, 18, 14, 14);
    m_col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconView(LiveIcons::eye, 20, Qt::white, this));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("viewersTitle"));
    m_title->setTextFormat(Qt::PlainText);
    applyStyle(m_title, ZomlyTheme::display(17), Qt::white);
    head->addWidget(m_title, 1);
    auto *again = new IconButton(LiveIcons::refresh, [this] { reload(); }, 20, QColor(Qt::white), this);
    again->setObjectName(QStringLiteral("viewersRefresh"));
    again->setToolTip(I18n::t(QStringLiteral("Atualizar lista")));
    again->setAccessibleName(again->toolTip());
    m_refresh = again;
    head->addWidget(again);
    m_col->addLayout(head);
    // Draws the loading state, as m_rows is still unset. It writes to m_title and m_refresh, so
    // both must exist by now.
    refresh();
}

QCoro::Task<void> ViewersSheet::open(QWidget *context, QString liveId, OnOpen onOpen,
                                     std::optional<LiveModeration> moderation)
{
    // The sheet is handed to Sheet::open before load() starts, because load() drops its result if
    // the sheet is not mounted. The sheet's task is awaited last, so that the request does not
    // have to wait for it.
    auto *sheet = new ViewersSheet(liveId, std::move(onOpen), std::move(moderation));
    auto shown = Sheet::open(context, sheet, true, 0.6, QColor(kSheetsFill));
    detach(sheet->load());
    co_await std::move(shown);
}

QString ViewersSheet::title() const
{
    if (!m_rows)
        return I18n::t(QStringLiteral("Assistindo agora"));
    // The number is m_viewers, kept apart from the row count because the reply carries its own
    // total.
    return I18n::t(QStringLiteral("Assistindo agora ({0})"), QVariantList() << Format::compact(m_viewers));
}

QString ViewersSheet::subtitleOf(const QJsonObject &user) const
{
    // Asked again on each rebuild, so a mute changed through the menu appears at the next
    // refresh(). Without moderation the username is used.
    if (m_moderation && m_moderation->mutedOf(user))
        return I18n::t(QStringLiteral("Silenciado nesta live"));
    return QStringLiteral("@") + SafeText::name(user.value(u"username"));
}

void ViewersSheet::refresh()
{
    m_title->setText(title());
    // Disabled while loading, matching the early return in reload().
    m_refresh->setEnabled(m_rows.has_value());
    if (m_list) {
        m_col->removeWidget(m_list);
        // refresh() can run inside a row's own click handler when the awaited action finishes at
        // once, so the old body must not be deleted on the spot. Hiding it keeps it from showing
        // beside the new one until the event loop deletes it.
        m_list->hide();
        m_list->deleteLater();
    }
    // These pointers belong to rows that go away with the old body.
    m_rowWidgets.clear();
    if (!m_rows) {
        auto *spin = new QWidget(this);
        spin->setObjectName(QStringLiteral("viewersLoading"));
        spin->setFixedHeight(32 * 2 + 28);
        auto *l = new QVBoxLayout(spin);
        l->setContentsMargins(32, 32, 32, 32);
        m_list = spin;
        m_col->addWidget(spin);
        return;
    }
    if (m_rows->isEmpty()) {
        auto *e = new SafeText(I18n::t(QStringLiteral("Ninguém assistindo agora.")),
                               ZomlyTheme::body(14, 500, QColor(kSheetsGrey)), this);
        e->setObjectName(QStringLiteral("viewersEmpty"));
        e->setAlignment(Qt::AlignCenter);
        e->setMinimumHeight(80);
        m_list = e;
        m_col->addWidget(e);
        return;
    }
    auto *inner = new QWidget;
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    QPointer<ViewersSheet> self(this);
    for (const QJsonObject &u : *m_rows) {
        // Stays empty without moderation, and ViewerRow then leaves out its options button.
        std::function<void()> onOptions;
        if (m_moderation)
            onOptions = [self, u] {
                if (self)
                    detach(self->moderate(u));
            };
        auto *row = new ViewerRow(u, subtitleOf(u), m_moderation && m_moderation->mutedOf(u),
                                  [self, u] {
                                      if (self)
                                          detach(self->openUser(u));
                                  },
                                  onOptions, inner);
        m_rowWidgets << row;
        list->addWidget(row);
    }
    list->addStretch();
    m_list = tallSheetScroll(inner);
    m_col->addWidget(m_list, 1);
}

QCoro::Task<void> ViewersSheet::load()
{
    QPointer<ViewersSheet> self(this);
    auto call = Api::get(QStringLiteral("/live/%1/viewers").arg(Api::seg(m_liveId)));
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // Members may be touched only after this check: the sheet can be closed or destroyed while the
    // request is running.
    if (!self || !Ui::mounted(self))
        co_return;
    QList<QJsonObject> rows;
    qint64 viewers = 0;
    // Without a reply, rows stays empty but m_rows is still set below, which ends the loading
    // state and enables the refresh button again.
    if (reply) {
        const QJsonObject r = reply->toObject();
        rows = Json::maps(Json::list(r, u"rows"));
        // A negative total is raised to 0, so -3 is stored as 0.
        viewers = std::max<qint64>(0, Json::integer(r, u"viewers", rows.size()));
    }
    self->m_rows = rows;
    self->m_viewers = viewers;
    self->refresh();
}

void ViewersSheet::reload()
{
    // Unset rows mean that a load is already under way, so repeated taps do not start a second
    // one.
    if (!m_rows)
        return;
    m_rows.reset();
    refresh();
    detach(load());
}

// Takes a user out of the local list without a new request. It does not redraw; openUser() and
// moderate() call refresh() after it.
void ViewersSheet::removed(const QJsonObject &user)
{
    // During a reload there is no list to trim, and the coming reply replaces it anyway.
    if (!Ui::mounted(this) || !m_rows)
        return;
    const QString id = idOfUser(user);
    m_rows->erase(std::remove_if(m_rows->begin(), m_rows->end(),
                                 [&](const QJsonObject &u) { return idOfUser(u) == id; }),
                  m_rows->end());
    // Stops at zero: 12 becomes 11, and 0 stays 0.
    m_viewers = m_viewers > 0 ? m_viewers - 1 : 0;
}

// The user is taken by value because the coroutine can outlive the row and the callback that
// started it. The awaited result tells whether the user is to be dropped from the list.
QCoro::Task<void> ViewersSheet::openUser(QJsonObject user)
{
    QPointer<ViewersSheet> self(this);
    if (!m_onOpen)
        co_return;
    auto t = m_onOpen(user);
    const bool gone = co_await std::move(t);
    if (!self || !Ui::mounted(self))
        co_return;
    if (gone)
        self->removed(user);
    // Runs even when nobody was removed, since the mute state behind a row's subtitle and icon may
    // have changed meanwhile.
    self->refresh();
}

// Follows the same path as openUser(), with the moderation menu supplying the result; it does
// nothing when the sheet was opened without moderation.
QCoro::Task<void> ViewersSheet::moderate(QJsonObject user)
{
    QPointer<ViewersSheet> self(this);
    if (!m_moderation)
        co_return;
    auto t = LiveParts::moderationMenu(this, *m_moderation, user);
    const bool gone = co_await std::move(t);
    if (!self || !Ui::mounted(self))
        co_return;
    if (gone)
        self->removed(user);
    self->refresh();
}
