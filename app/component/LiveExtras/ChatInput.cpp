#include "component/LiveExtras/ChatInput.h"

#include "component/GiftFx/GiftFx.h"

#include "util/Detach.h"
#include "util/I18n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QGuiApplication>
#include <QIcon>
#include <QHash>
#include <QVBoxLayout>

void LiveExtras::insertText(QLineEdit *controller, const QString &text)
{
    if (!controller)
        return;
    QString value = controller->text();
    int start = controller->cursorPosition();
    int end = start;
    if (controller->hasSelectedText()) {
        start = controller->selectionStart();
        end = start + int(controller->selectedText().size());
    }
    start = std::clamp(start, 0, int(value.size()));
    end = std::clamp(end, start, int(value.size()));
    value.replace(start, end - start, text);
    if (value.size() > kMaxChat)
        return;
    const int oldMax = controller->maxLength();
    controller->setMaxLength(std::max(oldMax, int(value.size())));
    controller->setText(value);
    controller->setMaxLength(oldMax);
    controller->setCursorPosition(start + int(text.size()));
}

namespace {

const QStringList kEmoji = {QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😍"), QStringLiteral("🔥"),
                            QStringLiteral("👏"), QStringLiteral("😮"), QStringLiteral("🥰"), QStringLiteral("🎉")};

} // namespace

namespace {

QIcon emojiIcon(const QString &emoji)
{
    static QHash<QString, QIcon> drawn;
    if (auto it = drawn.constFind(emoji); it != drawn.cend())
        return *it;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(24, 24) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(ZomlyTheme::font(18));
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, emoji);
    p.end();
    return drawn.insert(emoji, QIcon(pm)).value();
}

} // namespace

LiveChatInput::LiveChatInput(Send send, QList<QWidget *> extras, QWidget *parent) : UiView(parent), m_send(std::move(send))
{
    // The field stays disabled while a gift effect covers the screen.
    m_giftPlaying = GiftFx::showing().value();
    // Holds the keys while the field is disabled (see _apply); never reached by Tab or a click.
    setFocusPolicy(Qt::NoFocus);
    connect(&GiftFx::showing(), &Flag::changed, this, [this](bool on) { setGiftPlaying(on); });
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    m_emoji = new QWidget(this);
    auto *er = new QHBoxLayout(m_emoji);
    er->setContentsMargins(4, 0, 4, 0);
    er->setSpacing(4);
    for (const QString &e : kEmoji) {
        auto *b = new QToolButton(m_emoji);
        // Drawn once as a picture: a colour emoji as text is decoded again on every paint.
        b->setIcon(emojiIcon(e));
        b->setIconSize(QSize(24, 24));
        b->setAccessibleName(e);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,90);border-radius:16px;padding:2px 6px;}"));
        connect(b, &QToolButton::clicked, this, [this, e] { LiveExtras::insertText(m_edit, e); });
        er->addWidget(b);
    }
    er->addStretch();
    m_emoji->hide();
    col->addWidget(m_emoji);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QWidget(this);
    m_field->setFixedHeight(44);
    auto *fr = new QHBoxLayout(m_field);
    fr->setContentsMargins(16, 0, 8, 0);
    m_edit = new QLineEdit(m_field);
    m_edit->setMaxLength(LiveExtras::kMaxChat);
    m_edit->setFrame(false);
    m_edit->setFont(ZomlyTheme::font(14, 500));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:white;}"));
    m_edit->installEventFilter(this);
    fr->addWidget(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, &LiveChatInput::submit);
    row->addWidget(m_field, 1);
    m_extrasBox = new QWidget(this);
    auto *xr = new QHBoxLayout(m_extrasBox);
    xr->setContentsMargins(0, 0, 0, 0);
    xr->setSpacing(8);
    row->addWidget(m_extrasBox);
    col->addLayout(row);
    setExtras(std::move(extras));
    _apply();
}

void LiveChatInput::setExtras(QList<QWidget *> extras)
{
    auto *xr = static_cast<QHBoxLayout *>(m_extrasBox->layout());
    while (QLayoutItem *it = xr->takeAt(0)) {
        if (it->widget() && !extras.contains(it->widget()))
            it->widget()->deleteLater();
        delete it;
    }
    for (QWidget *w : extras) {
        w->setParent(m_extrasBox);
        xr->addWidget(w);
        w->show();
    }
}

void LiveChatInput::setHint(const std::optional<QString> &hint)
{
    m_hint = hint;
    _apply();
}

void LiveChatInput::setGiftPlaying(bool on)
{
    m_giftPlaying = on;
    _apply();
}

void LiveChatInput::_rebuild() { _apply(); }

void LiveChatInput::_apply()
{
    m_edit->setPlaceholderText(m_hint ? *m_hint : I18n::t(QStringLiteral("Diga algo...")));
    // A disabled field loses the focus to the next control in the chain, where the keys of a member still typing
    // would press buttons; the bar holds it meanwhile and gives it back when the field opens again.
    const bool enabled = inputEnabled();
    if (!enabled && m_edit->hasFocus()) {
        m_refocus = true;
        setFocus(Qt::OtherFocusReason);
    }
    m_edit->setEnabled(enabled);
    if (enabled && m_refocus) {
        m_refocus = false;
        if (hasFocus())
            m_edit->setFocus(Qt::OtherFocusReason);
    }
    if (!enabled)
        _setStrip(false);
    update();
}

int LiveChatInput::barHeight() const { return m_emoji->isVisibleTo(this) ? 94 : 46; }

void LiveChatInput::_setStrip(bool on)
{
    if (on == m_emoji->isVisibleTo(this))
        return;
    m_emoji->setVisible(on);
    emit stripToggled();
}

void LiveChatInput::submit()
{
    if (!inputEnabled() || !m_send)
        return;
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty() || text.size() > LiveExtras::kMaxChat)
        return;
    detach(_send(text));
}

QCoro::Task<void> LiveChatInput::_send(QString text)
{
    QPointer<LiveChatInput> self(this);
    m_pending = true;
    _apply();
    bool ok = false;
    try {
        auto task = m_send(text);
        ok = co_await std::move(task);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    m_pending = false;
    if (ok)
        m_edit->clear();
    _apply();
    if (ok || m_edit->isEnabled())
        m_edit->setFocus();
}

bool LiveChatInput::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit) {
        if (e->type() == QEvent::FocusIn && inputEnabled())
            _setStrip(true);
        else if (e->type() == QEvent::FocusOut && !m_emoji->underMouse())
            _setStrip(false);
    }
    return UiView::eventFilter(o, e);
}

void LiveChatInput::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = QRectF(m_field->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0x33FFFFFF), 1));
    p.setBrush(QColor(inputEnabled() ? 0x73000000 : 0x40000000));
    p.drawRoundedRect(f, f.height() / 2, f.height() / 2);
}
