#include "component/EffectsPanel.h"

#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "util/I18n.h"
#include "util/LiveFilters.h"
#include "util/LiveLook.h"
#include "util/LiveMedia.h"
#include "util/ZomlyTheme.h"

#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<void> EffectsPanel::open(QWidget *context, LiveFxState, LivePublisher *publisher, std::function<void()> onChanged)
{
    auto shown = Sheet::open(context, new EffectsPanel(publisher, std::move(onChanged)));
    co_await std::move(shown);
    auto saving = LiveLook::instance().save();
    co_await std::move(saving);
}

EffectsPanel::EffectsPanel(LivePublisher *publisher, std::function<void()> onChanged, QWidget *parent)
    : UiView(parent), m_publisher(publisher), m_onChanged(std::move(onChanged))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);
    col->addWidget(new SafeText(I18n::t(QStringLiteral("Efeitos")), ZomlyTheme::display(18), this));
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    col->addLayout(m_list);
    for (const QString &id : LiveFilters::ids()) {
        auto *b = new QPushButton(LiveFilters::label(id), this);
        b->setObjectName(QStringLiteral("filter_") + id);
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, id] { choose(id); });
        m_list->addWidget(b);
    }
    col->addWidget(new GhostButton({.label = I18n::t(QStringLiteral("Redefinir")), .onTap = [this] { reset(); }}, this));
    _rebuild();
}

void EffectsPanel::choose(const QString &filterId)
{
    LiveLook::instance().filter = filterId;
    _rebuild();
    if (m_onChanged)
        m_onChanged();
}

void EffectsPanel::reset()
{
    LiveLook::instance().filter = QStringLiteral("none");
    if (m_publisher)
        m_publisher->setZoom(1.0);
    _rebuild();
    if (m_onChanged)
        m_onChanged();
}

void EffectsPanel::_rebuild()
{
    if (!m_list)
        return;
    const QString current = LiveLook::instance().filter;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_list->itemAt(i)->widget()))
            b->setChecked(b->objectName() == QStringLiteral("filter_") + current);
}
