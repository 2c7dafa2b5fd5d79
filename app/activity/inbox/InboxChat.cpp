#include "activity/inbox/InboxChat.h"

InboxChat::InboxChat(const QString &conversationId, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Atendimento"), .icon = Icons::inbox}, parent), m_id(conversationId)
{
    setObjectName(QStringLiteral("InboxChat"));
}
