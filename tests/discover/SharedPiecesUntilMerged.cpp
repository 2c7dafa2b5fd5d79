// Until the shared chip and pull-to-refresh land on this branch: the least of each that the screens call.
#include "component/PullRefresh.h"
#include "component/Ui/Choice.h"
#include "util/Detach.h"

#include <QAbstractScrollArea>
#include <QPainter>

// The area becomes the QObject parent, so it deletes the refresher and lets `of` find it again by
// type.
PullRefresh::PullRefresh(QAbstractScrollArea *area, Action action) : QObject(area), m_area(area), m_action(std::move(action)) {}
PullRefresh *PullRefresh::attach(QAbstractScrollArea *area, Action action) { return new PullRefresh(area, std::move(action)); }
// The search goes through children at every depth and gives null when nothing was attached to the
// area.
PullRefresh *PullRefresh::of(const QAbstractScrollArea *area) { return area->findChild<PullRefresh *>(); }
QWidget *PullRefresh::button(QWidget *parent) { return new QWidget(parent); }
void PullRefresh::trigger() { detach(_run()); }
QCoro::Task<void> PullRefresh::_run()
{
    // A trigger that comes while the action is still awaited ends here, so one refresher never has
    // two actions in progress.
    if (m_running)
        co_return;
    m_running = true;
    auto t = m_action();
    co_await std::move(t);
    m_running = false;
}
bool PullRefresh::eventFilter(QObject *, QEvent *) { return false; }

Chip::Chip(const QString &label, bool selected, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setChecked(selected);
}
void Chip::setCount(int count) { m_count = count; }
void Chip::setDense(bool dense) { m_dense = dense; }
// The 28 pixels leave 14 on each side of the centred text: a label 60 wide asks for 88.
QSize Chip::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 28, kHeight}; }
void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(isChecked() ? QColor(0xFF2E93) : QColor(0x222222));
    p.setPen(QColor(0x555555));
    // The half-pixel inset puts the one-pixel outline on pixel centres, inside the widget. Half
    // the height as radius rounds the ends fully.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}

Switch::Switch(bool on, QWidget *parent) : QAbstractButton(parent), m_on(on) {}
void Switch::paintEvent(QPaintEvent *) {}

#include "component/Ui/MoneyField.h"
void MoneyField::_rebuild() {}
