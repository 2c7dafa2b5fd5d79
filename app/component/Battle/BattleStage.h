#pragma once
// The stage of a battle (or of lives joined side by side): one seat per live, the other lives watched as
// previews, the score bar with the battle clock on the service's time, the top gifters of each side, and
// the guests of both stages when two lives meet.
#include "component/Battle/Battle.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/Guests.h"
#include "component/Ui/Ui.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class LiveViewer;

namespace Battle {

inline const QColor kOwnRed{0xFF, 0x2D, 0x55};
inline const QColor kOtherBlue{0x2D, 0x8C, 0xFF};
inline const QColor kGreen{0x2E, 0xE5, 0x9D};
inline const QColor kPurple{0x8B, 0x5C, 0xFF};
inline const QColor kSeatDark{0x10, 0x10, 0x18};
inline const QColor kGold{0xFF, 0xC2, 0x4A};
inline const QColor kOrange{0xFF, 0x7A, 0x1A};

// A "TEAMS" battle of more than two accepted lives.
bool battleTeams(const Map &battle);
// Two sides: any battle of two lives, a teams battle of three or four.
bool battleTwoSided(const Map &battle);
// The accepted members with the own live first, then (in teams) its team mates, then the rest.
QList<QJsonObject> battleOrder(const Map &battle, const QString &liveId);
// Team number -> score, the last entry of a team winning.
QMap<qint64, qint64> battleTeamScores(const Map &battle);
// Each score's part of the bar; every part keeps at least a tenth and the parts add up to 1.
QList<double> battleShares(const QList<qint64> &scores);
// "score" as an integer, 0 when absent.
qint64 _score(const QJsonObject &member);
// The team of a member as an integer, 0 when absent.
qint64 _team(const QJsonObject &member);
// The colour of a member on the stage (red and blue by side, or by position without two sides).
QColor battleColorOf(const Map &battle, const QString &liveId, const QJsonObject &member);
// The merged top gifters of one side (own true: the own side), highest coins first.
QList<QJsonObject> battleSideTop(const Map &battle, const QString &liveId, bool own);
// "m:ss" of whole seconds (minutes not padded).
QString battleClockText(qint64 seconds);
// The stage's height: g is the larger guest count of the two sides (only with two lives).
double battleStageHeight(int lives, int guests, bool scoring, bool twoSided, double screenW, double screenH,
                         double maxHeight);
// The clock pill drawn over the bars: gold when urgent or at the result.
void _paintClockPill(QPainter &p, const QRectF &bar, const QString &clock, bool urgent, bool result);
QWidget *_clockPill(const QString &clock, bool urgent, bool result, QWidget *parent = nullptr);

} // namespace Battle

// What outlives the stage's rebuilds: the previews of the other lives, the other side's guests, the
// offset of the service's clock. The screen that shows the battle owns it and drops it with the battle.
class BattleStageState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetries = 4;
    static constexpr int kRetryStepMs = 2000;
    static constexpr int kRepaintMs = 500;

    struct OtherFeed
    {
        QString liveId;
        std::shared_ptr<LiveViewer> viewer;
        bool hasVideo = false;
        bool failed = false;
        bool trouble = false;
        int attempt = 0;
        bool waiting = false; // a reconnection is scheduled
    };

    explicit BattleStageState(QObject *parent = nullptr);
    ~BattleStageState() override;

    // Every rebuild of the stage: clock, previews, video switch, the other side's guests.
    void update(const Battle::Map &battle, const QString &liveId, bool showVideo,
                const std::optional<GuestsState> &theirGuests);
    // The service's "now" minus the monotonic clock, kept while "now" does not parse.
    void sync(const Battle::Map &battle);
    void connectAll(const Battle::Map &battle, const QString &liveId);
    qint64 secondsLeft(const Battle::Map &battle) const;
    QString clockText(const Battle::Map &battle) const;
    void dispose();

    const OtherFeed *feedOf(const QString &liveId) const;
    QStringList feedIds() const;
    GuestFeeds &theirFeeds();
    bool hasTheirFeeds() const { return m_theirFeeds != nullptr; }
    qint64 clockOffsetMs() const { return m_clockOffsetMs; }
    // The last shares a bar showed, so that a rebuilt bar moves on from there.
    QList<double> lastShares;

signals:
    void changed();

private:
    void connectFeed(const QString &liveId, int attempt = 0);
    void retry(const std::shared_ptr<OtherFeed> &feed);
    void removeFeed(const QString &liveId);
    bool holds(const std::shared_ptr<OtherFeed> &feed) const;

    QList<std::shared_ptr<OtherFeed>> m_feeds; // in insertion order
    GuestFeeds *m_theirFeeds = nullptr;
    qint64 m_clockOffsetMs = 0;
    bool m_showVideo = true;
    bool m_disposed = false;
};

namespace BattleView {

// Three ranked top-gifter slots.
class Mvps : public UiView
{
    Q_OBJECT
public:
    Mvps(QList<QJsonObject> entries, QColor colour, double size, bool showCoins,
         std::function<void(const QJsonObject &)> onMini, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    int filled() const { return int(m_entries.size()); }
    // The slot a point falls in, or -1.
    int slotAt(const QPointF &pos) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QRectF slotRect(int i) const;
    QList<QJsonObject> m_entries;
    QColor m_colour;
    double m_size;
    bool m_showCoins;
    std::function<void(const QJsonObject &)> m_onMini;
};

// The frame around one live's video: name, score, side colour, gifters, presence and the result.
class Seat : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QWidget *video = nullptr; // taken over
        QJsonObject streamer;
        std::optional<QColor> colour;
        std::optional<QString> outcome;
        std::optional<qint64> place;
        std::optional<QJsonObject> mvp;
        std::optional<qint64> score;
        std::optional<QList<QJsonObject>> mvps;
        std::optional<QString> presence;
        double nameSize = 11.5;
        std::function<void(const QJsonObject &)> onMini;
    };
    explicit Seat(Params p, QWidget *parent = nullptr);
    static QString resultText(const std::optional<QString> &outcome, const std::optional<qint64> &place);
    QString resultText() const { return resultText(m_p.outcome, m_p.place); }
    const Params &params() const { return m_p; }
    double resultScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    class Overlay;
    Params m_p;
    Mvps *m_mvps = nullptr;
    QWidget *m_presence = nullptr;
    Overlay *m_overlay = nullptr;
    QWidget *m_mvpColumn = nullptr;
    QVariantAnimation m_pop;
    double m_scale = 1;
};

// A score bar 26 px high with the battle clock in its middle.
class ClockBar : public UiView
{
    Q_OBJECT
public:
    ClockBar(QString clock, bool urgent, bool result, QWidget *parent = nullptr);
    void setClock(const QString &clock, bool urgent);
    QString clock() const { return m_clock; }
    bool urgent() const { return m_urgent || m_result; }
    QSize sizeHint() const override { return {200, 26}; }

protected:
    QString m_clock;
    bool m_urgent, m_result;
};

// The tug bar of two sides; each keeps at least 8 %.
class ScoreBar : public ClockBar
{
    Q_OBJECT
public:
    ScoreBar(qint64 own, qint64 other, QString clock, bool urgent, bool result, std::optional<double> from = {},
             QWidget *parent = nullptr);
    static double shareOf(qint64 own, qint64 other);
    double share() const { return m_share; }
    double shownShare() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    qint64 m_own, m_other;
    double m_share, m_shown;
    QVariantAnimation m_move;
};

// One segment per live, in stage order.
class MultiScoreBar : public ClockBar
{
    Q_OBJECT
public:
    MultiScoreBar(QList<qint64> scores, QList<QColor> colours, QString clock, bool urgent, bool result,
                  QList<double> from = {}, QWidget *parent = nullptr);
    const QList<double> &shares() const { return m_shares; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QList<qint64> m_scores;
    QList<QColor> m_colours;
    QList<double> m_shares, m_from;
    double m_t = 1;
    QVariantAnimation m_move;
};

} // namespace BattleView

class BattleStage : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QJsonObject battle;
        QString liveId;
        QWidget *ownVideo = nullptr; // taken over
        std::function<void(const QJsonObject &user)> onMini;
        std::function<void(const QString &liveId)> onOtherSide; // none in the studio
        QList<QWidget *> ownGuests;                             // taken over, at most three used
        QMap<QString, GuestsState> othersGuests;
        std::optional<QString> hostNotice;
        bool showVideo = true;
        double maxHeight = 400;
        QSize screen; // the screen's size (W and H of the height rule)
    };
    BattleStage(Params p, BattleStageState *state, QWidget *parent = nullptr);
    ~BattleStage() override;

    QStringList otherLiveIds() const;
    // The stage's height for the screen (bars and gifters row included).
    int stageHeight() const { return m_stageHeight; }
    int totalHeight() const;
    BattleStageState *state() const { return m_state; }
    QList<BattleView::Seat *> seats() const;
    QWidget *bar() const { return m_bar; }
    QString clockShown() const;
    // Redraws the clock (the 500 ms timer's step).
    void tick();
    // Draws a sample stage, running and at its result, once per run of the program: the first battle of a
    // session otherwise loads a dozen font engines and their glyphs in its first frame, in the middle of the
    // live. The live screens call it as they open.
    static void warmUp();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void layoutChildren();
    QWidget *seatFor(const QJsonObject &member, std::optional<QColor> colour, bool showScore, double nameSize,
                     std::optional<QList<QJsonObject>> mvps, QWidget *parent);
    QWidget *otherVideo(const QString &liveId, const QJsonObject &streamer, QWidget *parent);
    QList<QWidget *> theirTiles(bool compact, QWidget *parent);
    QWidget *withGuests(QWidget *seat, QList<QWidget *> tiles, QWidget *parent);
    std::optional<GuestsState> theirGuests() const;

    Params m_p;
    QPointer<BattleStageState> m_state;
    std::optional<QJsonObject> m_battle;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_gifters = nullptr;
    QList<QWidget *> m_ownTiles;
    QTimer m_repaint;
    int m_stageHeight = 140;
};
