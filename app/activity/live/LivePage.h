#pragma once
// The page that opens one live for watching: every way into a live pushes it.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>

class EmptyState;
class LiveRoom;

class LivePage : public UiView
{
    Q_OBJECT
public:
    explicit LivePage(const QString &liveId, std::optional<QVariantMap> live = std::nullopt, bool ghost = false,
                      QWidget *parent = nullptr);
    ~LivePage() override;

    const QString &liveId() const { return m_liveId; }
    bool ghost() const { return m_ghost; }
    // The record given or loaded; none while loading.
    const std::optional<QJsonObject> &live() const { return m_live; }
    const std::optional<QString> &error() const { return m_error; }
    // The room once built (an entered live that has not ended).
    LiveRoom *room() const;

protected:
    void _rebuild() override;

private:
    QCoro::Task<void> load();
    void _show();

    QString m_liveId;
    std::optional<QJsonObject> m_live;
    std::optional<QString> m_error;
    bool m_ghost = false;
    QWidget *m_inner;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_room;
    enum class Shown { none, loading, error, ended, room } m_shown = Shown::none;
};
