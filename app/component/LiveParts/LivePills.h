#pragma once
// Top-bar and overlay pieces of the live screens, each drawn from what it is given.
#include "component/LiveParts/LiveEvent.h"
#include "component/Ui/Ui.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <functional>
#include <optional>

// A black capsule with an optional icon and text; tappable when given an action.
class LivePill : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        QString text;
        std::function<void()> onTap;
        std::optional<Gradient> gradient;
        double fontSize = 12;
        QColor iconColor = Qt::white;
    };
    explicit LivePill(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    QString text() const { return m_p.text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
};

// The pill of a lost connection to the service: it shows once the realtime connection has been down for a
// moment (a blink does not flash it) and goes as soon as the connection is back. `changed` asks the screen to
// place it again.
class ConnectionPill : public LivePill
{
    Q_OBJECT
public:
    explicit ConnectionPill(QWidget *parent = nullptr);
    // Whether the screen should show it now.
    bool lost() const { return m_lost; }
    static constexpr int kGraceMs = 1500;
signals:
    void changed();

private:
    void _set(bool lost);
    QTimer m_grace;
    bool m_lost = false;
};

// The circular control of the live screens; its label is its tooltip; a gradient highlights it.
class LiveRoundButton : public UiView
{
    Q_OBJECT
public:
    LiveRoundButton(Icon icon, const QString &label, std::function<void()> onTap,
                    std::optional<Gradient> gradient = std::nullopt, int size = 40, QWidget *parent = nullptr);
    QString label() const { return toolTip(); }
    bool highlighted() const { return m_gradient.has_value(); }
    Icon icon() const { return m_icon; }
    void tap();
    // Changes what the button shows and does, in place.
    void setLook(Icon icon, const QString &label, std::optional<Gradient> gradient = std::nullopt);
    void setAction(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // A red count at the top right; none below 1.
    void setBadge(int count);
    int badge() const { return m_badge; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Icon m_icon;
    std::function<void()> m_onTap;
    std::optional<Gradient> m_gradient;
    int m_size;
    int m_badge = 0;
};

LivePill *makeViewersPill(qint64 viewers, std::function<void()> onTap, QWidget *parent = nullptr);
LivePill *makeLiveNowPill(QWidget *parent = nullptr);
LivePill *makeRankingPill(const QString &streamerId, std::function<void()> onTap, QWidget *parent = nullptr);
LivePill *makeMemberButton(const std::optional<QJsonObject> &membership, std::function<void()> onTap,
                           QWidget *parent = nullptr);

// The like count with a heart; empty below 1.
class LikesCount : public UiView
{
    Q_OBJECT
public:
    LikesCount(qint64 likes, double size, QWidget *parent = nullptr);
    void setLikes(qint64 likes);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    qint64 m_likes;
    double m_size;
};

// Up to three overlapping avatars of the live's top gifters.
class TopGifters : public UiView
{
    Q_OBJECT
public:
    TopGifters(const QList<QJsonObject> &top, std::function<void()> onTap, QWidget *parent = nullptr);
    void setTop(const QList<QJsonObject> &top);
    int shown() const { return m_shown; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::function<void()> m_onTap;
    QList<QWidget *> m_avatars;
    int m_shown = 0;
};

// "Metas {0}/{1}" with each goal's gift and progress; a tap on a goal passes its "gift" map.
class GoalsPanel : public UiView
{
    Q_OBJECT
public:
    GoalsPanel(const QJsonArray &goals, std::function<void(const QJsonObject &gift)> onGift = {},
               QWidget *parent = nullptr);
    void setGoals(const QJsonArray &goals, std::function<void(const QJsonObject &gift)> onGift);
    QString title() const;
    static bool reached(const QJsonObject &goal);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QList<QJsonObject> m_goals;
    std::function<void(const QJsonObject &)> m_onGift;
};

// The gift banner: sender, gift and combo.
class GiftBanner : public UiView
{
    Q_OBJECT
public:
    explicit GiftBanner(QWidget *parent = nullptr);
    void set(LiveEventPtr line, qint64 combo, const QString &streamerId, const QString &nickname);
    LiveEventPtr line() const { return m_line; }
    QString caption() const;
    QSize sizeHint() const override { return {260, 52}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    LiveEventPtr m_line;
    qint64 m_combo = 1;
    QString m_streamerId, m_nickname;
    QWidget *m_avatar = nullptr;
    QWidget *m_gift = nullptr;
};

// "{0} entrou" for the entry payload on the banner.
class EntryBanner : public UiView
{
    Q_OBJECT
public:
    explicit EntryBanner(QWidget *parent = nullptr);
    void set(const std::optional<QJsonObject> &entry);
    QString caption() const;
    QSize sizeHint() const override { return {240, 30}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::optional<QJsonObject> m_entry;
};

// The pinned chat message, with "Desafixar" when an unpin action is given.
class PinnedBar : public UiView
{
    Q_OBJECT
public:
    explicit PinnedBar(QWidget *parent = nullptr);
    void set(const std::optional<QJsonObject> &pinned, std::function<void()> onUnpin);
    bool canUnpin() const { return bool(m_onUnpin); }
    QString shownText() const;
    QSize sizeHint() const override { return {300, 44}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::optional<QJsonObject> m_pinned;
    std::function<void()> m_onUnpin;
};
