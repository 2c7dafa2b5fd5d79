/*
 * Shows a form for the member's photo, name, @, phone and bio, and sends the edits in one PUT to
 * "/user/me". The constructor copies the session's user record once and fills the text controllers
 * from it; body() later compares them with the first texts to decide what goes out. save() holds
 * m_busy while the request runs, reloads the session after a success and closes the page.
 * Session::changed runs _rebuild(), which redraws the photo, the e-mail line and the button but
 * leaves typed text alone. A ChangeNote follows one controller and says when its field is locked
 * or about to be.
 */
#include "activity/profile/EditProfile.h"

#include "Navigator.h"
#include "activity/photo/Photo.h"
#include "component/AuthLayout.h"
#include "component/SafeText.h"
#include "component/Ui.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kEditPerson = 0xe7fd;
constexpr Icon kEditAt = 0xe0e6;
constexpr Icon kEditPhone = 0xe0cd;
constexpr Icon kEditText = 0xe262;
constexpr Icon kEditCamera = 0xe3b0; // camera_alt

const Gradient &editSaveGradient()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. QColor takes these values as opaque, whatever their top byte holds.
    static const Gradient g{{{0, QColor(0xFF2D3D)}, {0.55, QColor(0xFF7A1A)}, {1, QColor(0xFFC24A)}}};
    return g;
}

// The small round camera mark at the avatar's lower right.
class CameraBadge : public QWidget
{
public:
    explicit CameraBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(32, 32);
        // Mouse events pass through to the button beneath, so a tap on the badge counts as a tap
        // on the photo.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is 2 wide and centred on the outline, so half of it falls outside the ellipse.
        // Drawing 30 wide inside the 32 wide widget keeps that outer half from being cut off.
        const QRectF badge = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(ZomlyPalette::of(this).bg, 2));
        QLinearGradient g(badge.topLeft(), badge.bottomRight());
        g.setColorAt(0, QColor(0xFF2E93));
        g.setColorAt(0.5, QColor(0xFF2D3D));
        g.setColorAt(1, QColor(0xFF7A1A));
        p.setBrush(g);
        p.drawEllipse(badge);
        Ui::paintIcon(p, badge, kEditCamera, Qt::white, 16);
    }
};

// The avatar with its camera badge; a tap changes the photo.
class PhotoButton : public QWidget
{
public:
    // Takes over the avatar as its child and copies its size hint. The size must be fixed before
    // the badge is placed, because the badge position comes from width() and height(): a hint of
    // 96 by 96 would put the 32 wide badge at 64, 64.
    PhotoButton(Avatar *avatar, std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("photoButton"));
        avatar->setParent(this);
        avatar->move(0, 0);
        setFixedSize(avatar->sizeHint());
        auto *badge = new CameraBadge(this);
        badge->move(width() - badge->width(), height() - badge->height());
        badge->raise();
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the rectangle does nothing, so sliding off before letting go cancels
        // the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The body is taken by value, so the coroutine owns it while the request is under way. Nothing is
// caught here: an exception goes on to the guard in save().
QCoro::Task<void> putProfile(QJsonObject body)
{
    QJsonValue reply = co_await Api::put(QStringLiteral("/user/me"), body);
    Q_UNUSED(reply);
}

} // namespace

// ---- ChangeNote

ChangeNote::ChangeNote(TextController *controller, QString initial, qint64 daysLeft, QString lockedText,
                       QString changedText, QWidget *parent)
    : UiView(parent)
    , m_controller(controller)
    , m_initial(std::move(initial))
    , m_days(daysLeft)
    , m_locked(std::move(lockedText))
    , m_changed(std::move(changedText))
{
    setObjectName(QStringLiteral("changeNote"));
    m_label = new SafeText;
    m_label->setWordWrap(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 0, 4, 8);
    lay->addWidget(m_label);
    // Without a controller the note can still show the locked text, but never the warning. The
    // note is the context object, so the connection ends with it.
    if (controller)
        connect(controller, &TextController::changed, this, [this] { _rebuild(); });
    _rebuild();
}

// Compares with the first text and not with the last one, so typing the old name back takes the
// warning away. The controller is a QPointer and reads as null once it is deleted.
bool ChangeNote::warning() const
{
    return m_days < 1 && m_controller && m_controller->text() != m_initial;
}

QString ChangeNote::text() const
{
    if (m_days >= 1)
        return m_locked;
    return warning() ? m_changed : QString();
}

void ChangeNote::_rebuild()
{
    const QString shown = text();
    m_label->setText(shown);
    m_label->setStyle(ZomlyTheme::body(12.5, warning() ? 600 : 400,
                                       warning() ? VideoColors::amber() : ZomlyPalette::of(this).muted));
    // A hidden widget takes no room in the layout, so an empty note leaves no gap under its field.
    setVisible(!shown.isEmpty());
}

// ---- EditProfile

qint64 EditProfile::_daysLeft(const QJsonValue &value, const QDateTime &now)
{
    const QString text = value.isString() ? value.toString() : value.isDouble() ? QString::number(value.toDouble()) : QString();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return 0;
    const qint64 ms = now.msecsTo(at);
    // Past moments must stop here. The rounding below would turn a moment three days ago into -2,
    // and the fields are enabled only at exactly 0, so they would stay locked.
    if (ms <= 0)
        return 0;
    // Division rounded up, with 86400000 ms to a day: 1 ms gives 1, exactly one day gives 1, and
    // one day plus 1 ms gives 2.
    return (ms + 86400000 - 1) / 86400000;
}

// Members are initialised in the order the header declares them, and this list relies on it: the
// record, then the controllers filled from it, then the first texts. Those are read back from the
// controllers and not from the record, so whatever the safe text handling alters on the way in
// does not count as an edit.
EditProfile::EditProfile(QWidget *parent)
    : UiView(parent)
    , m_user(Session::instance().user.value_or(QJsonObject()))
    , m_nickname(new SafeTextController(Format::safeText(m_user.value(u"nickname")), this))
    , m_username(new TextController(Json::str(m_user, u"username"), this))
    , m_phone(new TextController(Json::str(m_user, u"phone"), this))
    , m_bio(new SafeTextController(Format::safeText(m_user.value(u"bio")), this))
    , m_firstNickname(m_nickname->text())
    , m_firstUsername(m_username->text())
    , m_firstBio(m_bio->text())
    , m_nicknameLeft(_daysLeft(m_user.value(u"nicknameNextChange")))
    , m_usernameLeft(_daysLeft(m_user.value(u"usernameNextChange")))
{
    setObjectName(QStringLiteral("EditProfile"));
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 20, 20, 28);
    col->setSpacing(0);

    m_avatar = new Avatar({.size = 96, .ring = 3});
    col->addWidget(new PhotoButton(m_avatar, [this] { detach(changePhoto()); }), 0, Qt::AlignHCenter);
    m_photo = AuthLayout::textButton(QString(), ZomlyPalette::primary);
    m_photo->setObjectName(QStringLiteral("photo"));
    connect(m_photo, &QPushButton::clicked, this, [this] { detach(changePhoto()); });
    col->addSpacing(6);
    col->addWidget(m_photo, 0, Qt::AlignHCenter);
    col->addSpacing(14);

    // One day has its own sentence; other counts fill {0}. With 0 days the plural text is still
    // built, but ChangeNote returns the locked text only from 1 day on.
    const auto plural = [](const QString &one, const QString &many, qint64 n) {
        return n == 1 ? I18n::t(one) : I18n::t(many, {n});
    };
    auto *name = new Field({.controller = m_nickname, .label = I18n::t(QStringLiteral("Nome nas lives")), .icon = kEditPerson,
                            .formatters = {&SafeTextFormatter::formatEditUpdate}, .maxLength = 60,
                            .enabled = m_nicknameLeft == 0});
    name->setObjectName(QStringLiteral("nickname"));
    col->addWidget(name);
    auto *nameNote = new ChangeNote(m_nickname, m_firstNickname, m_nicknameLeft,
                                    plural(QStringLiteral("Você poderá trocar o nome de novo em 1 dia."),
                                           QStringLiteral("Você poderá trocar o nome de novo em {0} dias."), m_nicknameLeft),
                                    I18n::t(QStringLiteral("Depois de trocar, o nome só pode mudar de novo em 7 dias.")));
    nameNote->setObjectName(QStringLiteral("nicknameNote"));
    col->addWidget(nameNote);
    auto *handle = new Field({.controller = m_username, .label = I18n::t(QStringLiteral("Seu @")), .icon = kEditAt,
                              .maxLength = 30, .enabled = m_usernameLeft == 0});
    handle->setObjectName(QStringLiteral("username"));
    col->addWidget(handle);
    auto *handleNote = new ChangeNote(m_username, m_firstUsername, m_usernameLeft,
                                      plural(QStringLiteral("Você poderá trocar o @ de novo em 1 dia."),
                                             QStringLiteral("Você poderá trocar o @ de novo em {0} dias."), m_usernameLeft),
                                      I18n::t(QStringLiteral("Depois de trocar, o @ só pode mudar de novo em 30 dias.")));
    handleNote->setObjectName(QStringLiteral("usernameNote"));
    col->addWidget(handleNote);
    auto *phone = new Field({.controller = m_phone, .label = I18n::t(QStringLiteral("Celular com DDD")),
                             .keyboard = QStringLiteral("phone"), .icon = kEditPhone});
    phone->setObjectName(QStringLiteral("phone"));
    col->addWidget(phone);
    auto *bio = new Field({.controller = m_bio, .label = I18n::t(QStringLiteral("Bio")), .icon = kEditText,
                           .formatters = {&SafeTextFormatter::formatEditUpdate}, .maxLength = 255, .maxLines = 3});
    bio->setObjectName(QStringLiteral("bio"));
    col->addWidget(bio);
    m_email = new SafeText;
    m_email->setObjectName(QStringLiteral("email"));
    col->addWidget(m_email);
    col->addSpacing(18);
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar")), .onTap = [this] { detach(save()); },
                                 .gradient = editSaveGradient()});
    m_save->setObjectName(QStringLiteral("save"));
    col->addWidget(m_save);
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new Contained(column, 560));
    scroll->viewport()->setAutoFillBackground(false);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Editar perfil")), .body = scroll}));
    // Tied to this page, so the connection is dropped when the page is destroyed.
    connect(&Session::instance(), &Session::changed, this, [this] { _rebuild(); });
    _rebuild();
}

void EditProfile::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // The photo follows the record of the moment; the fields keep what the page started with.
    const QJsonObject now = Session::instance().user.value_or(QJsonObject());
    m_avatar->setParams({.nickname = Json::str(now, u"nickname"), .pictureUrl = Json::str(now, u"pictureUrl"), .size = 96,
                         .ring = 3});
    m_photo->setText(Photo::has() ? I18n::t(QStringLiteral("Trocar foto")) : I18n::t(QStringLiteral("Colocar foto")));
    m_email->setText(I18n::t(QStringLiteral("E-mail: {0}"), {Json::str(m_user, u"email")}));
    m_email->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    m_save->setBusy(m_busy);
}

// Name and @ go in only when they differ from the first texts, while phone and bio go every time.
// Editing just the phone therefore sends two keys, "phone" and "bio".
QJsonObject EditProfile::body() const
{
    QJsonObject o;
    if (m_nickname->text() != m_firstNickname)
        o.insert(QStringLiteral("nickname"), m_nickname->text());
    if (m_username->text() != m_firstUsername)
        o.insert(QStringLiteral("username"), m_username->text());
    o.insert(QStringLiteral("phone"), m_phone->text());
    // An untouched bio goes back as stored: its shown form carries the marks that keep it readable.
    o.insert(QStringLiteral("bio"), m_bio->text() == m_firstBio ? Json::str(m_user, u"bio") : m_bio->text());
    return o;
}

QCoro::Task<void> EditProfile::changePhoto()
{
    // The page can be closed while the photo dialog is open, so it is looked up again through this
    // pointer before _rebuild() runs.
    QPointer<EditProfile> self(this);
    const bool changed = co_await Photo::change(this);
    if (changed && self && Ui::mounted(self))
        _rebuild();
}

QCoro::Task<void> EditProfile::save()
{
    // The flag is set before the first wait, so a second tap during a save returns here and sends
    // nothing.
    if (m_busy)
        co_return;
    QPointer<EditProfile> self(this);
    m_busy = true;
    _rebuild();
    // body() is read before the request starts, so text typed while it runs is not part of it.
    const bool ok = co_await Message::guard(this, putProfile(body()));
    // The service took the change: a failed reload of the record does not make it a failure.
    if (ok) {
        try {
            co_await Session::refresh();
        } catch (...) {
        }
    }
    // The page may have been destroyed during either wait; no member may be touched before this
    // check.
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared after success and failure alike. After a failure the page stays open with the typed
    // text, ready for another try.
    m_busy = false;
    _rebuild();
    if (!ok)
        co_return;
    Message::show(this, I18n::t(QStringLiteral("Perfil atualizado!")));
    Navigator::close(this);
}
