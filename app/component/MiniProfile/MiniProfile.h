#pragma once
// The card of a person tapped in a live: shown at once from the partial record, then completed from the
// public profile; follow, mention, full profile, watch, report or block, unblock and moderation tiles.
#include "component/LiveParts/LiveModeration.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

class MiniProfile : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString liveId;
        QJsonObject user;
        std::optional<LiveModeration> moderation;
        std::function<void(bool following)> onFollow;
        std::function<void(const QString &username)> onMention;
        std::function<void()> onWatch;
    };
    enum class Picture { blocked, avatar, liveAvatar, levelAvatar };

    explicit MiniProfile(Params p, QWidget *parent = nullptr);

    // Nothing opens and the answer is false without a "username". True when the card closed after a removal
    // from the live, or after a report that blocked.
    static QCoro::Task<bool> open(QWidget *context, QString liveId, QJsonObject user,
                                  std::optional<LiveModeration> moderation = std::nullopt,
                                  std::function<void(bool following)> onFollow = {},
                                  std::function<void(const QString &username)> onMention = {},
                                  std::function<void()> onWatch = {});

    // What is shown (tests read it).
    const std::optional<QJsonObject> &profile() const { return m_profile; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    QJsonObject person() const { return m_profile ? *m_profile : m_p.user; }
    bool isSelf() const;
    bool blocked() const;
    Picture picture() const;
    static Picture pictureFor(const QJsonObject &person, bool blocked);
    // The labels of the moderation tiles, in order.
    QStringList tiles() const;

    QCoro::Task<void> load();
    void toggleFollow();
    void mention();
    void fullProfile();
    void watch();
    void report();
    void unblock();

protected:
    void _rebuild() override { refresh(); }

private:
    QCoro::Task<void> _toggleFollow();
    QCoro::Task<void> _report();
    QCoro::Task<void> _unblock();
    QCoro::Task<void> _mute();
    QCoro::Task<void> _remove();
    QCoro::Task<void> _toggleModerator();
    QString name() const;
    QString idText() const;
    void refresh();
    void addProfilePart(QVBoxLayout *col);
    void addModeration(QVBoxLayout *col);

    Params m_p;
    std::optional<QJsonObject> m_profile;
    std::optional<QString> m_error;
    bool m_busy = false;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_outer;
};
