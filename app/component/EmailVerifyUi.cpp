// The dialogs and the banner of the e-mail confirmation, over the shared notices and route stack.
#include "component/EmailVerifyUi.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/Ui.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr Icon kMailUnread = 0xf18a; // mark_email_unread
constexpr Icon kMailRead = 0xf18c;   // mark_email_read

class IconLabel : public QWidget
{
public:
    IconLabel(Icon icon, QColor color, int size) : m_icon(icon), m_color(color), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintIcon(p, rect(), m_icon, m_color, m_size);
    }

private:
    Icon m_icon;
    QColor m_color;
    int m_size;
};

// Every button closes the box through Navigator::close with a bool, which becomes the popup's
// answer. Only the resend button answers true; later and ok both answer false, so the caller needs
// no separate case for the one-button form.
class VerifyBox : public UiView
{
public:
    VerifyBox(const ZomlyPalette &pal, const EmailVerify::Dialog &d)
    {
        setObjectName(QStringLiteral("EmailVerifyDialog"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 16);
        col->setSpacing(12);
        // A dialog that leaves its colour unset carries an invalid QColor, and the palette's
        // orange stands in for it.
        auto *icon = new IconLabel(d.readIcon ? kMailRead : kMailUnread, d.color.isValid() ? d.color : pal.orange, 36);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new SafeText(d.title, ZomlyTheme::display(18, pal.text));
        title->setObjectName(QStringLiteral("title"));
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        auto *text = new SafeText(d.text, ZomlyTheme::body(14, 400, pal.muted));
        text->setObjectName(QStringLiteral("text"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        col->addWidget(text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        if (d.resend) {
            auto *later = DialogFrame::textButton(I18n::t(QStringLiteral("Agora não")), pal.muted);
            later->setObjectName(QStringLiteral("later"));
            auto *again = DialogFrame::textButton(I18n::t(QStringLiteral("Reenviar link")), pal.yellow);
            again->setObjectName(QStringLiteral("resend"));
            QObject::connect(later, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
            QObject::connect(again, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
            row->addWidget(later);
            row->addWidget(again);
        } else {
            auto *ok = DialogFrame::textButton(I18n::t(QStringLiteral("Ok")), pal.yellow);
            ok->setObjectName(QStringLiteral("ok"));
            QObject::connect(ok, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
            row->addWidget(ok);
        }
        row->addStretch(1);
        col->addLayout(row);
    }
    // The preferred width is held at 400 whatever the text length; only the height follows the
    // layout.
    QSize sizeHint() const override { return {400, QWidget::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override { DialogFrame::paintBox(this); }
};

// The dialog is taken by value so that the coroutine owns its copy while it is suspended waiting
// for the answer.
QCoro::Task<bool> showDialog(QWidget *navigator, EmailVerify::Dialog d)
{
    Navigator *nav = Navigator::ofOrRoot(navigator);
    // With no navigator to show the box on, the result is the same as a refusal.
    if (!nav)
        co_return false;
    const QVariant answer = co_await nav->showPopup(new VerifyBox(ZomlyPalette::of(navigator), d), PopupKind::dialog);
    // The type is checked before the value because QVariant converts loosely: a string "true"
    // would pass toBool() alone. An empty answer also counts as false.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace

namespace {
// Installed when the view floor loads, before any screen asks for the e-mail confirmation.
[[maybe_unused]] const bool g_verifyDialogInstalled =
    (EmailVerify::installDialog([](QWidget *nav, EmailVerify::Dialog d) { return showDialog(nav, std::move(d)); }),
     true);
} // namespace

// The widgets are built once and left without text; _rebuild fills them in, here for the first
// state and again on each Session::changed.
EmailVerifyBanner::EmailVerifyBanner(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("EmailVerifyBanner"));
    auto *outer = new QVBoxLayout(this);
    // The 16 pixel gap above the card belongs to the banner itself, so it disappears with the
    // banner when that is hidden.
    outer->setContentsMargins(0, 16, 0, 0);
    m_card = new QWidget;
    outer->addWidget(m_card);
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    m_icon = new IconLabel(kMailUnread, ZomlyColors::orange(), 24);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(4);
    m_title = new SafeText;
    m_text = new SafeText;
    m_text->setWordWrap(true);
    m_resend = new QPushButton;
    m_resend->setObjectName(QStringLiteral("resend"));
    m_resend->setFlat(true);
    m_resend->setCursor(Qt::PointingHandCursor);
    QObject::connect(m_resend, &QPushButton::clicked, this, [this] {
        // The banner is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension. The QPointer turns null if the banner is destroyed meanwhile.
        [](QPointer<QWidget> self) -> QCoro::Task<void> {
            try {
                co_await EmailVerify::resend(self);
            } catch (...) {
            }
        }(this);
    });
    col->addWidget(m_title);
    col->addWidget(m_text);
    col->addWidget(m_resend, 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    connect(&Session::instance(), &Session::changed, this, [this] { _rebuild(); });
    _rebuild();
}

bool EmailVerifyBanner::shown() const
{
    const auto &user = Session::instance().user;
    if (!user)
        return false;
    const QJsonValue v = user->value(QStringLiteral("emailVerified"));
    // Only an explicit JSON false shows the banner. A missing field, null or a string such as
    // "false" keeps it hidden.
    return v.isBool() && !v.toBool();
}

void EmailVerifyBanner::_rebuild()
{
    const bool on = shown();
    setVisible(on);
    // This return also protects the dereference of the session's user below, since shown() is true
    // only when a user exists.
    if (!on)
        return;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QString email = Json::str(*Session::instance().user, u"email");
    m_title->setStyle(ZomlyTheme::body(14, 700, pal.text));
    m_title->setText(I18n::t(QStringLiteral("Confirme seu e-mail")));
    m_text->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    m_text->setText(I18n::t(
        QStringLiteral("Toque no link que enviamos para {0} para transmitir, comprar moedas, sacar e mandar mensagens."),
        {email}));
    m_resend->setText(I18n::t(QStringLiteral("Reenviar link")));
    m_resend->setFont(ZomlyTheme::font(13, 700));
    // HexArgb keeps the alpha channel, giving #AARRGGBB, a form Qt style sheets accept; an opaque
    // colour starts with #ff.
    m_resend->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px 0;background:transparent;color:%1;}")
                                .arg(pal.yellow.name(QColor::HexArgb)));
    // The card's frame is painted by the banner, not by a child, so a palette change needs this
    // repaint.
    update();
}

void EmailVerifyBanner::paintEvent(QPaintEvent *)
{
    if (!m_card)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = ZomlyPalette::of(this).orange;
    QColor line = fill;
    fill.setAlphaF(0.10f);
    line.setAlphaF(0.35f);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    // The half pixel inset centres the 1 pixel pen on whole pixels. For a card from x 0 to 300 the
    // path runs from 0.5 to 299.5, and the stroke stays inside the card with crisp straight edges.
    p.drawRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
