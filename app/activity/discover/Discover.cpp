#include "activity/discover/Discover.h"

#include "activity/discover/PeopleSearch.h"
#include "component/SafeText.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QBoxLayout>
#include <QPainter>

Discover::Discover(bool search, QWidget *parent) : UiView(parent), m_search(search)
{
    setObjectName(QStringLiteral("Discover"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    m_title = new SafeText;
    m_title->setMaxLines(1);
    col->addWidget(m_title);
    col->addStretch(1);
    m_text = new SafeText;
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    col->addWidget(m_text);
    col->addStretch(2);
    _rebuild();
}

void Discover::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(m_search ? QStringLiteral("Buscar") : QStringLiteral("Descobrir")));
    m_title->setStyle(ZomlyTheme::display(22, pal.text));
    m_text->setText(I18n::t(QStringLiteral("Lives, pessoas perto de você e rankings aparecem aqui.")));
    m_text->setStyle(ZomlyTheme::body(14, 500, pal.muted));
}

void Discover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}

SearchPage::SearchPage(QWidget *parent) : PlainPage({.title = QStringLiteral("Buscar")}, parent)
{
    setObjectName(QStringLiteral("SearchPage"));
    // The people search takes the whole body, without the plain page's message spacing.
    QLayout *lay = body()->layout();
    while (QLayoutItem *item = lay->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    lay->setContentsMargins(0, 0, 0, 0);
    static_cast<QBoxLayout *>(lay)->addWidget(new PeopleSearch(true), 1);
}

namespace NearbyLocation {

namespace {
bool g_done = false;
}

bool done() { return g_done; }
void resetForTests() { g_done = false; }

QCoro::Task<void> syncIfAllowed()
{
    if (g_done)
        co_return;
    g_done = true;
    const QJsonObject user = Session::instance().user.value_or(QJsonObject());
    if (user.value(QStringLiteral("nearbyVisible")) == QJsonValue(false))
        co_return;
    if (!permissionGranted || !permissionGranted() || !savePosition)
        co_return;
    try {
        co_await savePosition();
    } catch (...) {
    }
}

} // namespace NearbyLocation
