#pragma once
// The page that opens one live for watching: every way into a live pushes it.
#include "component/Ui/Ui.h"

#include <QVariantMap>
#include <optional>

class LivePage : public UiView
{
    Q_OBJECT
public:
    explicit LivePage(const QString &liveId, std::optional<QVariantMap> live = std::nullopt, bool ghost = false,
                      QWidget *parent = nullptr);

    const QString &liveId() const { return m_liveId; }

private:
    QString m_liveId;
    std::optional<QVariantMap> m_live;
    bool m_ghost = false;
};
