#include "util/Chat.h"

#include "util/Api.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Realtime.h"
#include "util/Session.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QLocale>

namespace {

// A reply's "unread": 0 when the reply is not a map or has none.
int unreadOf(const QJsonValue &reply)
{
    if (!reply.isObject())
        return 0;
    return int(Json::integer(reply.toObject(), u"unread", 0));
}

QCoro::Task<std::optional<QJsonValue>> tryGet(QString path)
{
    try {
        const QJsonValue v = co_await Api::get(std::move(path));
        co_return v;
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace

Chat &Chat::instance()
{
    static Chat self;
    return self;
}

Chat::Chat()
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(refreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [] { refresh(); });
    const auto sum = [this] { badge.set(chats.value() + activity.value()); };
    connect(&chats, &Counter::changed, this, sum);
    connect(&activity, &Counter::changed, this, sum);
}

QJsonObject Chat::eventOf(const QString &name, const QJsonValue &payload)
{
    QJsonObject out{{QStringLiteral("event"), name}};
    const QJsonObject p = payload.toObject();
    for (auto it = p.begin(); it != p.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void Chat::_put(const QJsonObject &event)
{
    // After the realtime handler has returned.
    QMetaObject::invokeMethod(
        this, [this, event] { emit events(event); }, Qt::QueuedConnection);
}

void Chat::_received(const QString &name, const QJsonValue &payload)
{
    if (!payload.isObject())
        return;
    instance()._put(eventOf(name, payload));
    if (name != QLatin1String("chat:typing"))
        refreshSoon();
}

void Chat::start()
{
    Chat &c = instance();
    if (!c.m_started) {
        c.m_started = true;
        for (const char *name : {"chat:message", "chat:read", "chat:typing", "chat:changed"}) {
            const QString n = QString::fromLatin1(name);
            Realtime::always(n, [n](const QJsonValue &payload) { _received(n, payload); });
        }
        Realtime::always(QStringLiteral("agency:changed"), [](const QJsonValue &payload) {
            detach(Session::refresh());
            instance()._put(eventOf(QStringLiteral("agency:changed"), payload));
        });
        Realtime::always(QStringLiteral("inbox:changed"), [](const QJsonValue &payload) {
            if (payload.isObject())
                if (const auto n = Json::integer(payload.toObject().value(QStringLiteral("unread"))))
                    instance().inbox = int(*n);
            instance()._put(eventOf(QStringLiteral("inbox:changed"), payload));
        });
        Realtime::always(QStringLiteral("activity:unread"), [](const QJsonValue &payload) {
            if (payload.isObject())
                if (const auto n = Json::integer(payload.toObject().value(QStringLiteral("unread"))))
                    instance().activity = int(*n);
            instance()._put(eventOf(QStringLiteral("activity:unread"), payload));
        });
    }
    Realtime::connect();
    if (c.openId)
        Realtime::chatOpen(c.openId);
    refresh();
}

QCoro::Task<void> Chat::refresh()
{
    if (!Api::securityToken)
        co_return;
    // Both asked at once.
    QCoro::Task<std::optional<QJsonValue>> chats = tryGet(QStringLiteral("/chat/unread"));
    QCoro::Task<std::optional<QJsonValue>> activity = tryGet(QStringLiteral("/activity/unread"));
    const std::optional<QJsonValue> c = co_await std::move(chats);
    const std::optional<QJsonValue> a = co_await std::move(activity);
    if (!c || !a)
        co_return;
    Chat &self = instance();
    self.chats = unreadOf(*c);
    self.activity = unreadOf(*a);
    if (!Session::isAdmin())
        co_return;
    auto inbox = tryGet(QStringLiteral("/inbox/unread"));
    if (const std::optional<QJsonValue> i = co_await std::move(inbox))
        self.inbox = unreadOf(*i);
}

void Chat::refreshSoon()
{
    instance().m_refreshTimer.start();
}

void Chat::open(const std::optional<QString> &conversationId)
{
    instance().openId = conversationId;
    Realtime::chatOpen(conversationId);
}

void Chat::typingIn(const QString &conversationId)
{
    Realtime::chatTyping(conversationId);
}

namespace {
// Chat stands on the session: it learns of the sign-out from it.
[[maybe_unused]] const bool g_chatForgetsOnSignOut = (Session::onClear([] { Chat::clear(); }), true);
} // namespace

void Chat::clear()
{
    Chat &c = instance();
    c.chats = 0;
    c.activity = 0;
    c.inbox = 0;
    c.openId.reset();
}

namespace {
// The skeletons' patterns per formatting locale, as the locale data writes them.
QString patternOf(const QString &skeleton, const QString &locale)
{
    const bool en = locale.startsWith(u"en");
    const bool es = locale.startsWith(u"es");
    if (skeleton == u"Hm")
        return QStringLiteral("HH:mm");
    if (skeleton == u"E")
        return QStringLiteral("ddd");
    if (skeleton == u"yMd")
        return en ? QStringLiteral("M/d/yyyy") : es ? QStringLiteral("d/M/yyyy") : QStringLiteral("dd/MM/yyyy");
    if (skeleton == u"yMMMMd")
        return en ? QStringLiteral("MMMM d, yyyy") : QStringLiteral("d 'de' MMMM 'de' yyyy");
    return skeleton;
}
} // namespace

QString chatFormat(const QDateTime &t, const QString &skeleton, const QString &locale)
{
    const QString name = locale.isEmpty() ? I18n::formatLocale() : locale;
    const QLocale loc(name);
    return loc.toString(t.toLocalTime(), patternOf(skeleton, name));
}

QString chatDayLabel(const QDate &day, const QDate &today)
{
    if (day == today)
        return I18n::t(QStringLiteral("Hoje"));
    if (day.daysTo(today) == 1)
        return I18n::t(QStringLiteral("Ontem"));
    return chatFormat(day.startOfDay(), QStringLiteral("yMMMMd"));
}

QString chatTime(const QJsonValue &value, bool hour, const QDateTime &now)
{
    const std::optional<QDateTime> t = Format::parseDate(value);
    if (!t || !t->isValid())
        return {};
    const QDate today = (now.isValid() ? now.toLocalTime() : QDateTime::currentDateTime()).date();
    const QDate day = t->toLocalTime().date();
    if (hour || day == today)
        return chatFormat(*t, QStringLiteral("Hm"));
    const qint64 days = day.daysTo(today);
    if (days == 1)
        return I18n::t(QStringLiteral("Ontem"));
    if (days >= 7)
        return chatFormat(*t, QStringLiteral("yMd"));
    return chatFormat(*t, QStringLiteral("E"));
}
