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
#include <QScrollBar>
#include <QTimer>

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
    --m_waiting;
    if (!Ui::mounted(self))
        co_return;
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
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("periodBody"));
    auto *col = new QVBoxLayout(body);
    m_chipViews.clear();
    if (!m_reply) {
        col->setContentsMargins(0, 0, 0, 0);
        col->addSpacing(200);
        auto *spinner = new ToolSpinner;
        spinner->setObjectName(QStringLiteral("periodSpinner"));
        col->addWidget(spinner, 0, Qt::AlignHCenter);
        col->addStretch(1);
    } else {
        col->setContentsMargins(20, 20, 20, 20);
        auto *inner = new QWidget;
        auto *items = new QVBoxLayout(inner);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(0);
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
        items->addWidget(chips);
        items->addSpacing(16);
        for (QWidget *w : content())
            items->addWidget(w);
        col->addWidget(new Contained(inner, m_maxWidth));
        col->addStretch(1);
    }
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // A redraw (a refresh, a chip) keeps the place in the page once the new body has its height.
    if (scrolled > 0) {
        QPointer<QScrollArea> area(m_scroll);
        QTimer::singleShot(0, m_scroll, [area, scrolled] {
            if (area)
                area->verticalScrollBar()->setValue(scrolled);
        });
    }
}
