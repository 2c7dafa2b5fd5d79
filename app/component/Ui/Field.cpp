/*
 * Builds a labelled text box around a Qt editor and keeps the editor, a TextController and the
 * painted box in step. Typing goes through _edited, which runs the formatters and stores the
 * result in the controller; a text set on the controller comes back to the editor through its
 * changed signal, and m_syncing stops the echo between the two. Replacing the parameters makes a
 * new editor, so an editor pointer is good only until the next setParams. The password field uses
 * that to hide or reveal its text, with an icon button as the eye.
 */
#include "component/Ui/Field.h"

#include "util/I18n.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>

namespace {

// Obscured text shows bullets whatever the desktop style prefers.
class BulletStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *opt, const QWidget *w, QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
};

// QWidget::setStyle does not take ownership, so one style is made on first use and kept for the
// life of the program. Editors can then come and go without deleting it.
QStyle *bulletStyle()
{
    static QStyle *s = new BulletStyle;
    return s;
}

constexpr double kLabelSmall = 12;
constexpr double kText = 15;

} // namespace

// The old value is ignored. With a filter that keeps digits, "12a3" becomes "123" and both
// selection ends move to 3.
InputFormatter Field::filtering(QString (*filter)(const QString &))
{
    return [filter](const EditValue &, const EditValue &next) {
        EditValue v = next;
        v.text = filter(next.text);
        v.selectionStart = v.selectionEnd = int(v.text.size());
        return v;
    };
}

Field::Field(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click anywhere on the box reaches the editor; Tab stops at the editor alone.
    setFocusPolicy(Qt::ClickFocus);
    _build();
}

// Puts a new editor in place of the old one, so focus, caret and undo history are lost; a caller
// that needs the focus restores it, as PasswordField::_rebuild does.
void Field::setParams(Params p)
{
    m_p = std::move(p);
    _build();
}

void Field::setError(bool error)
{
    if (error == m_p.error)
        return;
    m_p.error = error;
    // The error colours are chosen in paintEvent, so a repaint is enough and the editor can stay.
    update();
}

// An obscured field has one line whatever maxLines says, because the password echo belongs to
// QLineEdit. A maxLines of zero or less counts as one.
int Field::lines() const { return m_p.obscure ? 1 : std::max(1, m_p.maxLines); }

QString Field::text() const { return m_p.controller ? m_p.controller->text() : m_lastText; }

void Field::_build()
{
    // Deleting the editor also ends the controller connections that use it as their context
    // object. Since it goes at once, setParams must not be called from inside one of the editor's
    // own signals.
    if (m_editor)
        delete m_editor;
    if (!m_p.controller) {
        // Made once and reused, so a field without an outside controller keeps its text when
        // setParams builds it again.
        if (!m_ownController)
            m_ownController = new TextController({}, this);
        m_p.controller = m_ownController;
    }
    TextController *ctl = m_p.controller;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const bool marks = ctl->drawsMarks() && !m_p.obscure;
    QWidget *editor;
    // One line without marks gets a QLineEdit. A one-line field with marks needs the plain-text
    // editor, which is then kept from wrapping and scrolling so that it behaves like a line.
    if (lines() == 1 && !marks) {
        auto *le = new QLineEdit(this);
        le->setFrame(false);
        le->setStyle(bulletStyle());
        le->setEchoMode(m_p.obscure ? QLineEdit::Password : QLineEdit::Normal);
        // Zero leaves QLineEdit's default limit in place. The limit comes before the text so that
        // a longer starting text is cut to it.
        if (m_p.maxLength > 0)
            le->setMaxLength(m_p.maxLength);
        le->setText(ctl->text());
        le->setPlaceholderText(m_p.hint);
        // textEdited fires for the user's edits but not for setText, so a text laid in by the
        // controller does not run through the formatters here.
        connect(le, &QLineEdit::textEdited, this, &Field::_edited);
        connect(le, &QLineEdit::returnPressed, this, &Field::_submit);
        connect(ctl, &TextController::changed, le, [this, le](const QString &t) {
            // The comparison matters because setText moves the caret to the end even when the text
            // is the same.
            if (!m_syncing && le->text() != t) {
                le->setText(t);
                // A text laid in from outside floats the label as typing does.
                _syncHint();
                _place();
                update();
            }
        });
        editor = le;
    } else {
        QPlainTextEdit *te = marks ? new SafeTextEdit(this) : new QPlainTextEdit(this);
        if (auto *se = qobject_cast<SafeTextEdit *>(te))
            se->setMarkColor(pal.text);
        te->setFrameShape(QFrame::NoFrame);
        te->setPlainText(ctl->text());
        te->setPlaceholderText(m_p.hint);
        te->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        te->setVerticalScrollBarPolicy(lines() == 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        te->setLineWrapMode(lines() == 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        te->setTabChangesFocus(true);
        // Without the document's own margin the text starts exactly where _place puts the editor.
        te->document()->setDocumentMargin(0);
        te->viewport()->setAutoFillBackground(false);
        // Unlike textEdited, this signal also fires for setPlainText. A text from the controller
        // therefore passes through _edited, which also refreshes the hint and repaints the label.
        connect(te, &QPlainTextEdit::textChanged, this, [this, te] {
            if (!m_syncing)
                _edited(te->toPlainText());
        });
        connect(ctl, &TextController::changed, te, [this, te](const QString &t) {
            if (!m_syncing && te->toPlainText() != t)
                te->setPlainText(t);
        });
        te->installEventFilter(this);
        editor = te;
    }
    editor->setFont(ZomlyTheme::font(kText, 500));
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->setAutoFillBackground(false);
    editor->setEnabled(m_p.enabled);
    editor->setProperty("autofill", m_p.autofill);
    editor->installEventFilter(this);
    QPalette ep = editor->palette();
    // The editor stays see-through so that the box, and a label resting in the text's place, show
    // from paintEvent beneath it.
    ep.setColor(QPalette::Base, Qt::transparent);
    ep.setColor(QPalette::Text, pal.text);
    ep.setColor(QPalette::PlaceholderText, pal.dim);
    ep.setColor(QPalette::Highlight, QColor(255, 122, 26, 90));
    editor->setPalette(ep);
    m_editor = editor;
    // The box takes focus by click and hands it to the editor.
    setFocusProxy(editor);
    m_lastText = ctl->text();
    // Comes after m_editor and m_lastText are set, because the hint depends on the editor's focus
    // and on the text.
    _syncHint();
    if (m_p.suffix) {
        // The field becomes the suffix's parent. setParent hides a widget, hence the show() after
        // it. An earlier suffix is not deleted here; whoever supplied it sees to that.
        m_p.suffix->setParent(this);
        m_p.suffix->show();
    }
    editor->show();
    updateGeometry();
    // Called directly because a rebuild that leaves the size unchanged brings no resize event to
    // place the new editor.
    _place();
    update();
}

// Typing "12a" under a digits filter passes {"12a", 3, 3} to the formatter and gets "12" with the
// caret at 2. The editor is rewritten, then m_lastText and the controller receive "12".
void Field::_edited(const QString &typed)
{
    QString t = typed;
    int caret = -1;
    if (!m_p.formatters.isEmpty()) {
        int pos = -1;
        if (auto *le = lineEdit())
            pos = le->cursorPosition();
        else if (auto *te = qobject_cast<QPlainTextEdit *>(m_editor))
            pos = te->textCursor().position();
        EditValue next{t, pos, pos};
        // The earlier caret is not tracked, so formatters get -1 for both ends of the old
        // selection and must not use them as positions.
        const EditValue old{m_lastText, -1, -1};
        for (const InputFormatter &f : m_p.formatters)
            next = f(old, next);
        t = next.text;
        caret = next.selectionEnd;
    }
    // Covers both writes below: setPlainText would call this method again through textChanged, and
    // the controller's signal would write into the editor.
    m_syncing = true;
    // An unchanged text is left alone, as setting it again would disturb the caret and the undo
    // history.
    if (t != typed) {
        if (auto *le = lineEdit()) {
            le->setText(t);
            if (caret >= 0)
                le->setCursorPosition(caret);
        } else if (auto *te = qobject_cast<QPlainTextEdit *>(m_editor)) {
            te->setPlainText(t);
            QTextCursor c = te->textCursor();
            // setPlainText leaves the caret at the start, so it is put back by hand, clamped
            // because a formatter may return a position outside the text.
            c.setPosition(std::clamp(caret < 0 ? int(t.size()) : caret, 0, int(t.size())));
            te->setTextCursor(c);
        }
    }
    m_lastText = t;
    if (m_p.controller)
        m_p.controller->setText(t);
    m_syncing = false;
    _syncHint();
    update();
}

void Field::_submit()
{
    // A submit handler takes precedence; the "next" action moves the focus only when there is
    // none.
    if (m_p.onSubmitted) {
        m_p.onSubmitted(text());
        return;
    }
    if (m_p.action != QLatin1String("next") || !m_editor)
        return;
    // The focus chain is a ring, so the walk ends when it comes back to the editor. Boxes like
    // this one are passed over: their policy is click only and they have a focus proxy, so the
    // editor inside is the stop.
    for (QWidget *w = m_editor->nextInFocusChain(); w && w != m_editor; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// The hint shows only where the label does not stand in its place.
void Field::_syncHint()
{
    // The conditional applies to the whole "or" chain: no label, several lines or a raised label
    // shows the hint, otherwise it is blank so that it does not overprint the label.
    const QString hint = m_p.label.isEmpty() || lines() > 1 || _floating() ? m_p.hint : QString();
    if (auto *le = lineEdit()) {
        if (le->placeholderText() != hint)
            le->setPlaceholderText(hint);
    } else if (auto *te = qobject_cast<QPlainTextEdit *>(m_editor)) {
        if (te->placeholderText() != hint)
            te->setPlaceholderText(hint);
    }
}

bool Field::_floating() const
{
    return (m_editor && m_editor->hasFocus()) || !text().isEmpty();
}

// Leaves out the strip of `below` pixels under the box, which belongs to the widget's height but
// is not painted.
QRectF Field::_box() const { return QRectF(0, 0, width(), height() - below); }

QSize Field::sizeHint() const
{
    const int lh = QFontMetrics(ZomlyTheme::font(kText, 500)).lineSpacing();
    const int labelRoom = m_p.label.isEmpty() ? 0 : 18;
    // With a line height of 20, one labelled line gives 32 + 18 + 20 - 8 = 62, three give 110, and
    // one line without a label gives 44, raised to 56. The strip below is added afterwards.
    const int h = std::max(56, int(2 * 16 + labelRoom + lh * lines()) - (lines() == 1 ? 8 : 0));
    return {240, h + below};
}

void Field::_place()
{
    if (!m_editor)
        return;
    const QRectF box = _box();
    double left = 16, right = 16;
    // With an icon the text starts at 16 + 20 + 12 = 48, the same left edge paintEvent computes
    // for the label; change both together.
    if (m_p.icon)
        left += 20 + 12;
    if (m_p.suffix) {
        const QSize s = m_p.suffix->sizeHint();
        m_p.suffix->setGeometry(int(box.right() - 8 - s.width()), int(box.center().y() - s.height() / 2.0), s.width(),
                                s.height());
        // An eye button 40 wide reserves 8 + 40 + 4 = 52 pixels, so the text ends before it.
        right = 8 + s.width() + 4;
    }
    const int lh = QFontMetrics(m_editor->font()).lineSpacing() + 4;
    const int top = m_p.label.isEmpty() ? 16 : 24;
    const int h = lines() == 1 ? lh : int(box.height()) - top - 10;
    // A single line without a label is centred in the box; with one it sits at 26, under the
    // raised label. Several lines start at the top and fill the height.
    const int y = lines() == 1 ? (m_p.label.isEmpty() ? int(box.center().y() - lh / 2.0) : top + 2) : top;
    m_editor->setGeometry(int(left), y, int(box.width() - left - right), h);
}

void Field::resizeEvent(QResizeEvent *) { _place(); }

bool Field::eventFilter(QObject *o, QEvent *e)
{
    // Focus decides both the label's position and the border colour, so each change of it
    // refreshes hint and painting.
    if (o == m_editor && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        _syncHint();
        update();
    }
    if (o == m_editor && e->type() == QEvent::KeyPress && lines() == 1) {
        auto *k = static_cast<QKeyEvent *>(e);
        // A QLineEdit reports Enter through returnPressed. The one-line plain-text editor does
        // not, so the key is caught here and consumed before it can insert a line break.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !lineEdit()) {
            _submit();
            return true;
        }
    }
    return UiView::eventFilter(o, e);
}

// Only the colours are renewed; keeping the editor preserves caret and focus.
void Field::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (m_editor) {
        QPalette ep = m_editor->palette();
        ep.setColor(QPalette::Text, pal.text);
        ep.setColor(QPalette::PlaceholderText, pal.dim);
        m_editor->setPalette(ep);
        if (auto *se = qobject_cast<SafeTextEdit *>(m_editor))
            se->setMarkColor(pal.text);
    }
}

void Field::paintEvent(QPaintEvent *)
{
    const ZomlyThemeData &theme = ZomlyTheme::of(ZomlyPalette::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one-pixel border on whole pixels instead of smearing it over
    // two.
    const QRectF box = _box().adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = m_editor && m_editor->hasFocus();
    QColor side = m_p.error ? theme.error : focused ? theme.fieldFocused : theme.fieldBorder;
    p.setPen(QPen(side, 1));
    p.setBrush(theme.fieldFill);
    p.drawRoundedRect(box, theme.fieldRadius, theme.fieldRadius);
    // Set after the box is drawn, so a disabled field fades its icon and label but not its frame.
    if (!m_p.enabled)
        p.setOpacity(0.5);
    if (m_p.icon)
        Ui::paintIcon(p, QRectF(16, box.center().y() - 10, 20, 20), m_p.icon, theme.pal->muted, 20);
    if (!m_p.label.isEmpty()) {
        const double left = 16 + (m_p.icon ? 32 : 0);
        const bool up = _floating() || lines() > 1;
        QColor c = m_p.error ? theme.error : focused ? theme.fieldFocused : theme.fieldLabel;
        if (up)
            Ui::paintText(p, QRectF(left, 8, box.width() - left - 16, 16), m_p.label, ZomlyTheme::font(kLabelSmall, 600), c);
        else
            Ui::paintText(p, QRectF(left, 0, box.width() - left - 16, box.height()), m_p.label,
                          ZomlyTheme::font(kText, 500), c);
    }
}

PasswordField::PasswordField(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_field = new Field(_fieldParams(), this);
    lay->addWidget(m_field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Each call makes a new eye and overwrites m_eye, so a caller replacing an earlier one must keep
// the old pointer and dispose of it.
Field::Params PasswordField::_fieldParams()
{
    m_eye = new IconButton(m_hidden ? Icons::visibility : Icons::visibilityOff, [this] { toggle(); }, 20);
    Field::Params fp;
    fp.controller = m_p.controller;
    fp.label = m_p.label.value_or(I18n::t(QStringLiteral("Senha")));
    fp.obscure = m_hidden;
    fp.icon = Icons::lock;
    fp.maxLines = 1;
    fp.suffix = m_eye;
    fp.enabled = true;
    fp.onSubmitted = m_p.onSubmitted;
    fp.autofill = {m_p.isNew ? QStringLiteral("newPassword") : QStringLiteral("password")};
    return fp;
}

void PasswordField::toggle()
{
    m_hidden = !m_hidden;
    _rebuild();
}

void PasswordField::_rebuild()
{
    // Read before setParams, which deletes the editor that has the focus.
    const bool focus = m_field->editor() && m_field->editor()->hasFocus();
    QWidget *oldEye = m_eye;
    m_field->setParams(_fieldParams());
    // The tap that led here may still be running inside the old eye's event handler, so it is
    // deleted later, from the event loop.
    if (oldEye && oldEye != m_eye)
        oldEye->deleteLater();
    if (focus && m_field->editor())
        m_field->editor()->setFocus();
}

IconButton::IconButton(Icon icon, std::function<void()> onTap, double size, std::optional<QColor> color,
                       QWidget *parent)
    : UiView(parent), m_icon(icon), m_onTap(std::move(onTap)), m_size(size), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the focus where it is (the eye of a password field keeps the caret in the field).
    setFocusPolicy(Qt::TabFocus);
    // The size is the icon plus 20, so the default 20 gives a 40 by 40 target around it.
    setFixedSize(sizeHint());
}

void IconButton::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Ui::paintIcon(p, rect(), m_icon, m_color.value_or(ZomlyPalette::of(this).muted), m_size);
    Ui::paintFocusRing(p, this, rect(), height() / 2.0);
}

bool IconButton::event(QEvent *e)
{
    // The focus ring is drawn in paintEvent and needs a repaint when focus comes or goes.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        update();
    return UiView::event(e);
}

void IconButton::keyPressEvent(QKeyEvent *e)
{
    // Without a handler the key goes on to the base class instead of being swallowed.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    UiView::keyPressEvent(e);
}

void IconButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing outside the button cancels the tap. The handler runs last, so nothing here touches
    // the button after it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}
