#include "component/Guests/GuestHostSheet.h"

#include "Navigator.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Realtime.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empties a layout, its nested layouts and their widgets.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->deleteLater();
            delete item;
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner; // the item is the layout itself
        } else {
            delete item;
        }
    }
}

QCoro::Task<QJsonValue> postLive(QString liveId, QString userId, QString action)
{
    const QString path = QStringLiteral("/live/") + Api::seg(liveId) + QStringLiteral("/guests/") + Api::seg(userId) +
                         QLatin1Char('/') + action;
    co_return co_await Api::post(path, QJsonObject());
}

class HostSheet : public UiView
{
public:
    HostSheet(QString liveId, GuestHostSheet::OnUser onUser, QList<QJsonObject> requests, std::optional<GuestsState> guests)
        : m_liveId(std::move(liveId)), m_onUser(std::move(onUser)), m_requests(std::move(requests)), m_guests(std::move(guests))
    {
        setObjectName(QStringLiteral("GuestHostSheet"));
        m_col = new QVBoxLayout(this);
        m_col->setContentsMargins(20, 18, 20, 18);
        m_col->setSpacing(8);
        QPointer<HostSheet> self(this);
        m_listeners = {{QStringLiteral("live:guests"), Realtime::on(QStringLiteral("live:guests"), [self](const QJsonValue &p) {
                            if (self && self->mine(p))
                                try {
                                    self->m_guests = GuestsState::fromMap(p.toObject());
                                    self->_rebuild();
                                } catch (...) {
                                }
                        })},
                       {QStringLiteral("live:guestRequests"),
                        Realtime::on(QStringLiteral("live:guestRequests"), [self](const QJsonValue &p) {
                            if (self && self->mine(p)) {
                                self->m_requests = Json::maps(Json::list(p.toObject(), u"requests"));
                                self->_rebuild();
                            }
                        })}};
        _rebuild();
        load();
    }
    ~HostSheet() override
    {
        for (const auto &[event, id] : std::as_const(m_listeners))
            Realtime::off(event, id);
    }

protected:
    void _rebuild() override
    {
        clearLayout(m_col);
        const ZomlyPalette &pal = ZomlyPalette::dark();
        m_col->addWidget(new SafeText(I18n::t(QStringLiteral("Convidados")), ZomlyTheme::display(18, pal.text)));
        m_col->addSpacing(6);
        m_col->addWidget(new SafeText(I18n::t(QStringLiteral("Pedidos para entrar")).toUpper() + QStringLiteral(" · ") +
                                          QString::number(m_requests.size()),
                                      ZomlyTheme::body(12, 800, pal.muted)));
        if (m_requests.isEmpty())
            m_col->addWidget(new SafeText(I18n::t(QStringLiteral("Ninguém pediu para entrar agora.")), ZomlyTheme::body(14, 400, pal.dim)));
        for (const QJsonObject &r : std::as_const(m_requests)) {
            const QJsonObject user = Json::map(r, u"user");
            const QString id = LiveParts::textOf(user.value(QStringLiteral("id"))).value_or(QString());
            auto *row = new QHBoxLayout;
            row->addWidget(new SafeText(Format::safeText(user.value(QStringLiteral("nickname"))), ZomlyTheme::body(14, 700, pal.text)), 1);
            row->addWidget(button(I18n::t(QStringLiteral("Recusar")), QStringLiteral("d") + id, id, QStringLiteral("decline")));
            row->addWidget(button(I18n::t(QStringLiteral("Aceitar")), QStringLiteral("a") + id, id, QStringLiteral("accept")));
            m_col->addLayout(row);
        }
        m_col->addSpacing(10);
        const bool talk = m_guests && m_guests->talk();
        const qsizetype count = m_guests ? m_guests->guests.size() : 0;
        QString label = (talk ? I18n::t(QStringLiteral("Na conversa")) : I18n::t(QStringLiteral("Nas janelinhas"))).toUpper() +
                        QStringLiteral(" · ") + QString::number(count);
        if (m_guests && m_guests->max >= 1)
            label += QLatin1Char('/') + QString::number(m_guests->max);
        m_col->addWidget(new SafeText(label, ZomlyTheme::body(12, 800, pal.muted)));
        if (count == 0)
            m_col->addWidget(new SafeText(I18n::t(QStringLiteral("Ninguém por enquanto.")), ZomlyTheme::body(14, 400, pal.dim)));
        if (m_guests)
            for (const GuestInfo &g : std::as_const(m_guests->guests)) {
                auto *row = new QHBoxLayout;
                auto *name = new QPushButton(Format::safeText(g.user.value(QStringLiteral("nickname"))));
                name->setFlat(true);
                name->setStyleSheet(QStringLiteral("QPushButton{color:#F7F2F8;text-align:left;border:none;font-weight:700;}"));
                const QJsonObject user = g.user;
                connect(name, &QPushButton::clicked, this, [this, user] {
                    if (m_onUser)
                        m_onUser(user);
                });
                row->addWidget(name, 1);
                row->addWidget(button(I18n::t(QStringLiteral("Tirar da janelinha")), QStringLiteral("r") + g.id(), g.id(),
                                      QStringLiteral("remove")));
                m_col->addLayout(row);
            }
        m_col->addStretch(1);
    }

private:
    bool mine(const QJsonValue &p) const
    {
        return p.isObject() && LiveParts::textOf(p.toObject().value(QStringLiteral("liveId"))) == m_liveId && Ui::mounted(this);
    }
    QPushButton *button(const QString &text, const QString &key, const QString &userId, const QString &action)
    {
        auto *b = new QPushButton(text);
        b->setObjectName(key);
        b->setEnabled(m_busy.isEmpty());
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{color:#F7F2F8;background:rgba(255,255,255,0.08);border:none;"
                                        "border-radius:14px;padding:6px 14px;}QPushButton:disabled{color:#77707A;}"));
        connect(b, &QPushButton::clicked, this, [this, key, userId, action] { act(key, userId, action); });
        return b;
    }
    QCoro::Task<void> load()
    {
        QPointer<HostSheet> self(this);
        try {
            const QJsonValue reply = co_await Api::get(QStringLiteral("/live/") + Api::seg(m_liveId) + QStringLiteral("/guests"), QJsonObject());
            if (!self || !Ui::mounted(self) || !reply.isObject())
                co_return;
            const QJsonObject o = reply.toObject();
            m_guests = GuestsState::fromMap(o);
            m_requests = Json::maps(Json::list(o, u"requests"));
            _rebuild();
        } catch (...) {
        }
    }
    QCoro::Task<void> act(QString key, QString userId, QString action)
    {
        if (!m_busy.isEmpty())
            co_return;
        QPointer<HostSheet> self(this);
        m_busy = key;
        _rebuild();
        const auto reply = co_await Message::guard(this, postLive(m_liveId, userId, action));
        if (!self || !Ui::mounted(self))
            co_return;
        m_busy.clear();
        if (reply && reply->isObject() && LiveParts::textOf(reply->toObject().value(QStringLiteral("liveId"))) == m_liveId)
            try {
                m_guests = GuestsState::fromMap(reply->toObject());
            } catch (...) {
            }
        _rebuild();
    }

    QString m_liveId;
    GuestHostSheet::OnUser m_onUser;
    QList<QJsonObject> m_requests;
    std::optional<GuestsState> m_guests;
    QString m_busy;
    QVBoxLayout *m_col;
    QList<QPair<QString, Realtime::HandlerId>> m_listeners;
};

} // namespace

QCoro::Task<void> GuestHostSheet::open(QWidget *context, bool, QString liveId, OnUser onUser, QList<QJsonObject> requests,
                                       std::optional<GuestsState> guests)
{
    auto *sheet = new HostSheet(std::move(liveId), std::move(onUser), std::move(requests), std::move(guests));
    co_await Sheet::open(context, new DarkWorld(sheet));
}
