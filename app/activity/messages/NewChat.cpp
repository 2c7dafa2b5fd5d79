/*
 * Shows a page for picking someone to start a chat with: a text field above one list that holds
 * either a preloaded set of people or the matches for the typed text. Typing redraws at once and
 * restarts a short timer, and when the timer fires a server search runs. The preload and the
 * search are coroutines that store their rows in members and then call _redraw, which rebuilds the
 * list from those members. Since replies can arrive after the page is gone or after a newer
 * search, each coroutine checks that it still applies before touching members. Picking a row
 * replaces this page with a chat page for that person.
 */
#include "activity/messages/NewChat.h"

#include "Navigator.h"
#include "activity/messages/ChatPage.h"
#include "activity/messages/ChatView.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveRing.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Icon kNewChatPersonSearch = 0xf106; // person_search

// One person to write to.
class NewChatRow : public QWidget
{
public:
    // The avatar receives its own copy of the callback, so a tap on the picture picks the person
    // just like a tap on the rest of the row.
    NewChatRow(const QJsonObject &person, std::function<void()> onPick) : m_onPick(std::move(onPick))
    {
        setObjectName(QStringLiteral("personRow"));
        setCursor(Qt::PointingHandCursor);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(12);
        row->addWidget(new LiveAvatar({.nickname = Json::str(person, u"nickname"),
                                       .pictureUrl = Json::str(person, u"pictureUrl"),
                                       .username = Json::str(person, u"username"),
                                       .id = ChatView::idText(person.value(u"id")),
                                       .liveId = ChatView::idText(person.value(u"liveId")),
                                       .size = 42,
                                       .onProfile = m_onPick}));
        auto *mid = new QVBoxLayout;
        mid->setSpacing(2);
        m_name = new SafeText(Json::str(person, u"nickname"), ZomlyTheme::body(15, 700, pal.text));
        m_name->setObjectName(QStringLiteral("personName"));
        m_name->setMaxLines(1);
        mid->addWidget(m_name);
        auto *user = new SafeText(QStringLiteral("@") + Json::str(person, u"username"), ZomlyTheme::body(13, 400, pal.muted));
        user->setObjectName(QStringLiteral("personUser"));
        mid->addWidget(user);
        row->addLayout(mid, 1);
        auto *icon = new IconButton(Icons::chatBubble, {}, 20, pal.muted);
        // Lets clicks on the icon fall through to the row, which handles the pick.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
    }
    QString name() const { return m_name->text(); }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Pressing on a row and dragging off it before release picks nobody. An empty callback is
        // skipped, since calling an empty std::function throws.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onPick)
            m_onPick();
    }

private:
    std::function<void()> m_onPick;
    SafeText *m_name;
};

} // namespace

NewChat::NewChat(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("NewChat"));
    // Paired with uncover() in the destructor; the two calls must stay balanced.
    LiveFocus::cover();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 16, 6);
    auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
    back->setObjectName(QStringLiteral("back"));
    bar->addWidget(back);
    auto *title = new SafeText(I18n::t(QStringLiteral("Nova mensagem")), ZomlyTheme::display(18, ZomlyPalette::of(this).text));
    title->setObjectName(QStringLiteral("title"));
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    outer->addWidget(new Contained(column, 720), 1);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("search"));
    m_field->setPlaceholderText(I18n::t(QStringLiteral("Buscar por nome ou @")));
    m_field->setFont(ZomlyTheme::font(15));
    m_field->setMinimumHeight(46);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:14px;padding:0 14px;}")
                               .arg(pal.surface2.name(QColor::HexArgb), pal.text.name(QColor::HexArgb),
                                    pal.border.name(QColor::HexArgb)));
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 8, 16, 8);
    fieldRow->setSpacing(8);
    auto *glass = new IconButton(Icons::search, {}, 20, pal.muted);
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    fieldRow->addWidget(glass);
    fieldRow->addWidget(m_field, 1);
    col->addLayout(fieldRow);
    // The handler reaches m_heading and m_listCol through _redraw, and both are created further
    // down, so the field's text must not be set before they exist. The redraw is immediate, while
    // the search waits for the timer.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        _redraw();
        changed(text);
    });
    m_heading = new SafeText(I18n::t(QStringLiteral("Quem você segue")), ZomlyTheme::body(13, 700, pal.muted));
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setContentsMargins(20, 8, 20, 4);
    col->addWidget(m_heading);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(scroll);
    m_listBox = new QWidget;
    m_listBox->setAutoFillBackground(false);
    m_listCol = new QVBoxLayout(m_listBox);
    m_listCol->setContentsMargins(0, 0, 0, 16);
    m_listCol->setSpacing(0);
    scroll->setWidget(m_listBox);
    col->addWidget(scroll, 1);

    m_timer.setSingleShot(true);
    m_timer.setInterval(350);
    // The text is read when the timer fires, not when it was started, so the search uses the
    // latest input.
    connect(&m_timer, &QTimer::timeout, this, [this] { detach(find(m_field->text().trimmed())); });
    _redraw();
    detach(_loadPeople());
}

// The flag is set first because a QPointer to this page is not yet null while this body runs;
// _redraw and the coroutines test it to stay off a page being torn down.
NewChat::~NewChat()
{
    m_disposed = true;
    m_timer.stop();
    LiveFocus::uncover();
}

void NewChat::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    m_field->setFocus(Qt::OtherFocusReason);
}

// Fills m_people once, from the constructor. A failed request leaves the rows empty and still
// clears m_loading, so the spinner gives way to the empty state instead of staying up.
QCoro::Task<void> NewChat::_loadPeople()
{
    QPointer<NewChat> self(this);
    QList<QJsonObject> rows;
    try {
        auto t = Api::get(QStringLiteral("/chat/bubbles"));
        const QJsonValue reply = co_await std::move(t);
        rows = Json::maps(reply.toObject().value(u"rows").toArray());
    } catch (...) {
    }
    // self must be tested first: once the page is destroyed, reading m_disposed would touch freed
    // memory.
    if (!self || m_disposed)
        co_return;
    m_people = rows;
    m_loading = false;
    _redraw();
}

void NewChat::changed(const QString &)
{
    // Starting a running timer restarts its 350 ms. Keystrokes at 0, 100 and 200 ms therefore lead
    // to one search, at about 550 ms.
    m_timer.start();
}

QCoro::Task<void> NewChat::find(QString query)
{
    QPointer<NewChat> self(this);
    // Numbers each search so that only the newest may store results. If "an" is search 1 and "ana"
    // is search 2, a late reply to 1 finds m_search at 2 and is dropped. An empty query also takes
    // a number, so clearing the field discards a reply still on its way.
    const int mine = ++m_search;
    if (query.isEmpty()) {
        m_results.clear();
        _redraw();
        co_return;
    }
    try {
        QJsonObject q = Json::kv("q", query);
        auto t = Api::get(QStringLiteral("/user/search"), q);
        const QJsonValue reply = co_await std::move(t);
        if (!self || m_disposed || mine != m_search)
            co_return;
        QList<QJsonObject> kept;
        // Leaves out the member's own entry and blocked people, so neither can be picked from the
        // results.
        for (const QJsonObject &p : Json::maps(reply.toObject().value(u"rows").toArray()))
            if (!Json::isTrue(p, u"isMe") && !Json::isTrue(p, u"isBlocked"))
                kept << p;
        m_results = kept;
        _redraw();
    } catch (...) {
        // A failed search leaves what is shown.
    }
}

// The chat page is created without a parent, so when no Navigator is found it is deleted here
// rather than leaked.
void NewChat::pick(const QJsonObject &person)
{
    Navigator *nav = Navigator::of(this);
    auto *page = new ChatPage(std::nullopt, person);
    if (nav)
        nav->replaceRoute(this, page);
    else
        delete page;
}

void NewChat::_redraw()
{
    if (m_disposed)
        return;
    // Text made only of spaces counts as no search, matching the trimmed query passed to find().
    const bool searching = !m_field->text().trimmed().isEmpty();
    m_heading->setVisible(!searching);
    // takeAt() hands over the layout item but not its widget, so both are deleted. Spacers and
    // stretches have a null widget, which delete accepts.
    while (QLayoutItem *item = m_listCol->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<QJsonObject> &list = searching ? m_results : m_people;
    if (m_loading) {
        m_listCol->addSpacing(24);
        m_listCol->addWidget(new ToolSpinner(28), 0, Qt::AlignHCenter);
    } else if (!list.isEmpty()) {
        for (const QJsonObject &p : list)
            m_listCol->addWidget(new NewChatRow(p, [this, p] { pick(p); }));
    } else {
        auto *empty = new EmptyState({.icon = kNewChatPersonSearch,
                                      .title = searching ? I18n::t(QStringLiteral("Ninguém encontrado"))
                                                         : I18n::t(QStringLiteral("Busque alguém para conversar"))});
        empty->setObjectName(QStringLiteral("newChatEmpty"));
        m_listCol->addSpacing(12);
        m_listCol->addWidget(empty);
    }
    // Takes up the spare height so that a short list stays at the top.
    m_listCol->addStretch(1);
    emit redrawn();
}

QStringList NewChat::shownNames() const
{
    QStringList out;
    // The layout also holds spacing, the stretch and perhaps a spinner or empty state; the cast
    // yields null for those. NewChatRow has no Q_OBJECT, so qobject_cast would not work here.
    for (int i = 0; i < m_listCol->count(); ++i)
        if (auto *row = dynamic_cast<NewChatRow *>(m_listCol->itemAt(i)->widget()))
            out << row->name();
    return out;
}

// isHidden() reflects the heading's own setting, whereas isVisible() would also be false while the
// page itself is not on screen.
bool NewChat::headingShown() const { return !m_heading->isHidden(); }

void NewChat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
