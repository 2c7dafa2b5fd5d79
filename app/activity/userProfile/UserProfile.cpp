#include "activity/userProfile/UserProfile.h"

#include "activity/videos/VideoGrid.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QPointer>
#include <QVBoxLayout>

UserProfile::UserProfile(const QString &username, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Perfil")}, parent), m_username(username)
{
    setObjectName(QStringLiteral("UserProfile"));
    auto *content = new QWidget;
    m_col = new QVBoxLayout(content);
    m_col->setContentsMargins(16, 8, 16, 24);
    m_col->setSpacing(6);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name = new SafeText(QString(), ZomlyTheme::display(20, pal.text));
    m_name->setMaxLength(SafeText::kName);
    m_name->setAlignment(Qt::AlignHCenter);
    m_handle = new SafeText(QStringLiteral("@") + username, ZomlyTheme::body(14, 600, pal.muted));
    m_handle->setAlignment(Qt::AlignHCenter);
    m_col->addWidget(m_name);
    m_col->addWidget(m_handle);
    m_col->addSpacing(12);
    m_col->addStretch(1);
    VideoPages::scrollBody(this, content);
    _load();
}

QCoro::Task<void> UserProfile::_load()
{
    QPointer<UserProfile> self(this);
    auto fetch = Api::getOne(QStringLiteral("/user/profile/"), m_username);
    auto guarded = Message::guard(this, std::move(fetch));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self || !reply)
        co_return;
    const QJsonObject user = reply->toObject();
    m_name->setText(Json::str(user, u"nickname"));
    const std::optional<qint64> id = Json::integerOrText(user.value(u"id"));
    if (id) {
        m_grid = new VideoGrid(QString::number(*id), Json::isTrue(user, u"isMe"));
        m_col->insertWidget(m_col->count() - 1, m_grid);
    }
    emit loaded();
}
