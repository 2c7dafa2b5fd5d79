#include "activity/messages/Messages.h"

#include "Navigator.h"
#include "activity/userProfile/UserProfile.h"
#include "util/Chat.h"

#include <QPainter>

UnreadBadge::UnreadBadge(int count, QWidget *parent) : UiView(parent), m_count(count)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void UnreadBadge::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setFixedSize(sizeHint());
    update();
}

QString UnreadBadge::text() const
{
    return m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
}

QSize UnreadBadge::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(10.5, 800));
    return {std::max(18, fm.horizontalAdvance(text()) + 10), 18};
}

void UnreadBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFF2D3D));
    const QRectF box = QRectF(rect());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(Qt::white);
    p.setFont(ZomlyTheme::font(10.5, 800));
    p.drawText(box, Qt::AlignCenter, text());
}

Messages::Messages(bool active, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Mensagens"),
                 .message = QStringLiteral("Suas conversas aparecem aqui."),
                 .icon = Icons::chatBubble,
                 .backButton = false},
                parent)
{
    setObjectName(QStringLiteral("Messages"));
    setActive(active);
}

void Messages::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_active)
        ++m_loads;
}

ChatPage::ChatPage(const QString &conversationId, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Mensagens"), .icon = Icons::chatBubble}, parent), m_id(conversationId)
{
    setObjectName(QStringLiteral("ChatPage"));
    Chat::open(m_id);
}

ChatPage::~ChatPage()
{
    if (Chat::instance().openConversation == m_id)
        Chat::open(std::nullopt);
}

VideoPage::VideoPage(const QString &videoId, std::optional<QString> commentId, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Vídeo"), .icon = Icons::live}, parent), m_videoId(videoId),
      m_commentId(std::move(commentId))
{
    setObjectName(QStringLiteral("VideoPage"));
}

void openActivity(QWidget *context, std::optional<QString> commentId, std::optional<QString> kind,
                  std::optional<QString> username, std::optional<QString> videoId)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        return;
    if (kind == QLatin1String("FOLLOW") && username && !username->isEmpty()) {
        nav->push(new UserProfile(*username));
        return;
    }
    if (videoId && !videoId->isEmpty()) {
        const bool toComment = kind == QLatin1String("COMMENT") && commentId && !commentId->isEmpty();
        nav->push(new VideoPage(*videoId, toComment ? commentId : std::nullopt));
    }
}
