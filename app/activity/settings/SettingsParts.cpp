/*
 * Builds the small widgets that settings pages are made of, the page frame that swaps a spinner
 * for the loaded content, and the helpers that send a page's requests. Widgets with a _rebuild
 * method take fonts and colours from the current palette there, and their constructors and state
 * setters call it, so state has to be stored before the call. Requests go through settingsCall,
 * which picks the Api function by verb; settingsAction wraps a bodiless POST in Message::guard and
 * announces its success if the page is still there.
 */
#include "activity/settings/SettingsParts.h"

#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The top byte is alpha, here fully opaque. QColor::fromRgba reads it, while QColor's plain QRgb
// constructor would ignore it.
constexpr QRgb kEraseRed = 0xFFFF2D3D;

} // namespace

// ---- SettingsNote

SettingsNote::SettingsNote(const QString &text, Tone tone, QWidget *parent) : SafeText(text, {}, parent), m_tone(tone)
{
    setWordWrap(true);
    _rebuild();
}

// A given colour replaces the tone's palette colour and outlasts later rebuilds; nullopt goes back
// to the palette.
void SettingsNote::setColour(std::optional<QColor> colour)
{
    m_colour = colour;
    _rebuild();
}

void SettingsNote::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    switch (m_tone) {
    case Tone::note:
        setStyle(ZomlyTheme::body(13, 500, m_colour.value_or(pal.muted)));
        break;
    case Tone::small:
        setStyle(ZomlyTheme::body(12, 500, m_colour.value_or(pal.dim)));
        break;
    case Tone::strong:
        setStyle(ZomlyTheme::body(15, 800, m_colour.value_or(pal.text)));
        break;
    }
    // Runs last, so the base rebuilds with the style just chosen.
    SafeText::_rebuild();
}

// ---- SettingsSwitch

SettingsSwitch::SettingsSwitch(const QString &label, const QString &subtitle, std::function<void(bool)> onChange,
                               QWidget *parent)
    : UiView(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = new SafeText(label);
    m_label->setWordWrap(true);
    texts->addWidget(m_label);
    // With no subtitle the pointer stays null, which is why _rebuild tests it before styling.
    if (!subtitle.isEmpty()) {
        m_subtitle = new SafeText(subtitle);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    m_switch = new Switch(false);
    // The visible label is a separate widget, so a screen reader needs the name on the switch
    // itself.
    m_switch->setAccessibleName(label);
    m_switch->onChange = std::move(onChange);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    _rebuild();
}

void SettingsSwitch::setOn(bool on) { m_switch->setOn(on); }

void SettingsSwitch::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_label->setStyle(ZomlyTheme::body(15, 600, pal.text));
    if (m_subtitle)
        m_subtitle->setStyle(ZomlyTheme::body(12, 500, pal.muted));
}

// ---- SecretField

SecretField::SecretField(TextController *text, const QString &label, std::function<void()> onErase, QWidget *parent)
    : UiView(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_field = new Field({.controller = text,
                         .label = label,
                         .hint = I18n::t(QStringLiteral("Não configurado")),
                         .obscure = true,
                         .icon = SettingsIcons::key,
                         .maxLines = 1});
    row->addWidget(m_field, 1);
    // An empty function means the secret can't be erased from here: no button is made, and setHeld
    // has to allow for the null m_erase.
    if (onErase) {
        m_erase = new IconButton(SettingsIcons::erase, std::move(onErase), 22, QColor::fromRgba(kEraseRed));
        m_erase->setToolTip(I18n::t(QStringLiteral("Apagar")));
        m_erase->setAccessibleName(I18n::t(QStringLiteral("Apagar")));
        m_erase->hide();
        // Level with the middle of the field's box (56 high), not with its room for the error line below.
        auto *column = new QVBoxLayout;
        // Half of the height left over goes above the button: one 40 high gets (56 - 40) / 2 = 8.
        // The stretch below takes up the rest.
        column->setContentsMargins(0, (56 - m_erase->sizeHint().height()) / 2, 0, 0);
        column->addWidget(m_erase);
        column->addStretch(1);
        row->addLayout(column);
    }
    // Must come before m_shown is set: held already equals m_held here, and the early return would
    // otherwise skip this first pass.
    setHeld(false);
    m_shown = true;
}

// Takes only whether a secret is stored, not its value. The hint tells the user so, and the erase
// button shows only while there is something to erase.
void SecretField::setHeld(bool held)
{
    if (m_shown && held == m_held)
        return;
    m_held = held;
    // Works on a copy of the field's current parameters, so the label, controller and icon go back
    // unchanged with the new hint.
    Field::Params p = m_field->params();
    p.hint = held ? I18n::t(QStringLiteral("Configurado. Digite para trocar.")) : I18n::t(QStringLiteral("Não configurado"));
    m_field->setParams(p);
    if (m_erase)
        m_erase->setVisible(held);
}

// ---- StatusLine

StatusLine::StatusLine(QWidget *parent) : UiView(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    m_icon = new IconView(SettingsIcons::notReady, 20, ZomlyColors::muted());
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new SafeText;
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    _rebuild();
}

void StatusLine::set(bool ready, const QString &text)
{
    // Stored before _rebuild, which picks both the icon and the shared colour from it.
    m_ready = ready;
    m_text->setText(text);
    _rebuild();
}

QString StatusLine::text() const { return m_text->text(); }

void StatusLine::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QColor c = m_ready ? pal.green : pal.muted;
    m_icon->setIcon(m_ready ? SettingsIcons::ready : SettingsIcons::notReady, c);
    m_text->setStyle(ZomlyTheme::body(14, 800, c));
}

// ---- CopyLine

CopyLine::CopyLine(const QString &label, QWidget *parent) : UiView(parent), m_labelText(label)
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = new QLabel(label);
    // Plain text keeps Qt from reading markup in the string, so characters such as < appear as
    // they are.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_shown = new QLabel;
    m_shown->setTextFormat(Qt::PlainText);
    m_shown->setWordWrap(true);
    m_shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(m_label);
    texts->addWidget(m_shown);
    row->addLayout(texts, 1);
    auto *copyButton = new IconButton(Icons::copy, [this] { copy(); }, 20, ZomlyColors::yellow());
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setToolTip(I18n::t(QStringLiteral("Copiar")));
    copyButton->setAccessibleName(I18n::t(QStringLiteral("Copiar")));
    row->addWidget(copyButton, 0, Qt::AlignVCenter);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Panel({.child = inner, .inset = {16, 12, 12, 12}}));
    // Starts the line hidden, since an empty value has nothing to copy.
    setValue({});
    _rebuild();
}

void CopyLine::setValue(const QString &value)
{
    m_value = value;
    m_shown->setText(value);
    // Put the line inside its page before giving it a value: Qt opens a parentless widget as a
    // window of its own when it is made visible.
    setVisible(!value.isEmpty());
}

void CopyLine::copy()
{
    QApplication::clipboard()->setText(m_value);
    Message::show(this, I18n::t(QStringLiteral("{0} copiado"), {m_labelText}));
}

void CopyLine::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    applyStyle(m_label, ZomlyTheme::body(12, 500, pal.muted), pal.muted);
    applyStyle(m_shown, ZomlyTheme::body(14, 700, pal.text), pal.text);
}

// ---- TextAction

TextAction::TextAction(const QString &label, std::function<void()> onTap, QWidget *parent)
    : Tappable(parent), m_label(label), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
}

void TextAction::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    // The width hint depends on the label, so the layout has to ask for it again; update() alone
    // would only repaint at the old size.
    updateGeometry();
    update();
}

QSize TextAction::sizeHint() const
{
    // Leaves 10 pixels on each side of the text: a label 80 wide gives 100 by 36. The font must
    // match the one in paintEvent, or the text may not fit.
    return {QFontMetrics(ZomlyTheme::font(14, 800)).horizontalAdvance(m_label) + 20, 36};
}

void TextAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Ui::paintText(p, QRectF(rect()), m_label, ZomlyTheme::font(14, 800), ZomlyPalette::of(this).yellow, Qt::AlignCenter);
    Ui::paintFocusRing(p, this, QRectF(rect()), 10);
}

// ---- SettingsBody

SettingsBody SettingsBody::build(int maxWidth)
{
    SettingsBody b;
    b.body = new QWidget;
    auto *box = new QVBoxLayout(b.body);
    box->setContentsMargins(0, 0, 0, 0);
    b.spinner = new ToolSpinner(32);
    box->addWidget(b.spinner, 1, Qt::AlignCenter);
    b.content = new QWidget;
    b.column = new QVBoxLayout(b.content);
    b.column->setContentsMargins(20, 12, 20, 28);
    b.column->setSpacing(10);
    b.scroll = new QScrollArea;
    b.scroll->setFrameShape(QFrame::NoFrame);
    b.scroll->setWidgetResizable(true);
    b.scroll->setWidget(new Contained(b.content, maxWidth));
    b.scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(b.scroll);
    box->addWidget(b.scroll, 1);
    // Comes after both widgets are in the layout, which gives them a parent; showing the spinner
    // earlier would open it as a separate window.
    b.showLoaded(false);
    return b;
}

// Exactly one of the two is visible, so it gets the whole body. The method can be const because it
// changes the widgets, not the pointers.
void SettingsBody::showLoaded(bool loaded) const
{
    spinner->setVisible(!loaded);
    scroll->setVisible(loaded);
}

QWidget *sideBySide(QWidget *left, QWidget *right, int leftShare, int rightShare)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The shares are stretch factors: with 2 and 1 in a width of 312, the 12 of spacing leaves
    // 300, split 200 and 100 if size limits allow. Top alignment keeps the pair level when one
    // grows taller.
    row->addWidget(left, leftShare, Qt::AlignTop);
    row->addWidget(right, rightShare, Qt::AlignTop);
    return w;
}

QString settingsDigits(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out += c;
    return out;
}

// The arguments are taken by value so they live in the coroutine's frame while it is suspended.
// Verbs match exactly: whatever isn't "GET" or "PUT" is sent as a POST, and a GET ignores the
// body.
QCoro::Task<QJsonValue> settingsCall(QByteArray verb, QString path, QJsonObject body)
{
    if (verb == "GET") {
        auto t = Api::get(path);
        const QJsonValue v = co_await std::move(t);
        co_return v;
    }
    if (verb == "PUT") {
        auto t = Api::put(path, body);
        const QJsonValue v = co_await std::move(t);
        co_return v;
    }
    auto t = Api::post(path, body);
    const QJsonValue v = co_await std::move(t);
    co_return v;
}

QCoro::Task<void> settingsAction(QPointer<QWidget> page, QString path)
{
    QJsonObject empty;
    auto call = Message::guard(page, settingsCall("POST", path, empty));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // The page may be destroyed during the wait, which turns the QPointer null, so it is tested
    // before anything uses it. Without a reply no success message appears.
    if (page && Ui::mounted(page) && reply)
        Message::show(page, Api::successMessage(*reply));
}
