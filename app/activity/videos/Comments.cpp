/*
 * Lists a video's comments and lets the viewer write, copy, report and delete them, in an embedded
 * panel or in a sheet. The panel keeps one list of JSON records, a count, and loading and sending
 * flags; its coroutines change these and then call _render, which builds the rows anew. Pages come
 * from load, first at construction and then as scrolling nears the end. A row hands its record to
 * options, while the field and the send button both lead to send. The panel can close during a
 * wait, so these coroutines hold a QPointer to it and check that before touching members again.
 */
#include "activity/videos/Comments.h"

#include "Navigator.h"
#include "activity/videos/FeedItem.h"
#include "activity/videos/Stage.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/LiveRing.h"
#include "component/Popups.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Field.h"
#include "component/VideoControls/VideoClock.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineF>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kMore = 0xe5d4;    // more_vert
constexpr Icon kSend = 0xe163;    // send
constexpr Icon kDelete = 0xe92e;  // delete_outline
constexpr Icon kFlag = 0xe153;    // flag

// Ids are turned into text in one place, so the highlight, the duplicate check and the removal
// after a delete compare the same form.
QString commentId(const QJsonObject &c) { return VideoFeedItem::idText(c.value(u"id")); }
QJsonObject authorOf(const QJsonObject &c) { return Json::map(c, u"author"); }

// The parameters of these request helpers are taken by value because a coroutine's frame keeps its
// own copies; a reference could dangle once the caller moves on during the wait.
QCoro::Task<QJsonValue> getPage(QString videoId, QJsonObject query)
{
    const QString path = QStringLiteral("/video/%1/comments").arg(Api::seg(videoId));
    auto call = Api::get(path, query);
    QJsonValue reply = co_await std::move(call);
    co_return reply;
}

QCoro::Task<QJsonValue> postComment(QString videoId, QString text)
{
    const QString path = QStringLiteral("/video/%1/comments").arg(Api::seg(videoId));
    const QJsonObject body = Json::kv("text", text);
    auto call = Api::post(path, body);
    QJsonValue reply = co_await std::move(call);
    co_return reply;
}

QCoro::Task<QJsonValue> deleteComment(QString commentId)
{
    const QString path = QStringLiteral("/video/comment/%1").arg(Api::seg(commentId));
    auto call = Api::del(path);
    QJsonValue reply = co_await std::move(call);
    co_return reply;
}

class Divider : public QWidget
{
public:
    Divider()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ZomlyPalette::of(this).border);
    }
};

// The grip at the top of the sheet form: a bar 36 wide and 4 high, centred across the width. At a
// width of 480 it starts at (480 - 36) / 2 = 222.
class Handle : public QWidget
{
public:
    Handle() { setFixedHeight(14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::of(this).border2);
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 4, 36, 4), 2, 2);
    }
};

// The send icon in the accent colour, or a small spinner while a send runs.
class SendButton : public UiView
{
public:
    explicit SendButton(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        m_spinner = new ToolSpinner(20, this);
        // Centres the 20 pixel spinner in the 44 pixel button: (44 - 20) / 2 = 12 on both axes.
        m_spinner->move(12, 12);
        m_spinner->hide();
    }
    // Disabling the button, hiding the icon and showing the spinner go together. paintEvent reads
    // m_busy, so the update() is what makes the icon vanish or return.
    void setBusy(bool busy)
    {
        m_busy = busy;
        setEnabled(!busy);
        m_spinner->setVisible(busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_busy)
            return;
        QPainter p(this);
        Ui::paintIcon(p, rect(), kSend, VideoColors::orange(), 24);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release must land inside the button, so dragging off it before letting go cancels
        // the tap.
        if (e->button() == Qt::LeftButton && !m_busy && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    ToolSpinner *m_spinner;
    bool m_busy = false;
};

// One comment: the author's picture, name and date, the text, and the button of its menu. A long press or
// a right click opens the menu too.
class CommentRow : public QWidget
{
public:
    static constexpr int longPressMs = 500;

    CommentRow(const QJsonObject &c, bool highlighted, const ZomlyPalette &pal, std::function<void()> onOptions)
        : m_highlighted(highlighted), m_onOptions(std::move(onOptions))
    {
        setObjectName(QStringLiteral("CommentRow"));
        setProperty("commentId", commentId(c));
        setProperty("highlighted", highlighted);
        const QJsonObject author = authorOf(c);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 6, 10);
        row->setSpacing(10);
        LiveAvatar::Params ap;
        ap.nickname = Json::str(author, u"nickname");
        ap.pictureUrl = Json::str(author, u"pictureUrl");
        ap.username = Json::str(author, u"username");
        ap.id = VideoFeedItem::idText(author.value(u"id"));
        ap.size = 34;
        auto *avatar = new LiveAvatar(ap, this);
        row->addWidget(avatar, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        const QString date = Format::dateTime(c.value(u"createdAt"));
        m_meta = new SafeText(SafeText::name(author.value(u"nickname")) + QStringLiteral(" · ") + date,
                              ZomlyTheme::body(12, 600, pal.muted), this);
        m_meta->setMaxLines(1);
        m_meta->setElide(true);
        col->addWidget(m_meta);
        // Received text is held to the same maximum as typed text, so one long record can't
        // stretch the list.
        m_text = new SafeText(SafeText::bound(Json::str(c, u"text"), CommentField::maxChars, SafeText::Count::chars),
                              ZomlyTheme::body(14, 500, pal.text), this);
        // A character can take two UTF-16 units, so 300 characters may fill 600. The limit of 601
        // lies above that and leaves the bound made just before as the one that counts.
        m_text->setMaxLength(2 * CommentField::maxChars + 1);
        m_text->setWordWrap(true);
        col->addWidget(m_text);
        row->addLayout(col, 1);
        auto *more = new IconButton(kMore, [this] {
            if (m_onOptions)
                m_onOptions();
        }, 20);
        more->setObjectName(QStringLiteral("CommentMore"));
        row->addWidget(more, 0, Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the focused comment paints anything of its own: a faint pink wash and a solid 3
        // pixel bar at the left edge. Other rows let the panel show through.
        if (!m_highlighted)
            return;
        QPainter p(this);
        QColor wash = VideoColors::pink();
        wash.setAlphaF(0.12);
        p.fillRect(rect(), wash);
        p.fillRect(QRect(0, 0, 3, height()), VideoColors::pink());
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        // Accepting the event keeps it from travelling on to the parent widgets.
        e->accept();
        if (m_onOptions)
            m_onOptions();
    }
    // Starts a long press. The timer isn't cancelled on release; it checks on firing whether its
    // press still holds. Press at 0 ms, release at 100, press again at 300: the first timer fires
    // at 500 with press 1 while m_press is 2, so it does nothing, and the second may open the menu
    // at 800.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_pressAt = e->position();
        const int press = ++m_press;
        VideoClock::current().after(this, longPressMs, [this, press] {
            if (press == m_press && m_pressAt && m_onOptions) {
                m_pressAt.reset();
                m_onOptions();
            }
        });
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // A small tremble of the hand is allowed; moving more than 8 pixels from the press point
        // makes it a drag, and the pending long press is dropped.
        if (m_pressAt && QLineF(*m_pressAt, e->position()).length() > 8)
            m_pressAt.reset();
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_pressAt.reset(); }

private:
    bool m_highlighted;
    std::function<void()> m_onOptions;
    SafeText *m_meta;
    SafeText *m_text;
    // Where the left button went down; empty when no long press is pending, whether through
    // release, movement or the menu having opened.
    std::optional<QPointF> m_pressAt;
    // Numbers the presses so that a timer can tell its own press from a later one.
    int m_press = 0;
};

} // namespace

// CommentField

CommentField::CommentField(std::function<void()> onSend, QWidget *parent) : UiView(parent), m_onSend(std::move(onSend))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit = new SafeTextEdit(this);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The document has no margin of its own because resizeEvent already insets the editor; a
    // second margin would break the height worked out in sizeHint.
    m_edit->document()->setDocumentMargin(0);
    // The editor and its viewport stay see-through, since the rounded box behind the text is
    // painted by CommentField itself.
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setAttribute(Qt::WA_TranslucentBackground);
    m_edit->setFont(ZomlyTheme::font(15, 500));
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CommentField::_edited);
    _rebuild();
}

QString CommentField::text() const { return m_edit->toPlainText(); }

// Replaces the text without running the formatter or the length limit: m_syncing makes _edited
// return early. For that reason m_last and the height have to be brought up to date here.
void CommentField::setText(const QString &text)
{
    m_syncing = true;
    m_edit->setPlainText(text);
    m_last = text;
    m_syncing = false;
    _grow();
}

void CommentField::setHint(const QString &hint) { m_edit->setPlaceholderText(hint); }

// Runs on each change the user makes. The formatter compares the last accepted text with the new
// one, the result is cut to the maximum, and the editor is rewritten only if that differs from
// what was typed. An unneeded setPlainText would lose the caret position and the undo history.
void CommentField::_edited()
{
    if (m_syncing)
        return;
    const QString typed = m_edit->toPlainText();
    const int caret = m_edit->textCursor().position();
    EditValue next = SafeTextFormatter::formatEditUpdate({m_last, -1, -1}, {typed, caret, caret});
    // At most 300 characters: what is typed or pasted beyond them is dropped.
    const QList<uint> chars = next.text.toUcs4();
    // Counted in code points, so an emoji outside the basic plane is one character though it takes
    // two QString units, and the cut can't split such a pair. Of 305 pasted characters the first
    // 300 stay, with the caret after the last.
    if (chars.size() > maxChars) {
        next.text = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), maxChars);
        next.selectionEnd = int(next.text.size());
    }
    if (next.text != typed) {
        // setPlainText emits textChanged at once, which would call _edited again from within
        // itself; the flag stops that.
        m_syncing = true;
        m_edit->setPlainText(next.text);
        QTextCursor c = m_edit->textCursor();
        // setPlainText sends the caret to the start, so it is put back. A negative position means
        // the end, and the clamp keeps it within the new text, which may be shorter than what was
        // typed.
        c.setPosition(std::clamp(next.selectionEnd < 0 ? int(next.text.size()) : next.selectionEnd, 0,
                                 int(next.text.size())));
        m_edit->setTextCursor(c);
        m_syncing = false;
    }
    m_last = next.text;
    _grow();
}

void CommentField::_grow()
{
    // Lines as laid out at the editor's width: 1 to 4, then the editor scrolls.
    int lines = 0;
    // A block is one paragraph and may wrap into several lines. One not laid out yet reports none
    // and still counts as 1: a paragraph wrapped over two lines followed by an empty one gives 3.
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    lines = std::clamp(lines, 1, maxLines);
    m_edit->setVerticalScrollBarPolicy(lines >= maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The layout is asked for a new height only when the line count changes, so the resize that
    // follows, which calls _grow again, doesn't start another round.
    if (lines != m_lines) {
        m_lines = lines;
        updateGeometry();
    }
}

QSize CommentField::sizeHint() const
{
    const int lh = QFontMetrics(m_edit->font()).lineSpacing();
    // The 24 is the 12 pixels above and below the editor set in resizeEvent; change both together.
    // With a line spacing of 20, three lines give 84.
    return {240, lh * m_lines + 24};
}

void CommentField::resizeEvent(QResizeEvent *)
{
    m_edit->setGeometry(16, 12, std::max(0, width() - 32), std::max(0, height() - 24));
    // A new width can wrap the text differently, so the lines are counted again.
    _grow();
}

bool CommentField::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter alone sends and is swallowed, so no line break reaches the text. With Shift held
        // the key passes on to the editor and starts a new line.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
            if (m_onSend)
                m_onSend();
            return true;
        }
    }
    // The border colour depends on the editor's focus but is drawn by this widget, which gets no
    // focus event of its own for it.
    if (o == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return UiView::eventFilter(o, e);
}

void CommentField::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPalette ep = m_edit->palette();
    ep.setColor(QPalette::Base, Qt::transparent);
    ep.setColor(QPalette::Text, pal.text);
    ep.setColor(QPalette::PlaceholderText, pal.dim);
    ep.setColor(QPalette::Highlight, QColor(255, 122, 26, 90));
    m_edit->setPalette(ep);
    m_edit->setMarkColor(pal.text);
    update();
}

void CommentField::paintEvent(QPaintEvent *)
{
    const ZomlyThemeData &theme = ZomlyTheme::of(ZomlyPalette::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_edit->hasFocus() ? theme.fieldFocused : theme.fieldBorder, 1));
    p.setBrush(theme.fieldFill);
    // The half pixel inset centres the 1 pixel border on whole pixels; without it the outer half
    // would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.fieldRadius, theme.fieldRadius);
}

// Comments

Comments::Comments(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("Comments"));
    // A first figure from the video record, shown until a page brings the total.
    m_count = int(Json::integer(m_p.video, u"comments", 0));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!m_p.embedded)
        col->addWidget(new Handle);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, m_p.embedded ? 12 : 2, 8, 10);
    m_header = new SafeText;
    m_header->setMaxLines(1);
    m_header->setElide(true);
    header->addWidget(m_header, 1);
    if (!m_p.embedded) {
        auto *close = new IconButton(Icons::close, [this] { Navigator::close(this); }, 22);
        close->setObjectName(QStringLiteral("CommentsClose"));
        m_close = close;
        header->addWidget(close);
    }
    col->addLayout(header);
    col->addWidget(new Divider);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Ui::styleScroll(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_listBody = new QWidget;
    m_listBody->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(0);
    // The stretch stays the last item and pushes a short list to the top. _render relies on it
    // when it inserts rows at count() - 1.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listBody);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &Comments::_scrolled);
    col->addWidget(m_scroll, 1);

    // Centred in the list's place while there is nothing to list.
    m_emptyBox = new QWidget;
    auto *emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->addStretch(1);
    m_spinner = new ToolSpinner(28);
    emptyCol->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = new SafeText;
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    emptyCol->addWidget(m_empty);
    emptyCol->addStretch(1);
    col->addWidget(m_emptyBox, 1);

    col->addWidget(new Divider);
    auto *input = new QHBoxLayout;
    input->setContentsMargins(12, 10, 8, 12);
    input->setSpacing(6);
    m_field = new CommentField([this] { detach(send()); });
    input->addWidget(m_field, 1, Qt::AlignBottom);
    auto *sendButton = new SendButton([this] { detach(send()); });
    sendButton->setObjectName(QStringLiteral("CommentSend"));
    m_send = sendButton;
    input->addWidget(sendButton, 0, Qt::AlignBottom);
    col->addLayout(input);

    if (m_p.embedded)
        commentFocus().attach(m_field->editor());
    // Runs before the first load, since it fills in the texts and styles that the constructor left
    // empty.
    _rebuild();
    detach(load());
}

Comments::~Comments()
{
    // Child widgets are destroyed after this body, in the base class, so the editor still exists
    // here. The sheet form comes through here as well, although it never attached its editor.
    if (m_field)
        commentFocus().detach(m_field->editor());
}

QString Comments::videoId() const { return VideoFeedItem::idText(m_p.video.value(u"id")); }

// The singular is for exactly 1; zero takes the plural text.
QString Comments::headerText() const
{
    if (m_count == 1)
        return I18n::t(QStringLiteral("1 comentário"));
    return I18n::t(QStringLiteral("{0} comentários"), {Format::compact(m_count)});
}

QSize Comments::sizeHint() const
{
    if (m_p.embedded)
        return {360, 480};
    // A widget without a parent is its own window, and its height would say nothing about the room
    // available, so 800 stands in then.
    const QWidget *w = window();
    return {480, int(std::lround((w && w != this ? w->height() : 800) * sheetShare))};
}

void Comments::paintEvent(QPaintEvent *) {}

void Comments::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_header->setText(headerText());
    m_header->setStyle(ZomlyTheme::body(16, 800, pal.text));
    m_empty->setText(I18n::t(QStringLiteral("Seja o primeiro a comentar.")));
    m_empty->setStyle(ZomlyTheme::body(14, 500, pal.muted));
    m_field->setHint(I18n::t(QStringLiteral("Adicione um comentário...")));
    // Rows take their colours from the palette when they are made, so a theme change has to build
    // them again.
    _render();
}

// Brings the widgets in line with the state; call it after changing the comments, the count or
// either flag. The list and the empty box share one place, so exactly one is visible, and within
// the box either the spinner or the invitation.
void Comments::_render()
{
    m_header->setText(headerText());
    // The cast holds because the constructor puts nothing but a SendButton into m_send.
    static_cast<SendButton *>(m_send)->setBusy(m_sending);
    const bool empty = m_comments.isEmpty();
    m_scroll->setVisible(!empty);
    m_emptyBox->setVisible(empty);
    m_spinner->setVisible(empty && m_loading);
    m_empty->setVisible(empty && !m_loading);

    // The rows again, in list order; the scroll position stays where it was.
    const int at = m_scroll->verticalScrollBar()->value();
    // m_rows is emptied first, so afterwards it holds only the new rows. The old widgets stay in
    // the layout until the event loop deletes them.
    for (QWidget *r : std::exchange(m_rows, {}))
        r->deleteLater();
    for (const QJsonObject &c : m_comments) {
        QWidget *r = _row(c);
        // Inserted just before the stretch: with no old rows left, the first goes in at 1 - 1 = 0
        // and the next at 2 - 1 = 1, which keeps the order of m_comments.
        m_listLayout->insertWidget(m_listLayout->count() - 1, r);
        m_rows.append(r);
    }
    m_scroll->verticalScrollBar()->setValue(at);
}

QWidget *Comments::_row(const QJsonObject &comment)
{
    const bool lit = m_highlighted && commentId(comment) == *m_highlighted;
    QPointer<Comments> self(this);
    // The row keeps its own copy of the record, so its menu works on the right comment even if the
    // list has changed since.
    return new CommentRow(comment, lit, ZomlyPalette::of(this), [self, comment] {
        if (self)
            detach(self->options(comment));
    });
}

void Comments::_scrolled(int value)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // With a maximum of 2000 and a value of 1900, 100 pixels remain below. Many scroll steps can
    // meet this condition in a row; load() turns away the surplus calls.
    if (bar->maximum() - value <= loadAheadPx)
        detach(load());
}

void Comments::_count(int count)
{
    if (m_p.onCount)
        m_p.onCount(count);
}

// Appends the next page. The first request may name a comment to focus on; later ones ask for what
// came before the last listed comment, so the list's order is also the paging cursor.
QCoro::Task<void> Comments::load()
{
    // One page at a time: a second first page would list every comment twice.
    if (!m_more || m_inFlight)
        co_return;
    m_inFlight = true;
    m_loading = true;
    QPointer<Comments> self(this);
    QJsonObject query;
    if (!m_comments.isEmpty())
        query.insert(QStringLiteral("before"), m_comments.last().value(u"createdAt"));
    else if (m_p.focusId)
        query.insert(QStringLiteral("focus"), *m_p.focusId);
    try {
        auto page = getPage(videoId(), query);
        const QJsonValue reply = co_await std::move(page);
        if (!self)
            co_return;
        const QJsonObject r = reply.toObject();
        const QJsonArray raw = Json::list(r, u"rows");
        QList<QJsonObject> rows = Json::maps(raw);
        const std::optional<QJsonObject> focus = Json::map(r.value(u"focus"));
        // The focused comment goes in ahead of its page's rows and is remembered, so it is skipped
        // there and in later pages. Once set, it isn't replaced by a later reply.
        if (focus && !m_highlighted) {
            m_highlighted = commentId(*focus);
            m_comments.append(*focus);
        }
        for (const QJsonObject &row : rows) {
            if (!m_highlighted || commentId(row) != *m_highlighted)
                m_comments.append(row);
        }
        // Counted as they came, before the focused comment was taken out: a full page may have more.
        m_more = raw.size() >= pageSize;
        // Without a total in the reply the old count stands. Only the header follows this figure;
        // onCount hears from sends and deletes.
        if (const auto total = Json::integer(r.value(u"total")))
            m_count = int(*total);
    } catch (...) {
        if (!self)
            co_return;
        if (Ui::mounted(this))
            Message::error(this, std::current_exception());
        // A failure ends the paging, so scrolling near the end doesn't repeat the failing request
        // and its message.
        m_more = false;
    }
    m_loading = false;
    // Cleared before the render, because restoring the scroll position there can signal _scrolled,
    // which may then start the next page.
    m_inFlight = false;
    _render();
}

QCoro::Task<void> Comments::send()
{
    const QString text = m_field->text().trimmed();
    // Enter and the button both arrive here, so the flag is what keeps a quick second one from
    // posting the same text twice.
    if (text.isEmpty() || m_sending)
        co_return;
    m_sending = true;
    _render();
    QPointer<Comments> self(this);
    auto call = postComment(videoId(), text);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self)
        co_return;
    m_sending = false;
    // No reply means the post failed: the draft stays in the field to be sent again. On success
    // the service's count is used, or else one more than before, such as 12 to 13.
    if (reply) {
        const QJsonObject r = reply->toObject();
        if (const auto comment = Json::map(r.value(u"comment")))
            m_comments.prepend(*comment);
        m_count = int(Json::integer(r.value(u"comments")).value_or(m_count + 1));
        m_field->setText({});
    }
    _render();
    _count(m_count);
}

// Opens the menu of one comment and carries out the choice. The record is a copy held in the
// coroutine's frame, so rows may be rebuilt while the menu is open.
QCoro::Task<void> Comments::options(QJsonObject comment)
{
    QPointer<Comments> self(this);
    const QJsonObject author = authorOf(comment);
    const std::optional<QJsonObject> &me = Session::instance().user;
    // Compared as the values come: the service writes ids one way.
    const bool own = me && author.contains(u"id") && me->value(u"id") == author.value(u"id");
    QList<MenuRow> rows;
    rows.append({Icons::copy, I18n::t(QStringLiteral("Copiar texto")), QStringLiteral("copy")});
    // Deleting is offered on the record's own flag, not on authorship, so it can appear on someone
    // else's comment.
    if (Json::isTrue(comment, u"canDelete"))
        rows.append({kDelete, I18n::t(QStringLiteral("Apagar comentário")), QStringLiteral("delete"), true});
    if (!own)
        rows.append({kFlag, I18n::t(QStringLiteral("Bloquear ou denunciar")), QStringLiteral("report")});
    auto menu = MenuSheet::open(this, QString(), rows);
    const std::optional<QString> choice = co_await std::move(menu);
    if (!choice || !self)
        co_return;
    if (*choice == u"copy") {
        QApplication::clipboard()->setText(Json::str(comment, u"text"));
        Message::show(this, I18n::t(QStringLiteral("Copiado!")));
    } else if (*choice == u"report") {
        const QString authorId = VideoFeedItem::idText(author.value(u"id"));
        auto safety = Report::showSafety(this, Format::safeText(author.value(u"nickname")), authorId, std::nullopt,
                                         Json::str(comment, u"text"), videoId());
        const bool blocked = co_await std::move(safety);
        if (!blocked || !self)
            co_return;
        // The blocked member's comments leave the list; the count is the service's business.
        m_comments.erase(std::remove_if(m_comments.begin(), m_comments.end(),
                                        [&](const QJsonObject &c) { return VideoFeedItem::idText(authorOf(c).value(u"id")) == authorId; }),
                         m_comments.end());
        _render();
    } else if (*choice == u"delete") {
        const QString id = commentId(comment);
        auto call = deleteComment(id);
        auto guarded = Message::guard(this, std::move(call));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        if (!reply || !self)
            co_return;
        // Looked up by id rather than by position, since a page or a new comment may have arrived
        // during the wait.
        m_comments.erase(std::remove_if(m_comments.begin(), m_comments.end(),
                                        [&](const QJsonObject &c) { return commentId(c) == id; }),
                         m_comments.end());
        // The service's figure wins; without one, the count drops by one, such as 12 to 11.
        m_count = int(Json::integer(reply->toObject().value(u"comments")).value_or(m_count - 1));
        _render();
        _count(m_count);
    }
}

// Shows the comments in a sheet over the context, with the grip and close button that the embedded
// form lacks. The task ends when the one from Sheet::open does.
QCoro::Task<void> showVideoComments(QWidget *context, QJsonObject video, std::function<void(int count)> onCount,
                                    std::optional<QString> focusId)
{
    Comments::Params p;
    p.video = video;
    p.onCount = std::move(onCount);
    p.focusId = focusId;
    p.embedded = false;
    auto *sheet = new StageWorld(nullptr, new Comments(std::move(p)));
    auto open = Sheet::open(context, sheet);
    co_await std::move(open);
}
