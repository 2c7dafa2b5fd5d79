#include "activity/live/LivePage.h"

LivePage::LivePage(const QString &liveId, std::optional<QVariantMap> live, bool ghost, QWidget *parent)
    : UiView(parent), m_liveId(liveId), m_live(std::move(live)), m_ghost(ghost)
{
}
