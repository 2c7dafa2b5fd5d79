#pragma once
// The members who moderate all of the streamer's lives, with removal. Moderators are added from the chat
// during a live.
#include "component/ToolParts.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <optional>

class QVBoxLayout;
class SafeText;

class Moderators : public UiView
{
    Q_OBJECT
public:
    explicit Moderators(QWidget *parent = nullptr);

    // None while loading.
    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }

    QCoro::Task<void> load();
    QCoro::Task<void> remove(QJsonObject row);

protected:
    void _rebuild() override;

private:
    void _fillRows();
    void _drop(const QJsonValue &id);

    std::optional<QList<QJsonObject>> m_rows;

    ToolPage m_page;
    SafeText *m_text = nullptr;
    SafeText *m_hint = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QWidget *> m_rowWidgets;
};
