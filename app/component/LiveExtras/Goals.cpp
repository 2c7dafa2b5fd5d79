/*
 * Edits the gift goals of a live and shows their progress. Both halves read a goal through the
 * same small readers, which fill in a gift, a target and a count where fields are missing. The
 * editor turns the goals given at opening into rows, receives the catalog later, and sends the
 * whole list in one PUT, closing only when that succeeds; changes to rows, picker or busy state
 * end in _apply, which brings the widgets in line. The panel keeps one picture child per goal and
 * paints the rest itself, with lineRect serving placing, painting and hit testing alike so that
 * they agree.
 */
#include "component/LiveExtras/Goals.h"

#include "Navigator.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Field.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kGoalsGold(0xFFFFC24A);
const QColor kGreen(0xFF2EE59D);
const QColor kGoalsPink(0xFFFF2E93);
constexpr Icon kFlag = 0xe153;
constexpr Icon kPlus = 0xe145;
constexpr Icon kCross = 0xe5cd;
constexpr Icon kArrowUp = 0xe316;   // keyboard_arrow_up
constexpr Icon kArrowDown = 0xe313; // keyboard_arrow_down
constexpr Icon kCheck = 0xe86c;     // check_circle

// The tap test shared by the action, the tiles and the panel. The release goes to the pressed
// widget even when the pointer has left it, so the position has to be checked too.
bool goalReleased(QMouseEvent *e, const QWidget *w)
{
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

// The id in text form, which pick() compares to find duplicates; empty when the gift has none.
QString idText(const QJsonObject &gift) { return LiveParts::textOf(gift.value(u"id")).value_or(QString()); }

// A flat action of an icon and a label.
class TextAction : public QWidget
{
public:
    TextAction(Icon icon, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
    }
    void setLabel(const QString &label)
    {
        m_label = label;
        setAccessibleName(label);
        // The label is painted from x = 30, so 40 leaves about 10 pixels behind it. The width is
        // measured again for each label, as translations differ in length, and with the font used
        // in paintEvent.
        setFixedWidth(int(QFontMetricsF(ZomlyTheme::font(14, 800)).horizontalAdvance(label)) + 40);
        update();
    }
    void tap()
    {
        if (m_onTap)
            m_onTap();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c(0xFFFF7A1A);
        Ui::paintIcon(p, QRectF(4, 0, 22, height()), m_icon, c, 20);
        Ui::paintText(p, QRectF(30, 0, width() - 30, height()), m_label, ZomlyTheme::font(14, 800), c);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (goalReleased(e, this))
            tap();
    }

private:
    Icon m_icon;
    QString m_label;
    std::function<void()> m_onTap;
};

// A gift of the picker: its picture and catalog name; a tap adds it.
class PickTile : public QWidget
{
public:
    PickTile(QJsonObject gift, std::function<void(const QJsonObject &)> onTap, QWidget *parent)
        : QWidget(parent), m_gift(std::move(gift)), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("pickTile"));
        setProperty("giftId", idText(m_gift));
        setAccessibleName(GiftCatalog::nameOf(m_gift));
        m_image = new GiftImage(m_gift, 32, this);
        // Mouse events over the picture go to the tile, so the whole tile can be tapped.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumSize(48, 56);
    }
    bool hasHeightForWidth() const override { return true; }
    // Width over height is 0.85, the ratio _apply also uses to work out the grid's height: 85 wide
    // gives 100 high.
    int heightForWidth(int w) const override { return int(w / 0.85); }

protected:
    // Centres the 32 pixel picture across. It reaches from 26 above the middle to 6 below it,
    // which leaves 4 pixels before the name painted at 10 below.
    void resizeEvent(QResizeEvent *) override { m_image->move((width() - 32) / 2, height() / 2 - 26); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x0FFFFFFF));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        Ui::paintText(p, QRectF(4, height() / 2.0 + 10, width() - 8, 18),
                      SafeText::filter(Json::str(m_gift, u"name")), ZomlyTheme::font(11.5, 700), Qt::white,
                      Qt::AlignCenter);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && goalReleased(e, this))
            m_onTap(m_gift);
    }

private:
    QJsonObject m_gift;
    std::function<void(const QJsonObject &)> m_onTap;
    GiftImage *m_image;
};

QCoro::Task<QJsonValue> putGoals(QString liveId, QJsonObject body)
{
    // The live id is taken apart inside the task, so a bad one fails under the caller's guard.
    const QString path = QStringLiteral("/live/%1/goals").arg(Api::seg(liveId));
    auto call = Api::put(path, body);
    QJsonValue reply = co_await std::move(call);
    co_return reply;
}

} // namespace

// Prefers the embedded gift object. Without one it builds an object that holds just the id, which
// is enough for body() and for the duplicate test in pick().
QJsonObject Goals::giftOf(const QJsonObject &goal)
{
    if (const auto gift = Json::map(goal.value(u"gift")))
        return *gift;
    QJsonObject only;
    only.insert(QStringLiteral("id"), goal.value(u"GiftId"));
    return only;
}

// The fallback is 1 and not 0, so a goal without a target does not count as reached before the
// first gift.
qint64 Goals::targetOf(const QJsonObject &goal) { return Json::integer(goal, u"target", 1); }

qint64 Goals::countOf(const QJsonObject &goal) { return Json::integer(goal, u"count", 0); }

bool Goals::reached(const QJsonObject &goal) { return countOf(goal) >= targetOf(goal); }

// Reached goals return first, so a target of 0 with a count of 0 gives 1.0 and is not divided by.
// Otherwise 3 of 12 gives 0.25, and the clamp turns a negative count on a positive target into 0.
double Goals::fillOf(const QJsonObject &goal)
{
    if (reached(goal))
        return 1.0;
    return std::clamp(double(countOf(goal)) / double(targetOf(goal)), 0.0, 1.0);
}

QString Goals::progressOf(const QJsonObject &goal)
{
    const qint64 target = targetOf(goal);
    // The count is capped for display: 15 gifts towards a target of 10 read 10/10.
    return QStringLiteral("%1/%2").arg(std::min(countOf(goal), target)).arg(target);
}

// Spaces around the number are dropped, so " 12 " gives 12. Empty text, letters or a number too
// large for 64 bits give 1 instead of an error.
qint64 Goals::targetFromText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 1;
}

QCoro::Task<void> GoalsEditor::open(QWidget *context, QJsonArray goals, QString liveId)
{
    // The context is both the host of the sheet and the widget on which save() later shows its
    // notice, because the editor itself is closed by then.
    auto *editor = new GoalsEditor(liveId, goals, context);
    auto shown = Sheet::open(context, editor, true, 1.0, QColor(0xFF0D0A16));
    co_await std::move(shown);
}

GoalsEditor::GoalsEditor(QString liveId, const QJsonArray &goals, QWidget *context, QWidget *parent)
    : UiView(parent), m_liveId(std::move(liveId)), m_context(context)
{
    setProperty("zomly.brightness", QStringLiteral("dark"));
    // The dark palette is named outright, like the property above, so these colours do not depend
    // on the theme around the sheet.
    const ZomlyPalette &pal = ZomlyPalette::dark();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 0, 20, 18);
    col->setSpacing(12);
    m_title = new SafeText({}, ZomlyTheme::display(18, QColor(Qt::white)), this);
    col->addWidget(m_title);
    m_help = new SafeText({}, ZomlyTheme::body(13, 400, pal.muted), this);
    m_help->setWordWrap(true);
    col->addWidget(m_help);
    // The rows get a layout of their own, so one added later still lands between the help text and
    // the add action.
    m_rowsBox = new QVBoxLayout;
    m_rowsBox->setSpacing(8);
    col->addLayout(m_rowsBox);
    auto *add = new TextAction(kPlus, [this] { openPicker(); }, this);
    add->setObjectName(QStringLiteral("addGoal"));
    m_add = add;
    col->addWidget(add);

    // The spinner and the scrolling grid share this box; _apply shows one or the other, depending
    // on whether the catalog has arrived.
    m_picker = new QWidget(this);
    auto *pcol = new QVBoxLayout(m_picker);
    pcol->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ToolSpinner(30, m_picker);
    pcol->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_pickerGrid = new QWidget;
    m_grid = new QGridLayout(m_pickerGrid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    m_pickerArea = sheetScroll(m_pickerGrid, m_picker);
    pcol->addWidget(m_pickerArea);
    col->addWidget(m_picker);

    // Created bare: _apply supplies the label, the tap action and the busy state.
    m_save = new GradientButton({}, this);
    col->addWidget(m_save);

    // The rows are built once, from the goals given at opening.
    for (const QJsonObject &g : Json::maps(goals))
        _addRow(Goals::giftOf(g), QString::number(Goals::targetOf(g)));
    // Writes to the title, the rows, the picker and the save button, so it can run only after all
    // of them exist.
    _rebuild();
    detach(_loadCatalog());
}

QString GoalsEditor::rowText(int i) const
{
    // The index must be that of an existing row. A null field reads as empty text, which
    // targetFromText turns into 1.
    const QLineEdit *f = m_rows.at(i).field;
    return f ? f->text() : QString();
}

void GoalsEditor::_addRow(const QJsonObject &gift, const QString &text)
{
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("goalRow"));
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new GiftImage(gift, 32, line));
    auto *name = new SafeText(GiftCatalog::nameOf(gift), ZomlyTheme::body(14, 700, QColor(Qt::white)), line);
    name->setMaxLines(1);
    name->setElide(true);
    h->addWidget(name, 1);

    auto *box = new QWidget(line);
    box->setObjectName(QStringLiteral("quantity"));
    box->setAttribute(Qt::WA_StyledBackground);
    // Child widgets inherit a style sheet, so the rule selects the box by its object name;
    // otherwise the field inside would get a border of its own.
    box->setStyleSheet(QStringLiteral("#quantity{background:rgba(255,255,255,15);border:1px solid rgba(255,255,255,36);"
                                      "border-radius:12px;}"));
    box->setFixedSize(kFieldWidth, 40);
    auto *bh = new QHBoxLayout(box);
    bh->setContentsMargins(10, 0, 10, 0);
    bh->setSpacing(2);
    bh->addWidget(new SafeText(QStringLiteral("x"), ZomlyTheme::body(14, 700, QColor::fromRgba(0x99FFFFFF)), box));
    auto *field = new QLineEdit(box);
    field->setText(text);
    field->setMaxLength(kMaxDigits);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    // This only advises on-screen keyboards. Letters can still be typed or pasted, which is why
    // the text goes through targetFromText.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setFont(ZomlyTheme::font(14, 700));
    field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:white;}"));
    field->setPlaceholderText(I18n::t(QStringLiteral("Quantos")));
    bh->addWidget(field, 1);
    h->addWidget(box);

    // The row is found by its line when removed: earlier removals move it up.
    QPointer<QWidget> rowLine(line);
    auto *remove = new IconButton(kCross, [this, rowLine] {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).line == rowLine) {
                removeRow(i);
                return;
            }
    }, 18, QColor::fromRgba(0xB3FFFFFF), line);
    remove->setToolTip(I18n::t(QStringLiteral("Tirar")));
    remove->setAccessibleName(remove->toolTip());
    remove->setObjectName(QStringLiteral("removeGoal"));
    h->addWidget(remove);
    // Field and name sit inside the line, so they go with it when removeRow deletes the line.
    m_rows.append({gift, line, field, name});
    m_rowsBox->addWidget(line);
    // A child created under a parent that is already visible starts hidden, which is the case for
    // rows added by pick().
    line->show();
}

QCoro::Task<void> GoalsEditor::_loadCatalog()
{
    // The sheet may be closed while the catalog loads; after the wait the editor is reached only
    // through this pointer.
    QPointer<GoalsEditor> self(this);
    QList<QJsonObject> gifts;
    try {
        auto loading = GiftCatalog::load();
        gifts = co_await std::move(loading);
    } catch (...) {
        co_return; // the picker keeps its spinner
    }
    if (!self || !Ui::mounted(self))
        co_return;
    // Cheapest first, with a missing price counted as 0. The sort is stable, so gifts of equal
    // price keep the catalog's order.
    std::stable_sort(gifts.begin(), gifts.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return Json::integer(a, u"coins", 0) < Json::integer(b, u"coins", 0);
    });
    self->m_catalog = gifts;
    // The tiles are made before _apply swaps the spinner for the grid and sets its height, so the
    // grid is filled when it appears.
    self->_applyPicker();
    self->_apply();
}

void GoalsEditor::openPicker()
{
    // The add action is hidden at the limit, but a direct call has to respect it as well.
    if (m_rows.size() >= kMaxGoals)
        return;
    m_pickerOpen = true;
    _apply();
}

// A gift that already has a row is ignored and the picker stays open for another choice; a new one
// gets the target 10 and closes the picker.
void GoalsEditor::pick(const QJsonObject &gift)
{
    const QString id = idText(gift);
    const bool there = std::any_of(m_rows.begin(), m_rows.end(), [&id](const Row &r) { return idText(r.gift) == id; });
    if (there || m_rows.size() >= kMaxGoals)
        return;
    _addRow(gift, QStringLiteral("10"));
    m_pickerOpen = false;
    _apply();
}

void GoalsEditor::removeRow(int i)
{
    if (i < 0 || i >= m_rows.size())
        return;
    // The row leaves the list first, so _apply and body() no longer count it although its widgets
    // live a little longer. With the lower count the add action can come back.
    const Row row = m_rows.takeAt(i);
    if (row.line) {
        m_rowsBox->removeWidget(row.line);
        row.line->hide();
        // Deleted later: the tap that removed it is still being handled by its own button.
        row.line->deleteLater();
    }
    _apply();
}

// One entry per row, in the order shown, with the gift id in its own JSON type: gift 7 with the
// text 12 becomes {"GiftId":7,"target":12}. Without rows the list is empty, which is how save()
// removes the goals.
QJsonObject GoalsEditor::body() const
{
    QJsonArray list;
    for (int i = 0; i < m_rows.size(); ++i) {
        QJsonObject goal;
        goal.insert(QStringLiteral("GiftId"), m_rows.at(i).gift.value(u"id"));
        goal.insert(QStringLiteral("target"), Goals::targetFromText(rowText(i)));
        list.append(goal);
    }
    QJsonObject b;
    b.insert(QStringLiteral("goals"), list);
    return b;
}

QCoro::Task<void> GoalsEditor::save()
{
    // A second tap while the request is running is dropped here, so two lists are never on their
    // way at once from this editor.
    if (m_busy)
        co_return;
    QPointer<GoalsEditor> self(this);
    // Taken before the wait, so the closing notice tells saved from removed by what was sent and
    // not by what the rows hold when the reply comes.
    const QJsonObject sent = body();
    const bool any = !sent.value(u"goals").toArray().isEmpty();
    m_busy = true;
    _apply();
    auto guarded = Message::guard(this, putGoals(m_liveId, sent));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self || !Ui::mounted(self))
        co_return;
    // Released before the reply is looked at, so after a failure the button can be used for
    // another try.
    self->m_busy = false;
    self->_apply();
    if (!reply)
        co_return; // the guard showed why; the rows stay as typed
    // Fetched before closing, because the editor must not be relied on after Navigator::close.
    QWidget *notice = self->m_context ? self->m_context.data() : nullptr;
    Navigator::close(self);
    if (notice && Ui::mounted(notice))
        Message::show(notice, any ? I18n::t(QStringLiteral("Metas salvas!")) : I18n::t(QStringLiteral("Metas removidas.")));
}

// Rewrites the texts on the existing widgets instead of making the rows again, so typed targets
// survive.
void GoalsEditor::_rebuild()
{
    m_title->setText(I18n::t(QStringLiteral("Metas de presentes")));
    m_help->setText(I18n::t(QStringLiteral("Escolha até 4 presentes e quantos quer receber. Quem assiste vê o andamento "
                                           "e pode enviar tocando na meta.")));
    // The member is a plain QWidget because TextAction is local to this source; the constructor
    // stores no other type in it.
    static_cast<TextAction *>(m_add)->setLabel(I18n::t(QStringLiteral("Adicionar meta")));
    for (const Row &r : m_rows)
        if (r.field)
            r.field->setPlaceholderText(I18n::t(QStringLiteral("Quantos")));
    _apply();
}

int GoalsEditor::_screenHeight() const
{
    // The fixed 800 serves while no navigator with a height is found, since a height of 0 would
    // collapse the picker's grid.
    if (const Navigator *nav = Navigator::ofOrRoot(this); nav && nav->height() > 0)
        return nav->height();
    return 800;
}

void GoalsEditor::_applyPicker()
{
    // Hidden at once because deleteLater waits for the event loop, and until then the old tiles
    // would still show beside the new ones.
    for (QWidget *t : m_pickerTiles) {
        t->hide();
        t->deleteLater();
    }
    m_pickerTiles.clear();
    if (!m_catalog)
        return;
    for (int i = 0; i < m_catalog->size(); ++i) {
        auto *t = new PickTile(m_catalog->at(i), [this](const QJsonObject &g) { pick(g); }, m_pickerGrid);
        m_pickerTiles << t;
        // Four tiles to a row: index 5 goes to row 1, column 1.
        m_grid->addWidget(t, i / 4, i % 4);
        t->show();
    }
    // All four columns get the same stretch, even when empty, so fewer than four gifts do not
    // spread over the whole width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, 1);
}

void GoalsEditor::_apply()
{
    // Names come from the catalog, which may arrive after the rows.
    for (const Row &r : m_rows)
        if (r.name)
            r.name->setText(GiftCatalog::nameOf(r.gift));
    m_add->setVisible(m_rows.size() < kMaxGoals && !m_pickerOpen);
    m_picker->setVisible(m_pickerOpen);
    m_spinner->setVisible(!m_catalog);
    m_pickerArea->setVisible(m_catalog.has_value());
    if (m_catalog) {
        // Tiles are 0.85 as wide as high; the grid scrolls past a third of the screen.
        const int width = std::max(200, this->width() - 40);
        // The 40 taken off the width are the side margins, and four tiles have three gaps of 8. An
        // editor 340 wide leaves 300, so a tile is (300 - 24) / 4 = 69 wide and int(69 / 0.85) =
        // 81 high; 10 gifts make 3 rows and a full height of 3 * 81 + 2 * 8 = 259.
        const int tileW = (width - 3 * 8) / 4;
        const int rows = int((m_catalog->size() + 3) / 4);
        // The max keeps an empty catalog from counting a negative gap; its height is 0.
        const int full = rows * int(tileW / 0.85) + std::max(0, rows - 1) * 8;
        m_pickerArea->setFixedHeight(std::min(full, int(_screenHeight() * kPickerShare)));
    }
    // A tap has nobody to await the task, so it is detached; save() reports its own failures and
    // refuses to run twice.
    m_save->setParams({.label = I18n::t(QStringLiteral("Salvar metas")),
                       .onTap = [this] { detach(save()); },
                       .busy = m_busy,
                       .icon = kFlag});
    // Rows and picker change the height the editor wants, so the layout around it has to ask
    // again.
    updateGeometry();
}

GoalsPanel::GoalsPanel(const QJsonArray &goals, std::function<void(const QJsonObject &)> onTap, QWidget *parent)
    : UiView(parent)
{
    setObjectName(QStringLiteral("goalsPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setGoals(goals, std::move(onTap));
}

void GoalsPanel::setGoals(const QJsonArray &goals, std::function<void(const QJsonObject &)> onTap)
{
    m_goals = Json::maps(goals);
    m_onTap = std::move(onTap);
    // Pictures belong to goals by index. Surplus ones are deleted from the end, missing ones are
    // added, and the loop below gives each its current gift: going from 3 goals to 2 deletes one
    // and refills two.
    while (m_images.size() > m_goals.size())
        delete m_images.takeLast();
    while (m_images.size() < m_goals.size()) {
        auto *image = new GiftImage(std::nullopt, 26, this);
        // The panel finds the tapped goal by position itself, so the picture must let the mouse
        // through.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_images << image;
    }
    for (int i = 0; i < m_goals.size(); ++i)
        m_images[i]->setGift(Goals::giftOf(m_goals[i]));
    _rebuild();
}

QString GoalsPanel::title() const
{
    // Reached goals over all goals: one reached out of four gives 1/4 in the title.
    const auto done = std::count_if(m_goals.begin(), m_goals.end(), [](const QJsonObject &g) { return Goals::reached(g); });
    return I18n::t(QStringLiteral("Metas {0}/{1}"), {qint64(done), qint64(m_goals.size())});
}

// The content as plain lines, the title first and then each name with its progress. Folding makes
// no difference here, unlike in paintEvent.
QString GoalsPanel::text() const
{
    QStringList lines{title()};
    for (const QJsonObject &g : m_goals)
        lines << SafeText::filter(GiftCatalog::nameOf(Goals::giftOf(g))) + u' ' + Goals::progressOf(g);
    return lines.join(QLatin1Char('\n'));
}

void GoalsPanel::toggle()
{
    m_expanded = !m_expanded;
    // Comes before the signal, so a listener that reads the panel's size already gets the new one.
    _rebuild();
    emit folded();
}

namespace {
constexpr int kHeader = 34;
constexpr int kLine = 38;
constexpr int kPad = 8;
} // namespace

QRect GoalsPanel::lineRect(int i) const
{
    if (!m_expanded || i < 0 || i >= m_goals.size())
        return {};
    return {0, kHeader + i * kLine, kWidth, kLine};
}

QSize GoalsPanel::sizeHint() const
{
    // Without goals the panel takes no room at all, not even for the header.
    if (m_goals.isEmpty())
        return {0, 0};
    // Open with 3 goals the height is 34 + 3 * 38 + 8 - 4 = 152; folded, only the header's 34
    // remain.
    return {kWidth, kHeader + (m_expanded ? int(m_goals.size()) * kLine + kPad - 4 : 0)};
}

void GoalsPanel::_rebuild()
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    _place();
    updateGeometry();
    update();
}

void GoalsPanel::_place()
{
    for (int i = 0; i < m_images.size(); ++i) {
        const QRect line = lineRect(i);
        m_images[i]->setVisible(!line.isNull());
        // A 26 pixel picture in a 38 pixel line leaves 6 above and 6 below.
        if (!line.isNull())
            m_images[i]->move(10, line.top() + (kLine - 26) / 2);
    }
}

void GoalsPanel::paintEvent(QPaintEvent *)
{
    if (m_goals.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0x1FFFFFFF), 1));
    p.setBrush(QColor::fromRgba(0x8C000000));
    // The inset is half of the 1 pixel pen, which keeps the outline from being cut off at the
    // widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    Ui::paintIcon(p, QRectF(8, 0, 20, kHeader), kFlag, kGoalsGold, 16);
    Ui::paintText(p, QRectF(30, 0, width() - 56, kHeader), title(), ZomlyTheme::font(12, 800), Qt::white);
    Ui::paintIcon(p, QRectF(width() - 28, 0, 20, kHeader), m_expanded ? kArrowUp : kArrowDown, QColor::fromRgba(0xCCFFFFFF), 18);
    if (!m_expanded)
        return;
    for (int i = 0; i < m_goals.size(); ++i) {
        const QJsonObject &g = m_goals[i];
        const QRectF line = lineRect(i);
        const bool done = Goals::reached(g);
        const double left = 42, right = width() - 10.0;
        // The right column is as wide as the check or the progress text, and the name and the bar
        // end 6 pixels before it. The font must match the one that paints the progress below.
        const double endW = done ? 18 : QFontMetricsF(ZomlyTheme::font(11, 700)).horizontalAdvance(Goals::progressOf(g)) + 2;
        const double textRight = right - endW - 6;
        Ui::paintText(p, QRectF(left, line.top() + 7, textRight - left, 15),
                      SafeText::filter(GiftCatalog::nameOf(Goals::giftOf(g))), ZomlyTheme::font(11.5, 700), Qt::white);
        const QRectF bar(left, line.top() + 25, textRight - left, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x1FFFFFFF));
        p.drawRoundedRect(bar, 2, 2);
        const double fill = Goals::fillOf(g);
        // An untouched goal shows the bare track, while any progress gets at least 4 pixels so
        // that it can be seen: 1 of 50 on a 100 pixel bar would be 2 wide and is drawn 4 wide.
        if (fill > 0) {
            p.setBrush(done ? kGreen : kGoalsPink);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), std::max(4.0, bar.width() * fill), bar.height()), 2, 2);
        }
        const QRectF end(right - endW, line.top(), endW, line.height());
        if (done)
            Ui::paintIcon(p, end, kCheck, kGreen, 16);
        else
            Ui::paintText(p, end, Goals::progressOf(g), ZomlyTheme::font(11, 700), QColor::fromRgba(0xB3FFFFFF),
                          Qt::AlignRight | Qt::AlignVCenter);
    }
}

void GoalsPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (!goalReleased(e, this))
        return;
    const QPoint at = e->position().toPoint();
    // Tested before the handler, so a panel without one can still be folded and opened.
    if (at.y() < kHeader) {
        toggle();
        return;
    }
    if (!m_onTap)
        return;
    // While folded each rectangle is null and contains nothing; a tap on the strip below the last
    // line matches none either.
    for (int i = 0; i < m_goals.size(); ++i)
        if (lineRect(i).contains(at)) {
            m_onTap(Goals::giftOf(m_goals[i]));
            return;
        }
}
