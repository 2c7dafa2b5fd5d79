#include "component/Guests/GuestDialogs.h"

#include "Navigator.h"
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveSheets.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class InviteBox : public UiView
{
public:
    explicit InviteBox(const QJsonObject &streamer)
    {
        setMinimumWidth(300);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(22, 22, 22, 18);
        col->setSpacing(10);
        col->addWidget(new Avatar({Json::str(streamer, u"nickname"), Json::str(streamer, u"pictureUrl"), 64}, this), 0,
                       Qt::AlignHCenter);
        auto *t = new SafeText(I18n::t(QStringLiteral("{0} chamou você para a janelinha"),
                                       {Format::safeText(streamer.value(u"nickname"))}),
                               ZomlyTheme::body(16, 800), this);
        t->setWordWrap(true);
        t->setAlignment(Qt::AlignCenter);
        col->addWidget(t);
        auto *s = new SafeText(I18n::t(QStringLiteral("Sua câmera e seu microfone entram na live.")),
                               ZomlyTheme::body(13, 500, ZomlyPalette::dark().muted), this);
        s->setWordWrap(true);
        s->setAlignment(Qt::AlignCenter);
        col->addWidget(s);
        auto *row = new QHBoxLayout;
        row->addWidget(new GhostButton({I18n::t(QStringLiteral("Recusar")), [this] { Navigator::close(this, false); }}, this));
        row->addWidget(new GradientButton({I18n::t(QStringLiteral("Entrar")), [this] { Navigator::close(this, true); }}, this));
        col->addLayout(row);
        m_timer.setSingleShot(true);
        m_timer.setInterval(Guests::kInviteSeconds * 1000);
        connect(&m_timer, &QTimer::timeout, this, [this] { Navigator::close(this, false); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<bool> Guests::showGuestInvite(QWidget *context, QJsonObject streamer)
{
    const QVariant v = co_await Dialog::open(context, new InviteBox(streamer), false);
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

QCoro::Task<std::optional<QString>> Guests::showGuestCard(QWidget *context, QJsonObject user, bool canGift, bool isMod)
{
    QList<MenuRow> rows;
    if (canGift)
        rows << MenuRow{LiveIcons::gift, I18n::t(QStringLiteral("Enviar presente")), QStringLiteral("gift")};
    rows << MenuRow{LiveIcons::person, I18n::t(QStringLiteral("Ver perfil")), QStringLiteral("profile")};
    if (isMod)
        rows << MenuRow{LiveIcons::remove, I18n::t(QStringLiteral("Tirar da janelinha")), QStringLiteral("remove"), true};
    auto choice = co_await MenuSheet::open(context, Format::safeText(user.value(u"nickname")), rows);
    co_return choice;
}

QCoro::Task<std::optional<QString>> Guests::showGuestSelfSheet(QWidget *context, bool videoOn, bool micOn, bool talk)
{
    QList<MenuRow> rows{
        {micOn ? LiveIcons::micOff : LiveIcons::mic,
         I18n::t(micOn ? QStringLiteral("Desligar microfone") : QStringLiteral("Ligar microfone")), QStringLiteral("mic")},
    };
    if (!talk)
        rows << MenuRow{videoOn ? LiveIcons::videocamOff : LiveIcons::videocam,
                        I18n::t(videoOn ? QStringLiteral("Desligar câmera") : QStringLiteral("Ligar câmera")),
                        QStringLiteral("cam")};
    rows << MenuRow{LiveIcons::exit,
                    I18n::t(talk ? QStringLiteral("Sair da conversa") : QStringLiteral("Sair da janelinha")),
                    QStringLiteral("leave"), true};
    auto choice = co_await MenuSheet::open(
        context, I18n::t(talk ? QStringLiteral("Você está na conversa") : QStringLiteral("Você está na janelinha")), rows);
    co_return choice;
}

QCoro::Task<std::optional<QString>> Guests::showHostGuestMenu(QWidget *context, QJsonObject user, bool micOn, bool camOn,
                                                              bool talk)
{
    QList<MenuRow> rows{
        {micOn ? LiveIcons::micOff : LiveIcons::mic,
         I18n::t(micOn ? QStringLiteral("Desligar microfone") : QStringLiteral("Ligar microfone")), QStringLiteral("mic")},
    };
    if (!talk)
        rows << MenuRow{camOn ? LiveIcons::videocamOff : LiveIcons::videocam,
                        I18n::t(camOn ? QStringLiteral("Desligar câmera") : QStringLiteral("Ligar câmera")),
                        QStringLiteral("cam")};
    rows << MenuRow{LiveIcons::person, I18n::t(QStringLiteral("Ver perfil")), QStringLiteral("profile")};
    rows << MenuRow{LiveIcons::remove,
                    I18n::t(talk ? QStringLiteral("Tirar da conversa") : QStringLiteral("Tirar da janelinha")),
                    QStringLiteral("remove"), true};
    auto choice = co_await MenuSheet::open(context, Format::safeText(user.value(u"nickname")), rows);
    co_return choice;
}

QCoro::Task<void> GuestListSheet::open(QWidget *context, std::function<void(const GuestInfo &)> onTap,
                                       QList<GuestInfo> guests)
{
    QPointer<QWidget> ctx(context);
    QList<PeopleSheet::Row> rows;
    for (const GuestInfo &g : guests)
        rows << PeopleSheet::Row{g.user, {}};
    const QString title = I18n::t(QStringLiteral("Nas janelinhas ({0})"), QVariantList() << int(guests.size()));
    const QVariant v = co_await Sheet::open(context, new PeopleSheet(title, rows, QString()));
    if (!ctx || v.typeId() != QMetaType::Int)
        co_return;
    const int i = v.toInt();
    if (i >= 0 && i < guests.size() && onTap)
        onTap(guests[i]);
}
