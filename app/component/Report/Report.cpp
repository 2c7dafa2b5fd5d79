/*
 * Runs the flows for blocking, unblocking and reporting a member, as coroutines that wait for
 * sheets, confirmations and server replies. showSafety() opens SafetySheet, whose rows close it
 * with a choice string; that string leads either to blockUser() or to a ReportSheet, which may
 * block as well. Both ways of blocking end in postBlock(), which records the id through
 * Report::addBlocked() and so tells listeners. Screens can vanish during any wait, so the flows
 * hold them in QPointers and check them again after resuming. A true result from showSafety()
 * means the member was blocked, not merely reported.
 */
#include "component/Report/Report.h"

#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Detach.h"
#include "util/Message.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Colour of the options that include a block.
constexpr QRgb kDanger = 0xFFFF2D3D;
constexpr Icon kShieldCross = 0xe32a; // security
constexpr Icon kFlag = 0xe153;
constexpr Icon kBlock = 0xe14b;

// A missing value becomes an explicit JSON null, while an empty string stays an empty string.
QJsonValue orNull(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// A reason row answers a click anywhere on it, not only on its circle and label.
class ReasonRow : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    // QRadioButton by default accepts clicks on its indicator and label; taking the whole
    // rectangle makes the blank space to the right count too.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// The null test must come first: the widget may have been destroyed during a wait, and
// Ui::mounted() is then not called.
bool shown(const QPointer<QWidget> &w) { return w && Ui::mounted(w); }

QString blockQuestion(const QString &name)
{
    return I18n::t(QStringLiteral("{0} não vai mais ver você, e você não vai mais ver {0}, em nenhum lugar do Zomly."),
                   QVariantList() << name);
}

// POST the block; true when a reply came (a failure has been shown on context).
QCoro::Task<bool> postBlock(QWidget *context, QString userId)
{
    QPointer<QWidget> ctx(context);
    // The id is a parameter, not a capture: a coroutine copies its parameters into its own frame,
    // while captures live in the lambda object, which is gone after this statement. The coroutine
    // would read freed memory on resuming.
    auto call = [](QString id) -> QCoro::Task<void> {
        auto t = Api::post(QStringLiteral("/user/%1/block").arg(Api::seg(id)));
        co_await std::move(t);
    }(userId);
    auto guarded = Message::guard(ctx, std::move(call));
    // The id is recorded after a successful reply, so a failed request leaves the blocked list as
    // it was.
    const bool ok = co_await std::move(guarded);
    if (ok)
        Report::addBlocked(userId);
    co_return ok;
}

} // namespace

Report &Report::instance()
{
    static Report self;
    return self;
}

// Appends without looking for the id, so one blocked twice is listed twice. Listeners get the
// whole list, not just the new id; the local copy stays unchanged even if a slot calls back into
// this method while the signal is being delivered.
void Report::addBlocked(const QString &userId)
{
    Report &r = instance();
    QStringList next = r.m_blocked;
    next.append(userId);
    r.m_blocked = next;
    emit r.blockedNowChanged(next);
}

// The table order is the order of the radio rows in the report form. Codes go to the server and
// into the rows' object names, so they stay untranslated; the texts are translated on each call,
// not once with the static table.
QList<std::pair<QString, QString>> Report::reasons()
{
    static const std::pair<const char *, const char *> table[] = {
        {"HARASSMENT", "Assédio, ofensa ou discurso de ódio"},
        {"SEXUAL", "Nudez ou conteúdo sexual"},
        {"VIOLENCE", "Violência ou ameaça"},
        {"MINOR", "Parece ser menor de idade"},
        {"FRAUD", "Golpe ou fraude"},
        {"SPAM", "Spam"},
        {"OTHER", "Outro motivo"},
    };
    QList<std::pair<QString, QString>> out;
    for (const auto &[code, text] : table)
        out.append({QString::fromLatin1(code), I18n::t(QString::fromUtf8(text))});
    return out;
}

// All six keys are present whatever the report is about: a report with neither live nor video
// sends null for both. The details lose their outer white space, so "  oi \n" is sent as "oi" and
// blank text as an empty string, while the quoted message goes out unchanged.
QJsonObject Report::reportBody(const QString &userId, const std::optional<QString> &liveId,
                               const std::optional<QString> &videoId, const QString &reason,
                               const std::optional<QString> &message, const QString &details)
{
    QJsonObject body;
    body.insert(QStringLiteral("UserId"), userId);
    body.insert(QStringLiteral("LiveId"), orNull(liveId));
    body.insert(QStringLiteral("VideoId"), orNull(videoId));
    body.insert(QStringLiteral("reason"), reason);
    body.insert(QStringLiteral("message"), orNull(message));
    body.insert(QStringLiteral("details"), details.trimmed());
    return body;
}

QCoro::Task<bool> Report::showSafety(QWidget *context, QString nickname, QString userId, std::optional<QString> liveId,
                                     std::optional<QString> message, std::optional<QString> videoId)
{
    // Without an id there is nobody to act on, so no sheet is opened.
    if (userId.isEmpty())
        co_return false;
    QPointer<QWidget> ctx(context);
    auto *sheet = new SafetySheet(nickname, context);
    auto opened = Sheet::open(context, sheet);
    const QVariant choice = co_await std::move(opened);
    // SafetyOption closes the sheet with a string; a result of any other type means that no option
    // was chosen. The screen must also still be there to carry the next sheet.
    if (choice.typeId() != QMetaType::QString || !shown(ctx))
        co_return false;
    const QString c = choice.toString();
    if (c == u"block") {
        auto blocked = blockUser(ctx, nickname, userId);
        const bool ok = co_await std::move(blocked);
        co_return ok;
    }
    // Whatever is not "block" leads to the form. "both" sets the last field, blockToo, which
    // changes the form's wording and makes it block after reporting; "report" leaves it false.
    ReportSheet::Params p{nickname, userId, liveId, message, videoId, c == u"both"};
    auto form = ReportSheet::open(ctx, p);
    const bool result = co_await std::move(form);
    co_return result;
}

// Asks first, then posts. The parameters are taken by value because they are used after the waits,
// when a caller's strings might be gone. False covers a refusal, a vanished screen and a failed
// request alike.
QCoro::Task<bool> Report::blockUser(QWidget *context, QString nickname, QString userId)
{
    QPointer<QWidget> ctx(context);
    const QString title = I18n::t(QStringLiteral("Bloquear {0}?"), QVariantList() << nickname);
    const QString text = I18n::t(QStringLiteral("{0} não vai mais ver você, e você não vai mais ver {0}, em nenhum "
                                                "lugar do Zomly. Você pode desbloquear quando quiser, em Perfil → "
                                                "Contas bloqueadas."),
                                 QVariantList() << nickname);
    auto asked = Message::confirm(context, title, text, I18n::t(QStringLiteral("Bloquear")), true);
    const bool yes = co_await std::move(asked);
    if (!yes || !shown(ctx))
        co_return false;
    auto posted = postBlock(ctx, userId);
    const bool ok = co_await std::move(posted);
    if (!ok)
        co_return false;
    // The screen matters only for the notice here: the block has already gone through, so the
    // result is true even if nobody can be told.
    if (shown(ctx))
        Message::show(ctx, I18n::t(QStringLiteral("{0} foi bloqueado."), QVariantList() << nickname));
    co_return true;
}

// Keeps the order of blockUser(): ask, check the screen again, send, then notify. The request is a
// DELETE on the same path that postBlock() posts to.
QCoro::Task<bool> Report::unblockUser(QWidget *context, QString nickname, QString userId)
{
    QPointer<QWidget> ctx(context);
    auto asked = Message::confirm(context, I18n::t(QStringLiteral("Desbloquear {0}?"), QVariantList() << nickname),
                                  I18n::t(QStringLiteral("Vocês voltam a se ver no Zomly.")),
                                  I18n::t(QStringLiteral("Desbloquear")), false);
    const bool yes = co_await std::move(asked);
    if (!yes || !shown(ctx))
        co_return false;
    auto call = [](QString id) -> QCoro::Task<void> {
        auto t = Api::del(QStringLiteral("/user/%1/block").arg(Api::seg(id)));
        co_await std::move(t);
    }(userId);
    auto guarded = Message::guard(ctx, std::move(call));
    const bool ok = co_await std::move(guarded);
    if (!ok || !shown(ctx))
        co_return false;
    Message::show(ctx, I18n::t(QStringLiteral("{0} foi desbloqueado."), QVariantList() << nickname));
    co_return true;
}

// ---- the safety sheet

SafetyOption::SafetyOption(Icon icon, const QString &title, const QString &subtitle, QString choice, bool danger,
                           QWidget *parent)
    : UiView(parent), m_icon(icon), m_title(title), m_subtitle(subtitle), m_choice(std::move(choice)),
      m_danger(danger)
{
    // Built from m_choice, because the parameter was moved from in the initialiser list and no
    // longer holds the text.
    setObjectName(QStringLiteral("safety_") + m_choice);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(64);
    // Makes Qt repaint when the pointer enters or leaves; paintEvent() reads underMouse(), so the
    // highlight would otherwise lag behind.
    setAttribute(Qt::WA_Hover);
}

void SafetyOption::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.surface2);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
    }
    const QColor color = m_danger ? QColor(kDanger) : pal.text;
    Ui::paintIcon(p, QRectF(12, 0, 32, height()), m_icon, color, 24);
    // Text starts right of the icon column, which ends at 44, and keeps 12 px free on the right: a
    // row 300 px wide leaves 300 - 56 - 12 = 232 for both lines.
    const double x = 56, w = width() - x - 12;
    Ui::paintText(p, QRectF(x, 12, w, 20), m_title, ZomlyTheme::font(15, 800), color);
    Ui::paintText(p, QRectF(x, 33, w, 20), m_subtitle, ZomlyTheme::font(12.5, 500), pal.muted);
}

void SafetyOption::mouseReleaseEvent(QMouseEvent *e)
{
    // Acts on release inside the row, so a press can still be cancelled by dragging off it. The
    // choice passed to close() is the value showSafety() is waiting for.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Navigator::close(this, m_choice);
}

// Colours are taken from context, the screen underneath, since showSafety() builds the sheet
// without a parent whose theme it could follow.
SafetySheet::SafetySheet(const QString &nickname, const QWidget *context, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("safetySheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 20, 16, 16);
    col->setSpacing(4);
    auto *title = new SafeText(nickname, ZomlyTheme::display(19, ZomlyPalette::of(context).text), this);
    title->setMaxLines(1);
    title->setElide(true);
    col->addWidget(title);
    col->addWidget(new SafeText(I18n::t(QStringLiteral("O que você quer fazer?")),
                                ZomlyTheme::body(13, 500, ZomlyPalette::of(context).muted), this));
    col->addSpacing(8);
    struct Row
    {
        Icon icon;
        const char *title, *subtitle, *choice;
        bool danger;
    };
    // The third string is the sheet's result and must match what showSafety() compares with: a
    // misspelt "block" or "both" would open the plain report form instead. The texts are kept as
    // source strings and translated when a row is built.
    static const Row rows[] = {
        {kShieldCross, "Bloquear e denunciar", "Vocês deixam de se ver e nossa equipe analisa o caso", "both", true},
        {kFlag, "Só denunciar", "Nossa equipe analisa. A pessoa não fica sabendo.", "report", false},
        {kBlock, "Só bloquear", "Vocês deixam de se ver em todo o Zomly", "block", true},
    };
    for (const Row &r : rows) {
        auto *o = new SafetyOption(r.icon, I18n::t(QString::fromUtf8(r.title)), I18n::t(QString::fromUtf8(r.subtitle)),
                                   QString::fromLatin1(r.choice), r.danger, this);
        m_options << o;
        col->addWidget(o);
    }
}

// ---- the report form

ReportSheet::ReportSheet(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("reportSheet"));
    // Built before it has a parent: the colours come from the screen it opens over.
    const ZomlyPalette &pal = ZomlyPalette::of(m_p.themeFrom);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Starts without a parent; outer->addWidget() at the end of the constructor adopts it.
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(18, 20, 18, 18);
    col->setSpacing(8);
    const QString title = m_p.blockToo ? QStringLiteral("Bloquear e denunciar {0}") : QStringLiteral("Denunciar {0}");
    auto *head = new SafeText(I18n::t(title, QVariantList() << m_p.nickname), ZomlyTheme::display(19, pal.text), inner);
    head->setWordWrap(true);
    col->addWidget(head);
    auto *anon = new SafeText(I18n::t(QStringLiteral("A denúncia é anônima: a pessoa não fica sabendo quem denunciou.")),
                              ZomlyTheme::body(13, 500, pal.muted), inner);
    anon->setWordWrap(true);
    col->addWidget(anon);
    // The quote box appears when the report concerns a written message; without one, or with an
    // empty one, m_quote is not assigned here.
    if (m_p.message && !m_p.message->isEmpty()) {
        auto *box = new QWidget(inner);
        box->setObjectName(QStringLiteral("reportQuote"));
        box->setAttribute(Qt::WA_StyledBackground);
        // Selecting by object name keeps the background on the box; a bare rule would also apply
        // to the label inside it.
        box->setStyleSheet(QStringLiteral("#reportQuote{background:%1;border-radius:12px;}").arg(pal.surface2.name()));
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(12, 10, 12, 10);
        TextStyle italic = ZomlyTheme::body(13.5, 500, pal.text);
        italic.font.setItalic(true);
        auto *q = new SafeText(QStringLiteral("\u201C") + *m_p.message + QStringLiteral("\u201D"), italic, box);
        q->setWordWrap(true);
        bl->addWidget(q);
        m_quote = box;
        col->addWidget(box);
    }
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // No row is checked at the start, so m_reason stays unset until the member picks one, and
    // send() can insist on a choice.
    for (const auto &[code, label] : Report::reasons()) {
        auto *radio = new ReasonRow(label, inner);
        radio->setObjectName(QStringLiteral("reason_") + code);
        radio->setFont(ZomlyTheme::font(14, 600));
        radio->setStyleSheet(QStringLiteral("QRadioButton{color:%1;}").arg(pal.text.name()));
        radio->setMinimumHeight(34);
        radio->setCursor(Qt::PointingHandCursor);
        m_group->addButton(radio);
        // A plain copy for the lambda, since capturing a structured binding directly is not
        // allowed before C++20.
        const QString c = code;
        // Changing from one reason to another toggles two rows. Ignoring the one that goes off
        // means the order of the two signals cannot lose the new reason.
        connect(radio, &QRadioButton::toggled, this, [this, c](bool on) {
            if (on)
                m_reason = c;
        });
        col->addWidget(radio);
    }
    m_details = new QPlainTextEdit(inner);
    m_details->setObjectName(QStringLiteral("reportDetails"));
    m_details->setPlaceholderText(I18n::t(QStringLiteral("Conte o que aconteceu (opcional)")));
    m_details->setAccessibleName(m_details->placeholderText());
    m_details->setFont(ZomlyTheme::font(14, 500));
    // Room for three lines plus 20 px for padding and frame: with a line spacing of 18 the box is
    // 74 px high.
    m_details->setFixedHeight(QFontMetrics(m_details->font()).lineSpacing() * 3 + 20);
    m_details->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid %2;border-radius:12px;"
                                            "padding:4px;color:%3;} QPlainTextEdit > QWidget{background:%1;}")
                                 .arg(pal.surface2.name(), pal.border.name(), pal.text.name()));
    // Cuts typed or pasted text back to kMaxDetails UTF-16 units. Signals are blocked because
    // setPlainText() would emit textChanged again, and the cursor is moved because that call puts
    // it at the start, where further typing would land.
    connect(m_details, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_details->toPlainText();
        if (t.size() <= kMaxDetails)
            return;
        QSignalBlocker b(m_details);
        m_details->setPlainText(t.left(kMaxDetails));
        m_details->moveCursor(QTextCursor::End);
    });
    col->addWidget(m_details);
    if (m_p.blockToo) {
        auto *note = new SafeText(blockQuestion(m_p.nickname), ZomlyTheme::body(12.5, 500, pal.muted), inner);
        note->setWordWrap(true);
        col->addWidget(note);
    }
    col->addSpacing(6);
    m_send = new GradientButton(
        {m_p.blockToo ? I18n::t(QStringLiteral("Bloquear e denunciar")) : I18n::t(QStringLiteral("Enviar denúncia")),
         [this] { send(); }, false, m_p.blockToo ? kShieldCross : kFlag},
        inner);
    m_send->setObjectName(QStringLiteral("reportSend"));
    col->addWidget(m_send);
    outer->addWidget(inner);
}

// Checks the row rather than setting m_reason itself; the row's toggled signal then stores the
// code, so display and value agree. An unknown code changes nothing.
void ReportSheet::choose(const QString &code)
{
    for (QAbstractButton *b : m_group->buttons())
        if (b->objectName() == QStringLiteral("reason_") + code)
            b->setChecked(true);
}

void ReportSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_send->setBusy(busy);
}

// Refuses a second report while one is on its way, then requires a reason.
void ReportSheet::send()
{
    if (m_busy)
        return;
    if (!m_reason) {
        Message::show(this, I18n::t(QStringLiteral("Escolha o motivo da denúncia")), true);
        return;
    }
    // Busy is set before the coroutine starts: if _send() ended at once, setting it afterwards
    // would leave the form locked.
    setBusy(true);
    detach(_send(Report::reportBody(m_p.userId, m_p.liveId, m_p.videoId, *m_reason, m_p.message,
                             m_details->toPlainText())));
}

QCoro::Task<void> ReportSheet::_send(QJsonObject body)
{
    // Everything needed after the waits is copied now, because the member may close the form, and
    // so destroy this object, while the request runs.
    QPointer<ReportSheet> self(this);
    const Params p = m_p;
    QPointer<QWidget> context = m_context;
    auto call = [](QJsonObject b) -> QCoro::Task<void> {
        auto t = Api::post(QStringLiteral("/report"), b);
        co_await std::move(t);
    }(body);
    auto guarded = Message::guard(this, std::move(call));
    const bool sent = co_await std::move(guarded);
    const bool open = self && Ui::mounted(self);
    // A failed report leaves the form open with its reason and text, and clearing busy lets the
    // member send again.
    if (!sent) {
        if (open)
            self->setBusy(false);
        co_return;
    }
    if (!p.blockToo) {
        if (open) {
            self->setBusy(false);
            // The result false means that nobody was blocked, not that the report failed.
            Navigator::close(self, false);
            if (shown(context))
                Message::show(context, I18n::t(QStringLiteral("Denúncia enviada. Nossa equipe vai analisar.")));
        }
        co_return;
    }
    // Once the member asked for both, the block goes through even when the form was closed meanwhile.
    QPointer<QWidget> where = open ? QPointer<QWidget>(self.data()) : context;
    // Starts after the report was accepted, so a failed report never leads to a block from here. A
    // failure is shown on the form if it was open, else on the screen beneath.
    auto blocking = postBlock(where, p.userId);
    const bool blocked = co_await std::move(blocking);
    // The report has gone through by now, so a failed block changes the wording but still confirms
    // the report.
    const QString notice =
        blocked ? I18n::t(QStringLiteral("{0} foi bloqueado e a denúncia foi enviada."), QVariantList() << p.nickname)
                : I18n::t(QStringLiteral("Denúncia enviada. Nossa equipe vai analisar."));
    // Checked anew, since the form may have been closed during this second wait. Its result tells
    // the caller whether the block succeeded.
    if (self && Ui::mounted(self)) {
        self->setBusy(false);
        Navigator::close(self, blocked);
    }
    if (shown(context))
        Message::show(context, notice);
}

QCoro::Task<bool> ReportSheet::open(QWidget *context, Params p)
{
    // Must be set before the constructor runs, which reads its colours from this widget.
    p.themeFrom = context;
    auto *sheet = new ReportSheet(std::move(p));
    sheet->m_context = context;
    QScrollArea *scroll = tallSheetScroll(sheet);
    auto opened = Sheet::open(context, scroll, true, 1.0, QColor());
    const QVariant v = co_await std::move(opened);
    // True when the form closed itself after a successful block. Dismissing it gives false, even
    // if a block already under way succeeds later; blockedNowChanged reports that one.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

// ---- the blocked mark

BlockedMark::BlockedMark(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("blockedMark"));
    setFixedSize(size, size);
}

void BlockedMark::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.surface);
    p.drawEllipse(QRectF(0, 0, m_size, m_size));
    // The block symbol: a ring crossed by a bar, 0.55 of the size.
    const double d = 0.55 * m_size, stroke = std::max(1.5, d * 0.11);
    // The pen paints half its width on either side of the line, so the ring is inset by half a
    // stroke to stay within d. For size 20, d is 11 and the stroke 1.5, giving a ring of 9.5
    // placed at 5.25.
    const QRectF ring(QPointF((m_size - d) / 2 + stroke / 2, (m_size - d) / 2 + stroke / 2),
                      QSizeF(d - stroke, d - stroke));
    p.setPen(QPen(pal.muted, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    // 0.7071 is the cosine of 45 degrees, which puts the ends of the bar on the ring itself: a
    // radius of 4.75 gives offsets of about 3.36 from the centre.
    const double k = (d - stroke) / 2 * 0.7071;
    const QPointF c = ring.center();
    p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
}
