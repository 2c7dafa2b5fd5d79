// Until the shared pull-to-refresh and browser opener are built on this branch, the tests link these bare
// forms (no indicator; the opener's scheme check and hook). The build leaves this file out once they exist.
#include "component/PullRefresh.h"
#include "component/Ui/Choice.h"
#include "component/Ui/MoneyField.h"
#include "util/Browser.h"

#include <QAbstractScrollArea>
#include <QDesktopServices>

PullRefresh::PullRefresh(QAbstractScrollArea *area, Action action) : QObject(area), m_area(area), m_action(std::move(action)) {}

PullRefresh *PullRefresh::attach(QAbstractScrollArea *area, Action action) { return new PullRefresh(area, std::move(action)); }

bool PullRefresh::eventFilter(QObject *watched, QEvent *event) { return QObject::eventFilter(watched, event); }

bool Browser::allowed(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

bool Browser::open(const QUrl &url)
{
    if (!allowed(url))
        return false;
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

// Only so the library loads: the headers' classes are moc-ed into it before their sources arrive.
void MoneyField::_rebuild() {}
void Chip::paintEvent(QPaintEvent *) {}
QSize Chip::sizeHint() const { return {}; }
void Switch::paintEvent(QPaintEvent *) {}
Switch::Switch(bool on, QWidget *parent) : QAbstractButton(parent), m_on(on) {}
