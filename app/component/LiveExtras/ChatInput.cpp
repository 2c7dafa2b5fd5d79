/*
 * Runs the chat bar of a live: a pill with text field, emoji toggle and send button, an emoji
 * strip above it and a box of extra widgets beside it. Hint, gift effect, open emojis, pending
 * send and width are kept as state, and _apply derives the look of the bar from them, so a setter
 * stores its value and calls it. Return and the send button both lead through submit to _send,
 * which awaits the callback given at construction and holds back further sends until it ends.
 */
#include "component/LiveExtras/ChatInput.h"

#include "component/GiftFx/GiftFx.h"
#include "component/Glyphs.h"
#include "component/LiveExtras/RoomBars.h"
#include "component/LiveParts/LiveChat.h"

#include "util/Detach.h"
#include "util/I18n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

// Replaces the selection, or inserts at the cursor if nothing is selected. A null field is
// ignored.
void LiveExtras::insertText(QLineEdit *controller, const QString &text)
{
    if (!controller)
        return;
    QString value = controller->text();
    int start = int(value.size());
    int end = start;
    if (controller->hasSelectedText()) {
        start = controller->selectionStart();
        end = start + int(controller->selectedText().size());
    } else if (controller->cursorPosition() >= 0) {
        start = end = controller->cursorPosition();
    }
    start = std::clamp(start, 0, int(value.size()));
    end = std::clamp(end, start, int(value.size()));
    value.replace(start, end - start, text);
    // Checked before the field is touched: a text that does not fit is dropped whole, where
    // setText would cut it at the field's maximum length and could split an emoji.
    if (value.size() > kMaxChat)
        return;
    controller->setText(value);
    // setText moves the cursor to the end, so it is put back behind the insertion. Positions count
    // UTF-16 units: an emoji of two units inserted at 3 leaves the cursor at 5.
    controller->setCursorPosition(start + int(text.size()));
}

namespace {

QIcon glyphIcon(const QString &name, const QColor &color)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a pixel ratio of 2 this is a 40 x 40 pixmap that is still painted in 20 x 20 coordinates,
    // which keeps the glyph sharp.
    QPixmap pm(QSize(20, 20) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Glyphs::paint(p, name, 20, QRectF(0, 0, 20, 20), color);
    p.end();
    QIcon icon(pm);
    // Without a pixmap for the disabled state Qt would derive a greyed one; the colour passed in
    // is meant to hold there too.
    icon.addPixmap(pm, QIcon::Disabled);
    return icon;
}

QToolButton *pillButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    // A click on the button leaves the focus in the text field, so typing can go on.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(36, 36);
    b->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;border-radius:18px;}"
                                    "QToolButton:hover{background:rgba(255,255,255,28);}"));
    return b;
}

} // namespace

LiveChatInput::LiveChatInput(Send send, QList<QWidget *> extras, QWidget *parent) : UiView(parent), m_send(std::move(send))
{
    // The field is dimmed while a gift effect covers the screen.
    m_giftPlaying = GiftFx::showing().value();
    // Holds the keys while the field is disabled (see _apply); never reached by Tab or a click.
    setFocusPolicy(Qt::NoFocus);
    // Later changes only; the state at construction was read above.
    connect(&GiftFx::showing(), &Flag::changed, this, [this](bool on) { setGiftPlaying(on); });
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    m_strip = new EmojiStrip([this](const QString &e) { LiveExtras::insertText(m_edit, e); }, this);
    m_strip->hide();
    col->addWidget(m_strip);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QWidget(this);
    m_field->setObjectName(QStringLiteral("chatPill"));
    m_field->setFixedHeight(kPill);
    m_field->setMinimumWidth(80);
    // The pill's own width decides its narrow form, whatever resized it.
    m_field->installEventFilter(this);
    auto *fr = new QHBoxLayout(m_field);
    fr->setContentsMargins(16, 0, 4, 0);
    fr->setSpacing(0);
    m_edit = new QLineEdit(m_field);
    m_edit->setObjectName(QStringLiteral("chatField"));
    m_edit->setMaxLength(LiveExtras::kMaxChat);
    m_edit->setFrame(false);
    m_edit->setFont(ZomlyTheme::font(14, 500));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:white;}"));
    fr->addWidget(m_edit, 1);
    connect(m_edit, &QLineEdit::returnPressed, this, &LiveChatInput::submit);
    m_emojiButton = pillButton(m_field);
    m_emojiButton->setObjectName(QStringLiteral("emojiToggle"));
    connect(m_emojiButton, &QToolButton::clicked, this, [this] { setEmojisOpen(!m_emojis); });
    fr->addWidget(m_emojiButton);
    m_sendButton = pillButton(m_field);
    m_sendButton->setObjectName(QStringLiteral("chatSend"));
    connect(m_sendButton, &QToolButton::clicked, this, &LiveChatInput::submit);
    fr->addWidget(m_sendButton);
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

// The bar becomes the parent of the extras. Widgets missing from the new list are deleted, those
// in both lists are kept and put back in the new order.
void LiveChatInput::setExtras(QList<QWidget *> extras)
{
    auto *xr = static_cast<QHBoxLayout *>(m_extrasBox->layout());
    while (QLayoutItem *it = xr->takeAt(0)) {
        // Deferred, so that an extra whose own signal led to this call survives until control is
        // back in the event loop. The delete below frees just the layout item, not the widget.
        if (it->widget() && !extras.contains(it->widget()))
            it->widget()->deleteLater();
        delete it;
    }
    for (QWidget *w : extras) {
        w->setParent(m_extrasBox);
        xr->addWidget(w);
        w->show();
    }
    _apply();
}

// The screens hand these over on every change of theirs: the bar redraws only when they differ.
void LiveChatInput::setHint(const std::optional<QString> &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    _apply();
}

void LiveChatInput::setGiftPlaying(bool on)
{
    if (on == m_giftPlaying)
        return;
    m_giftPlaying = on;
    _apply();
}

void LiveChatInput::setEmojisOpen(bool on)
{
    m_emojis = on;
    _apply();
}

bool LiveChatInput::narrow() const { return m_field->width() < kNarrow; }

void LiveChatInput::_rebuild() { _apply(); }

void LiveChatInput::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    _apply();
}

// Calls _apply only when the width crosses kNarrow, not at each resize; m_narrow is the form
// applied last. The event is passed on either way.
bool LiveChatInput::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_field && e->type() == QEvent::Resize && narrow() != m_narrow)
        _apply();
    return UiView::eventFilter(o, e);
}

void LiveChatInput::_apply()
{
    m_edit->setPlaceholderText(m_hint ? *m_hint : I18n::t(QStringLiteral("Diga algo...")));
    // A disabled field loses the focus to the next control in the chain, where the keys of a member still typing
    // would press buttons; the bar holds it meanwhile and gives it back when the field opens again.
    const bool enabled = inputEnabled();
    if (!enabled && m_edit->hasFocus()) {
        // Records that the bar took the focus from the field, so that only then it is handed back.
        // The move must come before setEnabled(false), which would pass the focus on by itself.
        m_refocus = true;
        setFocus(Qt::OtherFocusReason);
    }
    m_edit->setEnabled(enabled);
    const QString look = m_giftPlaying ? QStringLiteral("QLineEdit{background:transparent;color:rgba(255,255,255,160);}")
                                       : QStringLiteral("QLineEdit{background:transparent;color:white;}");
    // Setting a style sheet makes Qt restyle the widget even if the text is the same, and _apply
    // runs often.
    if (m_edit->styleSheet() != look)
        m_edit->setStyleSheet(look);
    if (enabled && m_refocus) {
        m_refocus = false;
        // If the member has moved to another control in the meantime, the focus stays there.
        if (hasFocus())
            m_edit->setFocus(Qt::OtherFocusReason);
    }
    auto *xr = static_cast<QHBoxLayout *>(m_extrasBox->layout());
    const int gap = LiveParts::liveNarrow(this) ? 6 : 8;
    xr->setSpacing(gap);
    // Item 1 is the row with pill and extras, item 0 the emoji strip; this depends on the order in
    // which the constructor adds them.
    static_cast<QHBoxLayout *>(layout()->itemAt(1)->layout())->setSpacing(gap);
    m_extrasBox->setVisible(xr->count() > 0);

    const bool small = narrow();
    // Stored for eventFilter, which compares the next width against it.
    m_narrow = small;
    m_emojiButton->setVisible(!small && !m_hint);
    m_emojiButton->setToolTip(I18n::t(QStringLiteral("Emojis")));
    m_emojiButton->setIcon(m_emojis ? glyphIcon(QStringLiteral("mood"), QColor(0xFF, 0xC2, 0x4A))
                                    : glyphIcon(QStringLiteral("sentiment_satisfied"), QColor(255, 255, 255, 178)));
    m_sendButton->setToolTip(I18n::t(QStringLiteral("Enviar")));
    m_sendButton->setFixedSize(small ? 28 : 36, small ? 28 : 36);
    m_sendButton->setIcon(m_hint ? glyphIcon(QStringLiteral("speaker_notes_off"), QColor(255, 255, 255, 138))
                                 : glyphIcon(QStringLiteral("send"), Qt::white));
    // A hint blocks sending altogether, a pending send only until it ends; submit checks both
    // again because Return does not go through this button.
    m_sendButton->setEnabled(!m_pending && !m_hint);

    const bool strip = m_emojis && !m_hint;
    // isVisibleTo tells whether the strip would show even while the bar itself is hidden, so
    // stripToggled is emitted on real changes only. m_emojis outlives a hint: the strip comes back
    // when the hint is gone.
    if (strip != m_strip->isVisibleTo(this)) {
        m_strip->setVisible(strip);
        emit stripToggled();
    }
    update();
}

// The 4 is the column's spacing between strip and pill.
int LiveChatInput::barHeight() const { return m_strip->isVisibleTo(this) ? kPill + 4 + EmojiStrip::kHeight : kPill; }

void LiveChatInput::submit()
{
    if (m_pending || m_hint || !m_send)
        return;
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty())
        return;
    detach(_send(text));
}

QCoro::Task<void> LiveChatInput::_send(QString text)
{
    QPointer<LiveChatInput> self(this);
    // Set before the first wait, so a second Return finds it and is ignored.
    m_pending = true;
    _apply();
    bool ok = false;
    try {
        auto task = m_send(text);
        ok = co_await std::move(task);
    } catch (...) {
        // A callback that throws counts as a failed send: the text stays in the field and can be
        // sent again.
        ok = false;
    }
    // The bar may be gone after the wait; its members are touched only past this check.
    if (!self)
        co_return;
    m_pending = false;
    if (ok)
        m_edit->clear();
    _apply();
}

void LiveChatInput::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 wide pen falls on whole pixels and stays inside the
    // pill.
    const QRectF f = QRectF(m_field->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The key is made of the rectangle, the one input of this drawing that varies; the colours are
    // fixed.
    m_kept.paint(p, this, qHashMulti(0, f.x(), f.y(), f.width(), f.height()), [f](QPainter &p) {
        p.setPen(QPen(QColor(255, 255, 255, 61), 1));
        p.setBrush(QColor(0, 0, 0, 102));
        p.drawRoundedRect(f, f.height() / 2, f.height() / 2);
    });
}
