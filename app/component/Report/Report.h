#pragma once
// Blocking and reporting members.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <optional>

class Report : public QObject
{
    Q_OBJECT
public:
    static Report &instance();

    // The ids this member blocked during this run, newest last.
    static const QStringList &blockedNow() { return instance().m_blocked; }
    static void addBlocked(const QString &userId);

    // "Bloquear e denunciar", "Só denunciar", "Só bloquear": true only when the member ended up blocked
    // (a report alone answers false).
    static QCoro::Task<bool> showSafety(QWidget *context, const QString &nickname, const QString &userId,
                                        std::optional<QString> liveId = std::nullopt,
                                        std::optional<QString> message = std::nullopt,
                                        std::optional<QString> videoId = std::nullopt);

signals:
    void blockedNowChanged(const QStringList &ids);

private:
    Report() = default;
    QStringList m_blocked;
};
