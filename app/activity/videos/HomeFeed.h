#pragma once
// The home tab's vertical feed of short videos with running lives placed between them: loading, paging in
// laps, preloading, removal, entering a live, and its phone and wide layouts with their navigation.
#include "activity/videos/FeedItem.h"
#include "activity/videos/VideoPost.h"
#include "component/VideoControls/VideoState.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QWheelEvent;
class ToolSpinner;

class HomeFeed : public UiView
{
    Q_OBJECT
    // "<index>/<pages> <page key>" for the probe of the real-window walks.
    Q_PROPERTY(QString text READ probeText)
public:
    static constexpr int aheadPages = 4;
    static constexpr int lapEndBelow = 6;
    static constexpr int maxSkip = 300;
    // Pages kept in the list at most: the oldest behind the current one go, with their records.
    static constexpr int keptPages = 400;
    static constexpr int goMs = 380;
    static constexpr int wheelStep = 12;
    static constexpr int navigateGapMs = 650;
    static constexpr int panStep = 50;
    static constexpr int sidePanelFrom = 1240;
    static constexpr int sidePanelWidth = 384;

    explicit HomeFeed(bool active, QWidget *parent = nullptr);
    ~HomeFeed() override;

    bool active() const { return m_active; }
    void setActive(bool active);

    void select(const QString &tab);
    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();
    void changed(int page);
    void remove(const FeedItemPtr &item);
    QCoro::Task<void> enterLive(QJsonObject live);
    void go(int i);
    bool cleanNow() const;

    // Input of the wide stage, as Qt gives it; true when the feed used it.
    bool _key(QKeyEvent *e);
    bool _wheel(QWheelEvent *e);
    // A trackpad update: its vertical pan and the gesture's scale (1 for a plain pan).
    bool _pan(double dy, double scale = 1);

    // Every REST read of the feed goes through here; tests replace it.
    static inline std::function<QCoro::Task<QJsonValue>(QString path, QJsonObject query)> fetch;
    // Asks the cache for a video file; tests replace it.
    static inline std::function<void(const QString &url)> preloader;
    // Opens the full live screen and completes when it closes; tests replace it.
    static inline std::function<QCoro::Task<void>(QWidget *context, QJsonObject live)> openLive;

    // The rows of a reply, each a new map; a row that is not a map throws.
    static QList<QJsonObject> _rows(const QJsonValue &reply);
    // Shuffles; a first entry whose identity is lastId goes to the end.
    static void _shuffle(QList<QJsonObject> &list, const QString &prefix, const std::optional<QString> &lastId);
    static QString _id(const FeedItem &item) { return VideoFeedItem::id(item); }

    // What the feed holds, for tests and the probe.
    const QString &tab() const { return m_tab; }
    const std::optional<QList<FeedItemPtr>> &items() const { return m_items; }
    int index() const { return m_index; }
    int lap() const { return m_lap; }
    int pageNo() const { return m_page; }
    bool more() const { return m_more; }
    bool loadingMore() const { return m_loadingMore; }
    int liveEvery() const { return m_liveEvery; }
    bool entering() const { return m_entering; }
    double panTotal() const { return m_panTotal; }
    bool sideShown() const;
    // The view of the current page (a VideoPost or a live room), none while loading or empty.
    QWidget *currentPage() const;
    // How many page views exist now (only the current one once a move has settled).
    int pageViews() const;
    QWidget *stage() const { return m_stage; }
    QString probeText() const;

signals:
    // The feed re-applied its state (tests wait on it).
    void rebuilt();

protected:
    void _rebuild() override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void _append(QList<FeedItemPtr> &out, const QList<QJsonObject> &videos);
    FeedItemPtr _liveItem(const QJsonObject &live) const;
    QCoro::Task<void> _nextLap();
    void _ensureAhead();
    void _trim();
    void _preload(int i);
    void _posted();
    void _again();
    QWidget *_item(int i, bool wide);
    void _showPages(int from);
    void _place();
    void _placePages(double offset);
    void _releaseOthers();
    void _syncActive();
    void _afterFrame();
    QRect _pageRect() const;
    QJsonObject _query(bool more) const;
    qint64 _now() const;

    bool m_active;
    QString m_tab = QStringLiteral("foryou");
    std::optional<QList<FeedItemPtr>> m_items;
    // Of the lap's videos: the ids of the first maxSkip (what the next read skips) and how many there were.
    QStringList m_skipIds;
    int m_shownCount = 0;
    QList<QJsonObject> m_lives;
    int m_liveEvery = 5;
    int m_nextLive = 0;
    int m_sinceLive = 0;
    int m_page = 1;
    bool m_more = true;
    bool m_loadingMore = false;
    int m_lap = 0;
    int m_index = 0;
    qint64 m_navigateAfter = std::numeric_limits<qint64>::min();
    double m_panTotal = 0;
    bool m_entering = false;
    int m_loadSeq = 0;

    // Page views by page key; all but the current one go once a move settles.
    QMap<QString, QPointer<QWidget>> m_pages;
    QString m_currentKey;
    QVariantAnimation *m_move = nullptr;
    int m_moveFrom = -1;
    double m_drag = 0;          // phone: the finger's pull, in pixels
    std::optional<QPoint> m_press;
    bool m_dragging = false;

    // Views.
    QWidget *m_stage;            // the pager's frame: the whole feed on a phone, the rounded stage when wide
    QWidget *m_pagesBox;         // holds the page views
    ToolSpinner *m_spinner;
    QWidget *m_empty = nullptr;
    QString m_emptyFor;
    QWidget *m_header;
    QWidget *m_tabFollowing, *m_tabForYou;
    QWidget *m_pill;
    QWidget *m_up, *m_down;
    QWidget *m_hint;
    QWidget *m_side = nullptr;
    QString m_sideFor;
    bool m_wide = false;
    bool m_frameQueued = false;
};
