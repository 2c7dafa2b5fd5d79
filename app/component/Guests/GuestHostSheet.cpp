/*
 * Shows the streamer's panel for the guests of a live: the layout, the requests to join, the
 * people on stage and the viewers who can be invited. HostSheet holds this state in members and
 * redraws the whole panel from them in _rebuild. New state comes from realtime events, from the
 * first load and from replies to actions. act and invite let one request run at a time through
 * m_busy, and the redraw disables their buttons meanwhile. The sheet can close while a request is
 * out, so coroutines and listeners keep a QPointer to it and check that before they touch a
 * member.
 */
#include "component/Guests/GuestHostSheet.h"

#include "Navigator.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/Guests/GuestViews.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Realtime.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Empties a layout, its nested layouts and their widgets.
void clearLayout(QLayout *layout)
{
    // takeAt(0) removes the item and moves the others up, so the loop ends when it returns null.
    // Items do not own their widgets, which is why the widget and the item are released
    // separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop because _rebuild can run inside the click handler
            // of one of these very buttons, and deleting the sender during its own signal would
            // crash. Hiding takes it off the screen at once, and the property keeps the last loop
            // of _rebuild from showing it again.
            w->hide();
            w->setProperty("zomly.leaving", true);
            w->deleteLater();
            delete item;
        } else if (QLayout *inner = item->layout()) {
            // Emptied before it is deleted, since deleting a layout leaves the widgets it arranged
            // alive.
            clearLayout(inner);
            delete inner; // the item is the layout itself
        } else {
            delete item;
        }
    }
}

const QString kButtonStyle = QStringLiteral(
    "QPushButton{color:#F7F2F8;background:rgba(255,255,255,0.08);border:none;border-radius:16px;padding:6px 12px;"
    "font-weight:700;}QPushButton:disabled{color:#77707A;background:rgba(255,255,255,0.04);}");
const QString kFilledStyle = QStringLiteral(
    "QPushButton{color:white;background:#FF2E93;border:none;border-radius:16px;padding:6px 16px;font-weight:800;}"
    "QPushButton:disabled{color:#B0A8B4;background:rgba(255,46,147,0.35);}");
// The left padding of 30 px keeps the text clear of the icon, which IconChip paints from x 8 to
// 26.
const QString kChipStyle = QStringLiteral(
    "QPushButton{color:#F7F2F8;background:rgba(255,255,255,0.06);border:1px solid rgba(255,255,255,0.12);"
    "border-radius:16px;padding:6px 10px 6px 30px;font-weight:700;}"
    "QPushButton:checked{background:rgba(255,46,147,0.25);border:1px solid #FF2E93;}"
    "QPushButton:disabled{color:#77707A;}");
const QString kIconStyle = QStringLiteral(
    "QPushButton{background:rgba(255,255,255,0.08);border:none;border-radius:17px;}"
    "QPushButton:disabled{background:rgba(255,255,255,0.03);}");

// A round icon button drawn by us (the icon font is ours, not the style's).
class IconCircle : public QPushButton
{
public:
    IconCircle(Icon icon, QColor colour, const QString &tip, QWidget *parent = nullptr)
        : QPushButton(parent), m_icon(icon), m_colour(colour)
    {
        // A 34 px square with the 17 px radius of kIconStyle makes a circle, so size and radius
        // have to change together.
        setFixedSize(34, 34);
        setToolTip(tip);
        // The button has no text, so its tip also serves as the name for assistive tools.
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(kIconStyle);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The base class draws the styled background first; painting the icon before it would
        // leave the icon covered.
        QPushButton::paintEvent(e);
        QPainter p(this);
        QColor c = m_colour;
        // The disabled rule of the style sheet reaches the background but not an icon painted by
        // hand, so the icon is faded here.
        if (!isEnabled())
            c.setAlphaF(0.4);
        Ui::paintIcon(p, QRectF(rect()), m_icon, c, 18);
    }

private:
    Icon m_icon;
    QColor m_colour;
};

// A layout choice: its icon before its name.
class IconChip : public QPushButton
{
public:
    IconChip(Icon icon, const QString &text, QWidget *parent = nullptr) : QPushButton(text, parent), m_icon(icon)
    {
        setStyleSheet(kChipStyle);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPushButton::paintEvent(e);
        QPainter p(this);
        // The colour is picked from the checked state here because the :checked rule of the style
        // sheet has no effect on a hand-painted icon.
        Ui::paintIcon(p, QRectF(8, 0, 18, height()), m_icon, isChecked() ? QColor(0xFF2E93) : QColor(0xCCFFFFFF), 16);
    }

private:
    Icon m_icon;
};

class SmallSpinner : public QWidget
{
public:
    explicit SmallSpinner(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(22, 22);
        setObjectName(QStringLiteral("inviteSpinner"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Ui::paintSpinner(p, QRectF(rect()).adjusted(2, 2, -2, -2), Qt::white, 2, 0);
    }
};

// An id that textOf cannot read becomes an empty string instead of an error, so the person still
// gets a row.
QString idOf(const QJsonObject &user) { return LiveParts::textOf(user.value(u"id")).value_or(QString()); }

// Each _rebuild throws away the widgets in the column and creates new ones. No pointer to a row or
// button may therefore be kept across a redraw; m_groupIcon is set anew each time, and lambdas
// copy the values they need.
class HostSheet : public GuestSheetBody
{
public:
    HostSheet(bool inBattle, QString liveId, GuestHostSheet::OnUser onUser, QList<QJsonObject> requests,
              std::optional<GuestsState> guests)
        : m_inBattle(inBattle), m_liveId(std::move(liveId)), m_onUser(std::move(onUser)), m_requests(std::move(requests)),
          m_guests(std::move(guests))
    {
        setObjectName(QStringLiteral("GuestHostSheet"));
        m_col = column();
        m_col->setContentsMargins(20, 18, 20, 18);
        m_col->setSpacing(8);
        // The handlers capture this guarded pointer and not the sheet itself, so an event
        // delivered after the sheet has gone is ignored.
        QPointer<HostSheet> self(this);
        // Each event name is stored with its handler id because Realtime::off needs both. The
        // payload replaces the whole guests state, and if fromMap throws, the last state stays on
        // screen.
        m_listeners = {{QStringLiteral("live:guests"), Realtime::on(QStringLiteral("live:guests"), [self](const QJsonValue &p) {
                            if (self && self->mine(p))
                                try {
                                    self->m_guests = GuestsState::fromMap(p.toObject());
                                    self->_rebuild();
                                } catch (...) {
                                }
                        })},
                       {QStringLiteral("live:guestRequests"),
                        Realtime::on(QStringLiteral("live:guestRequests"), [self](const QJsonValue &p) {
                            if (self && self->mine(p)) {
                                self->m_requests = Json::maps(Json::list(p.toObject(), u"requests"));
                                self->_rebuild();
                            }
                        })}};
        // Draws the state the caller passed in, so the sheet has content while load asks the
        // server for the current one.
        _rebuild();
        load();
    }
    ~HostSheet() override
    {
        // Takes the handlers out again; otherwise each opened sheet would leave two of them
        // registered behind it.
        for (const auto &[event, id] : std::as_const(m_listeners))
            Realtime::off(event, id);
    }
protected:
    void _rebuild()
    {
        clearLayout(m_col);
        const ZomlyPalette &pal = ZomlyPalette::dark();
        // Read once per redraw: the buttons that go through act or invite are created disabled
        // while a request runs, so act and invite have to redraw both when they start and when
        // they end.
        const bool busy = !m_busy.isEmpty();
        // Heading.
        auto *head = new QHBoxLayout;
        auto *icon = new QWidget;
        icon->setFixedSize(28, 28);
        // The widget has no paint code of its own; eventFilter draws the icon when its paint event
        // comes by.
        icon->installEventFilter(this);
        m_groupIcon = icon;
        head->addWidget(icon);
        head->addWidget(new SafeText(I18n::t(QStringLiteral("Convidados")), ZomlyTheme::display(18, pal.text)), 1);
        m_col->addLayout(head);
        auto *intro = new SafeText(I18n::t(QStringLiteral("Quem entra aparece em janelinhas na sua live. Cada janelinha "
                                                          "pequena gasta pouca banda; a conversa só com áudio quase nada.")),
                                   ZomlyTheme::body(13, 500, pal.muted));
        intro->setWordWrap(true);
        m_col->addWidget(intro);

        // Layout chips.
        m_col->addSpacing(6);
        m_col->addWidget(section(I18n::t(QStringLiteral("Formato da live"))));
        if (m_inBattle) {
            auto *b = new SafeText(I18n::t(QStringLiteral("Durante a batalha, seus convidados aparecem do seu lado da tela.")),
                                   ZomlyTheme::body(12.5, 500, pal.muted));
            b->setWordWrap(true);
            m_col->addWidget(b);
        }
        auto *chips = new QGridLayout;
        chips->setSpacing(6);
        // Until a state is known, SOLO is marked as the chosen layout.
        const QString current = m_guests ? m_guests->layout : QStringLiteral("SOLO");
        int n = 0;
        for (const QString &code : GuestHostSheet::layoutCodes()) {
            auto *chip = new IconChip(Guests::guestLayoutIcon(code), Guests::guestLayoutName(code));
            chip->setObjectName(QStringLiteral("layout-") + code);
            chip->setCheckable(true);
            // A click toggles a checkable chip by itself, but act redraws straight away. The mark
            // therefore returns to the layout in m_guests and moves only once a reply or an event
            // brings a new state.
            chip->setChecked(code == current);
            chip->setEnabled(!busy);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(kChipStyle);
            connect(chip, &QPushButton::clicked, this, [this, code] {
                const QString path = base() + QStringLiteral("/layout");
                QJsonObject body;
                body.insert(QStringLiteral("layout"), code);
                // act redraws before it runs this callback, so the callback carries a finished
                // path and body and depends on no widget.
                act(QStringLiteral("layout"), [path, body] { return Api::put(path, body); });
            });
            // Four chips to a row: the seventh code has n = 6 and lands in row 6 / 4 = 1, column 6
            // % 4 = 2.
            chips->addWidget(chip, n / 4, n % 4);
            ++n;
        }
        m_col->addLayout(chips);

        // Requests.
        m_col->addSpacing(6);
        m_col->addWidget(section(I18n::t(QStringLiteral("Pedidos para entrar")) + QStringLiteral(" · ") +
                                 QString::number(m_requests.size())));
        int requestRows = 0;
        for (const QJsonObject &r : std::as_const(m_requests)) {
            const QJsonObject user = Json::map(r, u"user");
            const QString id = idOf(user);
            auto *row = personRow(user, QStringLiteral("@") + SafeText::name(user.value(u"username")), {});
            auto *decline = new IconCircle(LiveIcons::close, Qt::white, I18n::t(QStringLiteral("Recusar")));
            // The letter and the id together name the button and serve as the busy key in act. The
            // letter keeps the actions on one person apart: "d7" declines user 7 and "a7" accepts
            // the same user.
            decline->setObjectName(QStringLiteral("d") + id);
            decline->setEnabled(!busy);
            connect(decline, &QPushButton::clicked, this, [this, id] {
                const QString path = base() + QStringLiteral("/guests/") + Api::seg(id) + QStringLiteral("/decline");
                act(QStringLiteral("d") + id, [path] { return Api::post(path); });
            });
            auto *accept = new QPushButton(I18n::t(QStringLiteral("Aceitar")));
            accept->setObjectName(QStringLiteral("a") + id);
            accept->setStyleSheet(kFilledStyle);
            accept->setEnabled(!busy);
            accept->setCursor(Qt::PointingHandCursor);
            connect(accept, &QPushButton::clicked, this, [this, id] {
                const QString path = base() + QStringLiteral("/guests/") + Api::seg(id) + QStringLiteral("/accept");
                act(QStringLiteral("a") + id, [path] { return Api::post(path); });
            });
            row->layout()->addWidget(decline);
            row->layout()->addWidget(accept);
            m_col->addWidget(row);
            ++requestRows;
        }
        if (requestRows == 0)
            m_col->addWidget(empty(I18n::t(QStringLiteral("Ninguém pediu para entrar agora."))));

        // Guests.
        m_col->addSpacing(6);
        const bool talk = m_guests && m_guests->talk();
        const qsizetype count = m_guests ? m_guests->guests.size() : 0;
        QString label = (talk ? I18n::t(QStringLiteral("Na conversa")) : I18n::t(QStringLiteral("Nas janelinhas"))) +
                        QStringLiteral(" · ") + QString::number(count);
        // With 3 guests and a max of 9 the label ends in "3/9"; with a max below 1 the limit is
        // left out and it ends in "3".
        if (m_guests && m_guests->max >= 1)
            label += QLatin1Char('/') + QString::number(m_guests->max);
        m_col->addWidget(section(label));
        if (count == 0)
            m_col->addWidget(empty(I18n::t(QStringLiteral("Ninguém por enquanto."))));
        if (m_guests) {
            const bool grid = m_guests->grid();
            // In a grid, guests past the number shown are waiting for a place. With 4 on screen
            // the guest at index 4, the fifth, gets the waiting line instead of a quality text.
            const int onScreen = int(m_guests->shown().size());
            for (int i = 0; i < m_guests->guests.size(); ++i) {
                // A reference into m_guests, which the next event or reply can replace. The click
                // handlers below outlive this loop, so they capture copies of the id, the user and
                // the flags.
                const GuestInfo &g = m_guests->guests[i];
                const QString id = g.id();
                const QString line = grid && i >= onScreen ? I18n::t(QStringLiteral("Fora da tela: aguardando vaga"))
                                                           : Guests::guestQualityText(g, talk);
                const QJsonObject user = g.user;
                auto *row = personRow(user, line, [this, user] {
                    if (m_onUser)
                        m_onUser(user);
                });
                row->setObjectName(QStringLiteral("guest-") + id);
                // Icon and colour follow g.mic, while the tip and the click follow g.hostMic. The
                // two can differ: with mic false and hostMic true, a micOff icon carries the tip
                // "Desligar microfone".
                auto *mic = new IconCircle(g.mic ? LiveIcons::mic : LiveIcons::micOff, g.mic ? Qt::white : QColor(0xFF7B86),
                                           I18n::t(g.hostMic ? QStringLiteral("Desligar microfone")
                                                             : QStringLiteral("Liberar microfone")));
                mic->setObjectName(QStringLiteral("m") + id);
                mic->setEnabled(!busy);
                const bool hostMic = g.hostMic, hostCam = g.hostCam;
                // Sends the opposite of the setting this row was drawn with; a newer state redraws
                // the row and so gives it a new handler.
                connect(mic, &QPushButton::clicked, this, [this, id, hostMic] { media(QStringLiteral("m"), id, u"mic", !hostMic); });
                row->layout()->addWidget(mic);
                if (!talk) {
                    auto *cam = new IconCircle(g.cam ? LiveIcons::videocam : LiveIcons::videocamOff,
                                               g.cam ? Qt::white : QColor(0xFF7B86),
                                               I18n::t(g.hostCam ? QStringLiteral("Desligar câmera")
                                                                 : QStringLiteral("Liberar câmera")));
                    cam->setObjectName(QStringLiteral("c") + id);
                    cam->setEnabled(!busy);
                    connect(cam, &QPushButton::clicked, this,
                            [this, id, hostCam] { media(QStringLiteral("c"), id, u"cam", !hostCam); });
                    row->layout()->addWidget(cam);
                }
                auto *remove = new IconCircle(LiveIcons::exit, QColor(0xFF7B86), I18n::t(QStringLiteral("Tirar da janelinha")));
                remove->setObjectName(QStringLiteral("r") + id);
                remove->setEnabled(!busy);
                connect(remove, &QPushButton::clicked, this, [this, id] {
                    const QString path = base() + QStringLiteral("/guests/") + Api::seg(id) + QStringLiteral("/remove");
                    act(QStringLiteral("r") + id, [path] { return Api::post(path); });
                });
                row->layout()->addWidget(remove);
                m_col->addWidget(row);
            }
        }

        // Viewers to invite.
        m_col->addSpacing(6);
        m_col->addWidget(section(I18n::t(QStringLiteral("Chamar quem está assistindo"))));
        // m_viewers has three states: nullopt before the list was asked for, which shows the
        // button; an empty list, which shows a text; and a filled one, which shows a row for each
        // viewer.
        if (!m_viewers) {
            auto *load = new GhostButton({I18n::t(QStringLiteral("Ver quem está assistindo")), [this] { loadViewers(); },
                                          LiveIcons::eye});
            load->setObjectName(QStringLiteral("loadViewers"));
            m_col->addWidget(load);
        } else if (m_viewers->isEmpty()) {
            m_col->addWidget(empty(I18n::t(QStringLiteral("Ninguém assistindo agora."))));
        } else {
            for (const QJsonObject &v : std::as_const(*m_viewers)) {
                const QString id = idOf(v);
                auto *row = personRow(v, QStringLiteral("@") + SafeText::name(v.value(u"username")), {});
                // The same key that invite puts into m_busy, so the spinner appears just on the
                // row being invited while the other rows keep a disabled button.
                if (m_busy == QStringLiteral("inv") + id) {
                    row->layout()->addWidget(new SmallSpinner);
                } else {
                    auto *button = new QPushButton(I18n::t(QStringLiteral("Convidar")));
                    button->setObjectName(QStringLiteral("inv") + id);
                    button->setFlat(true);
                    button->setEnabled(!busy);
                    button->setCursor(Qt::PointingHandCursor);
                    button->setStyleSheet(QStringLiteral("QPushButton{color:#FF2E93;border:none;font-weight:800;padding:6px;}"
                                                         "QPushButton:disabled{color:#77707A;}"));
                    connect(button, &QPushButton::clicked, this, [this, v] { invite(v); });
                    row->layout()->addWidget(button);
                }
                m_col->addWidget(row);
            }
        }
        m_col->addStretch(1);
        // Shown now rather than on the next turn of the loop: until then the layout counts them as empty and
        // the sheet would shrink to its heading.
        for (QWidget *w : m_col->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!w->property("zomly.leaving").toBool() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->show();
        // The rows were replaced, so the surrounding layout is told to ask for the size again.
        updateGeometry();
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // m_groupIcon points to the icon of the latest redraw, so an older one still waiting for
        // deletion no longer matches. Returning true ends the paint event here, as the icon is all
        // there is to draw.
        if (o == m_groupIcon && e->type() == QEvent::Paint) {
            QPainter p(m_groupIcon);
            Ui::paintIcon(p, QRectF(m_groupIcon->rect()), Icons::groups, QColor(0xFF2E93), 24);
            return true;
        }
        return GuestSheetBody::eventFilter(o, e);
    }

private:
    QString base() const { return QStringLiteral("/live/") + Api::seg(m_liveId); }
    // Accepts an object whose liveId, read as text, equals this sheet's. A missing id gives an
    // empty optional, which equals no string, so such an event is dropped. Ui::mounted also shuts
    // out a sheet that still exists but is no longer mounted.
    bool mine(const QJsonValue &p) const
    {
        return p.isObject() && LiveParts::textOf(p.toObject().value(QStringLiteral("liveId"))) == m_liveId && Ui::mounted(this);
    }
    QWidget *section(const QString &text)
    {
        return new SafeText(text.toUpper(), ZomlyTheme::body(12, 800, ZomlyPalette::dark().muted));
    }
    QWidget *empty(const QString &text)
    {
        auto *t = new SafeText(text, ZomlyTheme::body(14, 400, ZomlyPalette::dark().dim));
        t->setObjectName(QStringLiteral("emptyText"));
        return t;
    }
    // Avatar 40, the name and a line under it; a tap runs onTap when given.
    QWidget *personRow(const QJsonObject &user, const QString &line, std::function<void()> onTap)
    {
        const ZomlyPalette &pal = ZomlyPalette::dark();
        // TapRow is declared further down in the class; this compiles because member function
        // bodies see the complete class.
        auto *row = new TapRow(std::move(onTap));
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 4, 0, 4);
        lay->setSpacing(10);
        auto *a = new Avatar({Json::str(user, u"nickname"), Json::str(user, u"pictureUrl"), 40}, row);
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(a);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        auto *name = new SafeText(SafeText::name(user.value(u"nickname")), ZomlyTheme::body(14, 700, pal.text), row);
        name->setMaxLines(1);
        name->setElide(true);
        names->addWidget(name);
        auto *sub = new SafeText(line, ZomlyTheme::body(12, 500, pal.muted), row);
        sub->setMaxLines(1);
        sub->setElide(true);
        names->addWidget(sub);
        lay->addLayout(names, 1);
        return row;
    }
    class TapRow : public QWidget
    {
    public:
        explicit TapRow(std::function<void()> onTap) : m_onTap(std::move(onTap))
        {
            // An empty function makes a passive row: the cursor stays normal and mouseReleaseEvent
            // does nothing. Request and viewer rows use it this way and act through their buttons.
            if (m_onTap)
                setCursor(Qt::PointingHandCursor);
        }

    protected:
        void mouseReleaseEvent(QMouseEvent *e) override
        {
            if (m_onTap && Guests::isTap(this, e))
                m_onTap();
        }

    private:
        std::function<void()> m_onTap;
    };
    // Sends one flag at a time, so the other is not part of the request. For prefix "m", id "7",
    // flag mic and value false the body is {"UserId": "7", "mic": false} and the busy key is "m7".
    void media(const QString &prefix, const QString &id, QStringView flag, bool value)
    {
        const QString path = base() + QStringLiteral("/guests/media");
        QJsonObject body;
        body.insert(QStringLiteral("UserId"), id);
        body.insert(flag.toString(), value);
        act(prefix + id, [path, body] { return Api::put(path, body); });
    }
    // Started by the constructor without being awaited. Errors stay silent because the sheet
    // already shows the state it was opened with and the events keep updating it.
    QCoro::Task<void> load()
    {
        QPointer<HostSheet> self(this);
        try {
            auto get = Api::get(base() + QStringLiteral("/guests"), QJsonObject());
            const QJsonValue reply = co_await std::move(get);
            if (!self || !reply.isObject())
                co_return;
            const QJsonObject o = reply.toObject();
            GuestsState state(o);
            // A reply that names another live is dropped, while one without a liveId is taken as
            // belonging to this sheet.
            if (state.liveId != m_liveId && !state.liveId.isEmpty())
                co_return;
            m_guests = state;
            m_requests = Json::maps(Json::list(o, u"requests"));
            _rebuild();
        } catch (...) {
        }
    }
    // Runs one action on the server: takes the busy key, redraws, awaits the call under the error
    // guard, frees the key and redraws again. key and call are taken by value, so they live in the
    // coroutine frame while the request is out.
    QCoro::Task<void> act(QString key, std::function<QCoro::Task<QJsonValue>()> call)
    {
        // The disabled buttons already keep most second clicks away; this check makes sure that a
        // second action returns without sending anything.
        if (!m_busy.isEmpty())
            co_return;
        QPointer<HostSheet> self(this);
        // Set before the first suspension, so there is no moment in which another click could find
        // the key still free.
        m_busy = key;
        _rebuild();
        auto task = call();
        auto guarded = Message::guard(this, std::move(task));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        // Has to come before any member is used: the sheet may have been destroyed during the
        // wait, and this would then point to freed memory.
        if (!self)
            co_return;
        m_busy.clear();
        // A reply is taken as the new state only if it carries this live's id. Without one, or if
        // fromMap throws, the old state stays.
        if (reply && reply->isObject() && LiveParts::textOf(reply->toObject().value(QStringLiteral("liveId"))) == m_liveId)
            try {
                m_guests = GuestsState::fromMap(reply->toObject());
            } catch (...) {
            }
        // Runs after failures too, since the buttons were created disabled and a redraw is what
        // enables them again.
        _rebuild();
    }
    // Takes the same busy key as act, so an invitation and an action exclude each other. It is
    // separate because it does not read the reply as a guests state and ends with a notice that
    // needs the viewer's name.
    QCoro::Task<void> invite(QJsonObject viewer)
    {
        if (!m_busy.isEmpty())
            co_return;
        QPointer<HostSheet> self(this);
        const QString id = idOf(viewer);
        m_busy = QStringLiteral("inv") + id;
        _rebuild();
        auto post = Api::post(base() + QStringLiteral("/guests/") + Api::seg(id) + QStringLiteral("/invite"));
        auto guarded = Message::guard(this, std::move(post));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        if (!self)
            co_return;
        m_busy.clear();
        _rebuild();
        // Shown after the redraw, and only if the guarded call returned a reply, so a failed
        // invitation is not announced as sent.
        if (reply)
            Message::show(this, I18n::t(QStringLiteral("Convite enviado para {0}."), {SafeText::name(viewer.value(u"nickname"))}));
    }
    // Does not take m_busy, so it can run beside an action, and the rows it adds follow whatever
    // busy state holds when it ends.
    QCoro::Task<void> loadViewers()
    {
        QPointer<HostSheet> self(this);
        auto get = Api::get(base() + QStringLiteral("/viewers"));
        auto guarded = Message::guard(this, std::move(get));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        if (!self)
            co_return;
        QList<QJsonObject> rows;
        if (reply && reply->isObject()) {
            // People already on stage cannot be invited again, so they are filtered out by id as
            // the list arrives. With viewers 1, 2 and 3 and guest 2 on stage, rows 1 and 3 remain.
            QSet<QString> onStage;
            if (m_guests)
                for (const GuestInfo &g : std::as_const(m_guests->guests))
                    onStage.insert(g.id());
            for (const QJsonObject &v : Json::maps(Json::list(reply->toObject(), u"rows")))
                if (!onStage.contains(idOf(v)))
                    rows << v;
        }
        m_viewers = rows;
        _rebuild();
    }

    bool m_inBattle;
    QString m_liveId;
    GuestHostSheet::OnUser m_onUser;
    QList<QJsonObject> m_requests;
    // Empty until the caller, an event or load supplies a state; _rebuild then counts 0 guests and
    // draws no guest rows.
    std::optional<GuestsState> m_guests;
    std::optional<QList<QJsonObject>> m_viewers;
    // The key of the running request, such as "a7" or "inv7", and empty when none runs. act and
    // invite treat a filled value as a lock.
    QString m_busy;
    QVBoxLayout *m_col;
    QWidget *m_groupIcon = nullptr;
    QList<QPair<QString, Realtime::HandlerId>> m_listeners;
};

} // namespace

// The order here is the order of the chips. Each code is also sent to the server unchanged and
// compared with the layout of the guests state, so the spelling has to match on both sides.
const QStringList &GuestHostSheet::layoutCodes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList codes{QStringLiteral("SOLO"),  QStringLiteral("SIDE"),  QStringLiteral("GRID2"),
                                   QStringLiteral("GRID4"), QStringLiteral("GRID6"), QStringLiteral("GRID9"),
                                   QStringLiteral("TALK")};
    return codes;
}

QWidget *GuestHostSheet::build(bool inBattle, QString liveId, OnUser onUser, QList<QJsonObject> requests,
                               std::optional<GuestsState> guests)
{
    // The sheet has no parent yet and belongs to the caller; open passes it on to DarkWorld. Its
    // constructor already registers the listeners and sends the first request, so building one is
    // not free of effects.
    return new HostSheet(inBattle, std::move(liveId), std::move(onUser), std::move(requests), std::move(guests));
}

QCoro::Task<void> GuestHostSheet::open(QWidget *context, bool inBattle, QString liveId, OnUser onUser,
                                       QList<QJsonObject> requests, std::optional<GuestsState> guests)
{
    QWidget *sheet = build(inBattle, std::move(liveId), std::move(onUser), std::move(requests), std::move(guests));
    auto shown = Sheet::open(context, new DarkWorld(sheet), true, kHeightFraction, QColor());
    // Resumes when the sheet is closed. The result is ignored because each action was already sent
    // from inside the sheet.
    co_await std::move(shown);
}
