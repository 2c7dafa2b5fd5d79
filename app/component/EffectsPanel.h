#pragma once
// The effects sheet over the studio: the colour filter of the broadcaster's look and a reset.
#include "component/Ui/Ui.h"
#include "util/LiveFx.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <functional>

class LivePublisher;
class QVBoxLayout;

class EffectsPanel : public UiView
{
    Q_OBJECT
public:
    // onChanged runs after every change of the look; the look is saved when the sheet closes.
    static QCoro::Task<void> open(QWidget *context, LiveFxState fx, LivePublisher *publisher, std::function<void()> onChanged);

    EffectsPanel(LivePublisher *publisher, std::function<void()> onChanged, QWidget *parent = nullptr);

    void choose(const QString &filterId);
    // No filter and the camera's zoom back to 1.
    void reset();

protected:
    void _rebuild() override;

private:
    QPointer<LivePublisher> m_publisher;
    std::function<void()> m_onChanged;
    QVBoxLayout *m_list = nullptr;
};
