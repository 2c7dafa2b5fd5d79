/*
 * Runs a page whose body is drawn from a reply for a chosen number of days. Chips and the
 * pull-down lead to load(), which passes its reply to accept(); that stores it and calls redraw().
 * Until a reply is stored redraw() shows a spinner; after that it builds the frame once and lets
 * the subclass's content() supply the items. The constructor neither draws nor loads, so a
 * subclass must start both.
 */
#include "activity/dashboard/Period.h"

#include "component/PullRefresh.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>

PeriodPage::PeriodPage(QList<int> chips, int maxWidth, int days, QWidget *parent)
    : UiView(parent), m_chips(std::move(chips)), m_maxWidth(maxWidth), m_days(days)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("periodScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(m_scroll);
    lay->addWidget(m_scroll);
    QPointer<PeriodPage> self(this);
    PullRefresh::attach(m_scroll, [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

QJsonObject PeriodPage::queryFor(int days, const QDateTime &now)
{
    const QDate today = now.date();
    // Today counts as one of the days: 7 goes back 6 days, and 1 makes from and to equal. Zero or
    // less is treated as 1.
    const QDate from = today.addDays(1 - std::max(1, days));
    return QJsonObject{{QStringLiteral("from"), from.toString(Qt::ISODate)},
                       {QStringLiteral("to"), today.toString(Qt::ISODate)}};
}

QString PeriodPage::chipLabel(int days)
{
    if (days == 1)
        return I18n::t(QStringLiteral("Hoje"));
    return I18n::t(QStringLiteral("{0} dias"), {QString::number(days)});
}

void PeriodPage::choose(int days)
{
    // Set before load(), which reads it for the request; from here on accept() drops replies for
    // the previous period.
    m_days = days;
    for (int i = 0; i < m_chipViews.size() && i < m_chips.size(); ++i)
        m_chipViews[i]->setSelected(m_chips[i] == m_days);
    load();
}

QCoro::Task<void> PeriodPage::load()
{
    QPointer<PeriodPage> self(this);
    const int days = m_days;
    ++m_waiting;
    auto call = Message::guard(this, Api::get(path(), query()));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    // Counted down before the mounted check, so a page that is off screen does not stay marked as
    // waiting.
    --m_waiting;
    if (!Ui::mounted(self))
        co_return;
    // Without a reply the last figures, or the spinner, stay as they are.
    if (reply)
        accept(*reply, days);
}

bool PeriodPage::accept(const QJsonValue &reply, int days)
{
    // Chips, the pull-down and the periodic refresh overlap: a reply for a period no longer chosen is stale.
    if (days != m_days)
        return false;
    // A reply that is not a map draws as one without figures.
    m_reply = reply.isObject() ? reply.toObject() : QJsonObject();
    redraw();
    emit loaded();
    return true;
}

void PeriodPage::redraw()
{
    if (!m_reply) {
        // Keeps repeated redraws before the first reply from building another spinner.
        if (!m_scroll->widget()) {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("periodBody"));
            auto *col = new QVBoxLayout(body);
            col->setContentsMargins(0, 0, 0, 0);
            col->addSpacing(200);
            auto *spinner = new ToolSpinner;
            spinner->setObjectName(QStringLiteral("periodSpinner"));
            col->addWidget(spinner, 0, Qt::AlignHCenter);
            col->addStretch(1);
            m_scroll->setWidget(body);
        }
        return;
    }
    if (!m_items)
        _frame();
    for (int i = 0; i < m_chipViews.size(); ++i) {
        const QString label = chipLabel(m_chips[i]);
        if (m_chipViews[i]->text() != label)
            m_chipViews[i]->setText(label);
        m_chipViews[i]->setSelected(m_chips[i] == m_days);
    }
    // The order matters: clear the marks, let content() ask for what it needs, place that, then
    // sweep what stayed unmarked.
    for (Kept &k : m_kept)
        k.used = false;
    _place(content());
    _sweep();
}

// The body around the content, built once the first reply is there.
void PeriodPage::_frame()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("periodBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(20, 20, 20, 20);
    auto *inner = new QWidget;
    m_items = new QVBoxLayout(inner);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(0);
    auto *chips = new WrapRow(8);
    chips->setObjectName(QStringLiteral("periodChips"));
    QList<QWidget *> chipItems;
    for (int v : m_chips) {
        auto *chip = new Chip(chipLabel(v), v == m_days);
        chip->setObjectName(QStringLiteral("period:%1").arg(v));
        connect(chip, &QAbstractButton::clicked, this, [this, v] { choose(v); });
        m_chipViews << chip;
        chipItems << chip;
    }
    chips->setItems(chipItems);
    m_items->addWidget(chips);
    m_items->addSpacing(16);
    col->addWidget(new Contained(inner, m_maxWidth));
    col->addStretch(1);
    // QScrollArea::setWidget() deletes the widget it replaces at once; taking the spinner body out
    // first allows a deferred deletion.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

// Puts the content items under the chips; the ones that went, unless kept for later, are dropped.
void PeriodPage::_place(const QList<QWidget *> &items)
{
    if (items == m_content)
        return;
    // Items that stay are removed as well, because adding them again at the end is what gives the
    // new order. The chips are not in m_content and keep their place on top.
    for (QWidget *w : std::as_const(m_content)) {
        m_items->removeWidget(w);
        if (items.contains(w))
            continue;
        w->hide();
        // A kept widget is left to _sweep(), which decides by its mark.
        if (!_kept(w))
            w->deleteLater();
    }
    for (QWidget *w : items) {
        m_items->addWidget(w);
        w->show();
    }
    m_content = items;
}

bool PeriodPage::_kept(const QWidget *w) const
{
    for (const Kept &k : m_kept)
        if (k.widget == w)
            return true;
    return false;
}

void PeriodPage::_sweep()
{
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->used) {
            ++it;
            continue;
        }
        if (it->widget) {
            it->widget->hide();
            it->widget->deleteLater();
        }
        // erase() returns the next entry, so the loop steps forward by itself only for entries
        // that stay.
        it = m_kept.erase(it);
    }
}
