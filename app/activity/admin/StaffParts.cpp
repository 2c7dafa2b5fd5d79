/*
 * Gives staff pages their shared parts: a list page, a row of chips, a drop-down, a dialog with
 * two answers and small text helpers. A list page takes a number from startLoad, awaits its reply,
 * asks latest with that number, and only then hands its widgets to showCards, which ends the load.
 * The chips and the drop-down hold their own choice: select and setValue change it silently, while
 * a tap also reports it through the callback. The dialog wraps a widget built by the caller and
 * reduces its result to one bool.
 */
#include "activity/admin/StaffParts.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QWidgetAction>

StaffList::StaffList(const QString &title, QWidget *parent) : UiView(parent)
{
    // The page's own spinner is put away and its content shown at once, so the head stays usable
    // during a load. The spinner made below, between head and cards, marks the loads instead.
    ToolPage page = ToolPage::build(this, title, 12);
    page.spinner->hide();
    page.content->show();
    m_head = new QVBoxLayout;
    m_head->setSpacing(12);
    page.layout->addLayout(m_head);
    m_spinner = new ToolSpinner;
    page.layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    page.layout->addWidget(list);
}

QWidget *StaffList::card(const QString &name) const
{
    for (QWidget *c : m_cards)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

// The old cards stay in place while the spinner shows. The first load gets 1; if a second starts
// before it ends, m_loads is 2 and latest(1) turns false.
int StaffList::startLoad()
{
    m_loading = true;
    m_spinner->show();
    return ++m_loads;
}

bool StaffList::latest(int load) const { return load == m_loads && Ui::mounted(this); }

// Does not check the load number itself, so ask latest first. The cards become children of the
// list and live until the next call replaces them.
void StaffList::showCards(const QList<QWidget *> &cards, Icon emptyIcon, const QString &emptyTitle)
{
    m_loading = false;
    m_spinner->hide();
    for (QWidget *c : m_cards) {
        // Deletion waits for the event loop, so a card whose own click led here can finish its
        // handler. Hiding it first keeps old and new cards from showing together until then.
        c->hide();
        c->deleteLater();
    }
    m_cards = cards;
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (cards.isEmpty()) {
        m_empty = new EmptyState({.icon = emptyIcon, .title = emptyTitle});
        m_empty->setObjectName(QStringLiteral("staffEmpty"));
        m_list->addWidget(m_empty);
    }
    for (QWidget *c : cards)
        m_list->addWidget(c);
    emit loaded();
}

StaffChips::StaffChips(const QList<QPair<QString, QString>> &keyLabels, const QString &selected,
                       std::function<void(const QString &)> onPick, QWidget *parent)
    : QWidget(parent), m_items(keyLabels), m_selected(selected)
{
    auto *row = new WrapRow(8, this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(row);
    QList<QWidget *> items;
    for (const auto &item : m_items) {
        auto *chip = new Chip(item.second, item.first == selected);
        chip->setObjectName(QStringLiteral("status:") + item.first);
        const QString key = item.first;
        connect(chip, &QAbstractButton::clicked, this, [this, key, onPick] {
            // The choice is stored before the callback runs, so a page that reads selected() while
            // reloading gets the new key.
            select(key);
            if (onPick)
                onPick(key);
        });
        m_chips << chip;
        items << chip;
    }
    row->setItems(items);
}

// Relies on m_chips and m_items having the same order. A key that matches no item is still stored,
// and no chip is lit.
void StaffChips::select(const QString &key)
{
    m_selected = key;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(m_items.at(i).first == key);
}

DropDown::DropDown(const QString &label, QList<QPair<QVariant, QString>> choices, QVariant value, QWidget *parent)
    : UiView(parent), m_label(label), m_choices(std::move(choices)), m_value(std::move(value))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(shown());
}

// A value outside the choices gives an empty text, so the box then shows its label alone.
QString DropDown::shown() const
{
    for (const auto &c : m_choices)
        if (c.first == m_value)
            return c.second;
    return {};
}

void DropDown::setValue(const QVariant &v)
{
    m_value = v;
    setAccessibleName(shown());
    update();
}

// Reports every pick, also one equal to the current value; setValue alone never calls onPick.
void DropDown::pick(const QVariant &v)
{
    setValue(v);
    if (onPick)
        onPick(v);
}

void DropDown::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : 0.5);
    // The half-pixel inset keeps the one-pixel border inside the widget. At a width of 240 the
    // texts run from x 16 to 204 and the arrow's box from 200 to 232.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pal.border2, 1));
    p.setBrush(pal.surface2);
    p.drawRoundedRect(box, 14, 14);
    Ui::paintText(p, QRectF(16, 6, width() - 52, 18), m_label, ZomlyTheme::font(11.5, 600), pal.muted);
    Ui::paintText(p, QRectF(16, 24, width() - 52, 24), shown(), ZomlyTheme::font(14, 700), pal.text);
    Ui::paintIcon(p, QRectF(width() - 40, 0, 32, height()), Icons::arrowDropDown, pal.muted, 22);
}

void DropDown::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        _open();
}

void DropDown::_open()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;padding:6px 0;}"
                                       "QPushButton{color:%3;background:transparent;border:none;text-align:left;"
                                       "padding:8px 16px;font-weight:600;}QPushButton:hover{background:%4;}")
                            .arg(pal.bg2.name(QColor::HexArgb), pal.border2.name(QColor::HexArgb),
                                 pal.text.name(QColor::HexArgb), pal.surface2.name(QColor::HexArgb)));
    QPointer<DropDown> self(this);
    for (const auto &c : m_choices) {
        auto *action = new QWidgetAction(menu);
        auto *row = new QPushButton(c.second, menu);
        row->setObjectName(QStringLiteral("choice"));
        row->setMinimumWidth(width());
        const QVariant value = c.first;
        connect(row, &QPushButton::clicked, menu, [self, menu, value] {
            // A button inside a widget action does not close the menu by itself. The menu is
            // deleted later, not within close(), so this handler may go on; the drop-down is
            // checked before it is used.
            menu->close();
            if (self)
                self->pick(value);
        });
        action->setDefaultWidget(row);
        menu->addAction(action);
    }
    menu->popup(mapToGlobal(QPoint(0, height())));
}

namespace {

// The dialog's body scrolls only past a tall cap; below it the area is as tall as its content at the width it
// gets, so wrapped lines (a subtitle under a switch, a long note) count, not the one-line height of their hints.
class StaffDialogScroll : public QScrollArea
{
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        // Content that wraps is measured at the real width. A body of 200 stays 200 high; one of
        // 700 is cut to 560 and scrolls.
        const int h = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
        return std::min(h, kMostHeight);
    }
    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }
    // A line shown or hidden in the body (a reading under a field) grows the dialog rather than squashing it.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // QScrollArea filters the events of its own widget, so the content's layout requests
        // arrive here without further setup.
        if (o == widget() && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(o, e);
    }

    // The dialog's width of 460 less its side margins of 24 each; change them together.
    static constexpr int kWidth = 412;

private:
    static constexpr int kMostHeight = 560;
};

class StaffDialogBox : public UiView
{
public:
    StaffDialogBox(const QString &title, QWidget *content, const QString &okLabel, bool danger)
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 14);
        col->setSpacing(12);
        auto *head = new SafeText(title, ZomlyTheme::display(18, pal.text));
        head->setWordWrap(true);
        col->addWidget(head);
        auto *scroll = new StaffDialogScroll;
        Ui::styleScroll(scroll);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(content);
        // Must follow setWidget, which turns the background filling of the content on.
        content->setAutoFillBackground(false);
        col->addWidget(scroll, 1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = DialogFrame::textButton(I18n::t(QStringLiteral("Cancelar")), pal.muted);
        auto *ok = DialogFrame::textButton(okLabel, danger ? QColor::fromRgba(0xFFFF2D3D) : pal.yellow);
        cancel->setObjectName(QStringLiteral("cancel"));
        ok->setObjectName(QStringLiteral("ok"));
        connect(cancel, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        connect(ok, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
    }
    // The height is asked for the fixed width, so a title that wraps onto a second line makes the
    // dialog taller.
    QSize sizeHint() const override { return {kWidth, layout()->totalHeightForWidth(kWidth)}; }

protected:
    void paintEvent(QPaintEvent *) override { DialogFrame::paintBox(this); }

private:
    static constexpr int kWidth = 460;
};

} // namespace

QCoro::Task<bool> StaffDialog::ask(QWidget *context, QString title, QWidget *content, QString okLabel, bool danger,
                                   QString objectName)
{
    auto *box = new StaffDialogBox(title, content, okLabel, danger);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    auto open = Dialog::open(context, box);
    const QVariant v = co_await std::move(open);
    // The type is checked as well because toBool would also accept, say, a non-zero number. A
    // dialog closed without a bool result counts as a no.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

QWidget *staffLine(const QString &text, const TextStyle &style, const QString &name)
{
    auto *t = new SafeText(text, style);
    t->setWordWrap(true);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

QWidget *staffTag(const QString &text, const TextStyle &style, const QString &name)
{
    auto *t = new SafeText(text, style);
    t->setMaxLines(1);
    // With this policy the size hint is also the least width, so a crowded row cannot squeeze the
    // label.
    t->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

QString staffId(const QJsonValue &id)
{
    if (id.isString())
        return id.toString();
    if (const std::optional<qint64> n = Json::integer(id))
        return QString::number(*n);
    return {};
}
