#pragma once
// One conversation of the support inbox.
#include "activity/HomePages.h"

class InboxChat : public PlainPage
{
    Q_OBJECT
public:
    explicit InboxChat(const QString &conversationId, QWidget *parent = nullptr);
    const QString &conversationId() const { return m_id; }

private:
    QString m_id;
};
