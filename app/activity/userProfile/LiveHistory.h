#pragma once
// "Lives recentes": a member's past lives from the profile record, each with its start and duration.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QStringList>

class LiveHistory : public UiView
{
    Q_OBJECT
public:
    explicit LiveHistory(const QJsonObject &profile, QWidget *parent = nullptr);
    // One line per row as shown: title | start | duration (tests read them).
    const QStringList &lines() const { return m_lines; }
    bool empty() const { return m_lines.isEmpty(); }

private:
    QStringList m_lines;
};

// The sheet over context; completes when it closes.
QCoro::Task<void> showLiveHistory(QWidget *context, QJsonObject profile);
