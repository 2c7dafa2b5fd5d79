#include "activity/profile/Profile.h"

#include "Navigator.h"
#include "activity/videos/VideoGrid.h"
#include "activity/wallet/Wallet.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/VideoControls/Controls.h"
#include "component/Ui/Avatar.h"
#include "component/EmailVerifyUi.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QBoxLayout>

Profile::Profile(QWidget *parent) : PlainPage({.title = QStringLiteral("Perfil"), .backButton = false}, parent)
{
    setObjectName(QStringLiteral("Profile"));
    auto *col = static_cast<QBoxLayout *>(body()->layout());
    m_avatar = new Avatar({.size = 96, .ring = 0});
    m_name = new SafeText;
    m_name->setAlignment(Qt::AlignHCenter);
    m_username = new SafeText;
    m_username->setAlignment(Qt::AlignHCenter);
    col->insertWidget(1, m_avatar, 0, Qt::AlignHCenter);
    col->insertWidget(2, m_name);
    col->insertWidget(3, m_username);
    col->insertWidget(4, new EmailVerifyBanner);
    auto *videos = new GhostButton({.label = QStringLiteral("Meus vídeos"), .onTap = [this] {
                                        if (Navigator *nav = Navigator::ofOrRoot(this))
                                            nav->push(new MyVideos);
                                    },
                                    .icon = VideoIcons::videos});
    videos->setObjectName(QStringLiteral("myVideos"));
    m_videos = videos;
    col->insertWidget(5, videos);
    auto *wallet = new GhostButton({.label = I18n::t(QStringLiteral("Minha carteira")), .onTap = [this] {
                                        if (Navigator *nav = Navigator::ofOrRoot(this))
                                            nav->push(new Wallet);
                                    },
                                    .icon = Icons::coins});
    wallet->setObjectName(QStringLiteral("myWallet"));
    col->insertWidget(6, wallet);
    connect(&Session::instance(), &Session::changed, this, &Profile::_rebuild);
    _rebuild();
}

void Profile::_rebuild()
{
    PlainPage::_rebuild();
    const QJsonObject user = Session::instance().user.value_or(QJsonObject());
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QString nickname = Json::str(user, u"nickname");
    m_avatar->setParams({.nickname = nickname, .pictureUrl = Json::str(user, u"pictureUrl"), .size = 96, .ring = 0});
    m_name->setText(nickname);
    m_name->setStyle(ZomlyTheme::display(20, pal.text));
    const QString username = Json::str(user, u"username");
    m_username->setText(username.isEmpty() ? QString() : QStringLiteral("@") + username);
    m_username->setStyle(ZomlyTheme::body(14, 600, pal.muted));
    static_cast<GhostButton *>(m_videos)->setParams({.label = I18n::t(QStringLiteral("Meus vídeos")),
                                                     .onTap = [this] {
                                                         if (Navigator *nav = Navigator::ofOrRoot(this))
                                                             nav->push(new MyVideos);
                                                     },
                                                     .icon = VideoIcons::videos});
}
