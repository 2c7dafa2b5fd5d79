#include "component/Report/Report.h"

#include "component/LiveParts/MenuSheet.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QJsonObject>
#include <QPointer>

Report &Report::instance()
{
    static Report self;
    return self;
}

void Report::addBlocked(const QString &userId)
{
    Report &r = instance();
    r.m_blocked.append(userId);
    emit r.blockedNowChanged(r.m_blocked);
}

namespace {

QJsonValue orNull(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

QList<MenuRow> safetyRows()
{
    QList<MenuRow> rows;
    rows << MenuRow{LiveIcons::block, I18n::t(QStringLiteral("Bloquear e denunciar")), QStringLiteral("both"), true};
    rows << MenuRow{LiveIcons::report, I18n::t(QStringLiteral("Só denunciar")), QStringLiteral("report")};
    rows << MenuRow{LiveIcons::block, I18n::t(QStringLiteral("Só bloquear")), QStringLiteral("block")};
    return rows;
}

QList<MenuRow> reasonRows()
{
    const QList<std::pair<const char *, const char *>> table = {
        {"Assédio ou bullying", "HARASSMENT"}, {"Conteúdo sexual", "SEXUAL"}, {"Violência", "VIOLENCE"},
        {"Menor de idade", "MINOR"},           {"Golpe ou fraude", "FRAUD"},   {"Spam", "SPAM"},
        {"Outro motivo", "OTHER"}};
    QList<MenuRow> rows;
    for (const auto &[text, code] : table)
        rows << MenuRow{LiveIcons::report, I18n::t(QString::fromUtf8(text)), QString::fromLatin1(code)};
    return rows;
}

QJsonObject reportBody(const QString &userId, const std::optional<QString> &liveId,
                       const std::optional<QString> &videoId, const QString &reason,
                       const std::optional<QString> &message)
{
    QJsonObject body;
    body.insert(QStringLiteral("UserId"), userId);
    body.insert(QStringLiteral("LiveId"), orNull(liveId));
    body.insert(QStringLiteral("VideoId"), orNull(videoId));
    body.insert(QStringLiteral("reason"), reason);
    body.insert(QStringLiteral("message"), orNull(message));
    body.insert(QStringLiteral("details"), QString());
    return body;
}

QCoro::Task<bool> block(QWidget *context, QString userId)
{
    QPointer<QWidget> ctx(context);
    const bool ok = co_await Message::guard(ctx, [](QString id) -> QCoro::Task<void> {
        co_await Api::post(QStringLiteral("/user/%1/block").arg(Api::seg(id)));
    }(userId));
    if (ok)
        Report::addBlocked(userId);
    co_return ok;
}

} // namespace

QCoro::Task<bool> Report::showSafety(QWidget *context, const QString &nickname, const QString &userId,
                                     std::optional<QString> liveId, std::optional<QString> message,
                                     std::optional<QString> videoId)
{
    if (userId.isEmpty())
        co_return false;
    QPointer<QWidget> ctx(context);
    const QString id = userId;
    const QString name = nickname;
    const QList<MenuRow> rows = safetyRows();
    auto choice = co_await MenuSheet::open(context, name, rows, I18n::t(QStringLiteral("O que você quer fazer?")));
    if (!choice || !ctx)
        co_return false;
    if (*choice == u"block") {
        const bool yes = co_await Message::confirm(ctx, I18n::t(QStringLiteral("Bloquear {0}?"), QVariantList() << name),
                                                   I18n::t(QStringLiteral("Vocês não vão mais se ver no Zomly.")),
                                                   I18n::t(QStringLiteral("Bloquear")), true);
        if (!yes || !ctx)
            co_return false;
        co_return co_await block(ctx, id);
    }
    // The report form: one reason, then the report (and the block for the first row).
    const QList<MenuRow> reasons = reasonRows();
    auto reason = co_await MenuSheet::open(ctx, I18n::t(QStringLiteral("Denunciar")), reasons,
                                           I18n::t(QStringLiteral("Qual é o problema?")));
    if (!reason || !ctx)
        co_return false;
    const QJsonObject body = reportBody(id, liveId, videoId, *reason, message);
    const bool sent = co_await Message::guard(ctx, [](QJsonObject b) -> QCoro::Task<void> {
        co_await Api::post(QStringLiteral("/report"), b);
    }(body));
    if (!sent || !ctx)
        co_return false;
    bool blocked = false;
    if (*choice == u"both")
        blocked = co_await block(ctx, id);
    if (ctx)
        Message::show(ctx, I18n::t(QStringLiteral("Denúncia enviada. Obrigado por avisar.")));
    co_return blocked;
}
