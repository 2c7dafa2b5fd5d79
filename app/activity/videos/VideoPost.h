#pragma once
// The page of one short video: whether and what it plays, the view report, like, comments, share and the
// options menu, its phone, clean and wide layouts, the controls of the wide card and the keys.
#include "component/VideoControls/Controls.h"
#include "util/VideoPlayer.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class CtrlButton;
class GhostButton;
class LiveAvatar;
class QKeyEvent;
class QSpacerItem;
class RoundAction;
class SafeText;
class SideButton;
class VideoAmbient;
class VideoChip;
class VideoFlash;
class VideoSeekBar;
class ZoomArea;
class ZoomMap;
class ZoomState;

// The record a list holds and its page changes ("views", "likes", "liked", "comments", "caption").
using VideoRecord = std::shared_ptr<QJsonObject>;

// A video's cover picture from the file cache, for the widget that owns it: repainted when it arrives, empty
// when it fails to load or the URL changed meanwhile.
class CoverPicture
{
public:
    explicit CoverPicture(QWidget *owner) : m_owner(owner) {}
    void setUrl(const QString &url);
    const QImage &image() const { return m_image; }

private:
    QCoro::Task<void> _load(QString url);
    QPointer<QWidget> m_owner;
    QString m_url;
    QImage m_image;
};

class VideoPost : public VideoScreen
{
    Q_OBJECT
public:
    struct Params
    {
        VideoRecord video;
        bool active = false;
        std::function<void()> onRemoved;
        bool openComments = false;
        std::optional<QString> focusId;
    };
    static constexpr int viewAfterMs = 2000;
    static constexpr int heartMs = 700;
    static constexpr int flashMs = 750;

    explicit VideoPost(Params p, QWidget *parent = nullptr);
    ~VideoPost() override;

    // The owner tells the page when it becomes or stops being its pager's current page.
    void setActive(bool active);
    bool isActive() const override { return m_p.active; }
    const QJsonObject &video() const { return *m_p.video; }
    VideoRecord record() const { return m_p.video; }

    // Playback.
    QCoro::Task<void> start();
    void stop();
    void sync();
    // Plays when current, not paused or held, the application in front, nothing covering it, and in sight: a
    // page whose window shows while the page does not (a route above it) decodes nothing.
    bool shouldPlay();
    VideoPlayer *controller() const { return m_controller; }
    bool ready() const;

    // Actions.
    QCoro::Task<void> markViewed();
    QCoro::Task<void> like(bool only = false);
    void doubleTap();
    void tap();
    void togglePause();
    void hold(bool value);
    QCoro::Task<void> comments(std::optional<QString> focusId = std::nullopt);
    void share();
    QCoro::Task<void> options();
    QCoro::Task<void> editCaption();
    QJsonObject author() const;

    // Controls.
    void togglePop(const QString &name);
    void showFlash(const QString &text, double x = 0);
    void skip(int seconds);
    void stepSpeed(int step);
    void toggleTheater();
    bool onKey(QKeyEvent *e) override;
    double zoomScale() const override;
    ZoomState *zoom() const { return m_zoom; }

    // What the page shows now, for tests and the probe.
    bool paused() const { return m_paused; }
    bool failed() const { return m_failed; }
    bool viewed() const { return m_viewed; }
    bool heart() const { return m_heart; }
    bool held() const { return m_held; }
    bool hovered() const { return m_hovered; }
    bool expanded() const { return m_expanded; }
    QString pop() const { return m_pop; }
    QString flash() const { return m_flash; }
    double flashX() const { return m_flashX; }
    int generation() const { return m_generation; }
    bool wideNow() const { return m_wide; }
    bool controlsShown() const;
    QRect cardRect() const;
    static constexpr double cardRadius = 18;
    // How much the wide actions column is shrunk to fit beside a low card; 1 when it fits.
    double actionsScale() const { return m_actionsScale; }

    // The menu entries for the asking member, in order: "edit", "delete", "report", "share", "speed".
    static QStringList optionChoices(bool mine, bool staff);
    // The name shown for an author: a nickname with text, else the username.
    static QString shownName(const QJsonObject &author);
    static QString viewsText(const QJsonObject &video);

    struct WideBox
    {
        QRectF card;
        QRectF actions; // empty in theater
    };
    // Where the wide card and its actions column go in a page of w x h.
    static WideBox wideBox(double w, double h, double aspect, bool theater);
    // A picture of size drawn into box: cover fills and crops, contain fits whole.
    static QRectF fitRect(QSizeF picture, QRectF box, bool cover);

    // Opens the sheet or dialog of a choice; tests replace them.
    static inline std::function<QCoro::Task<QVariant>(QWidget *context, QStringList choices)> pickOption;
    static inline std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString caption)> askCaption;

signals:
    // The page changed something it shows (tests and the pager wait on it).
    void rebuilt();

protected:
    void _rebuild() override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _build();
    void _place();
    QColor _fill() const; // the page's own background, under the backdrop
    void _placeWide();
    void _fitActions(double height);
    void _placePhone(bool clean);
    void _syncSeekBar();
    void _syncPopPanel();
    void _fadeBar(bool show);
    void _moveMeta(double bottom);
    void _playerChanged();
    void _removed();
    void _startViewTimer();
    void _cancelViewTimer() { ++m_viewToken; }
    void _tapSoon();
    QCoro::Task<void> _report();
    QCoro::Task<void> _delete();
    QCoro::Task<void> _run(QCoro::Task<void> t);
    void _fire(QCoro::Task<void> t);
    void _showPopPanel();
    QRectF _frameBox() const;
    double _aspect() const;
    bool _ready() const { return ready(); }

    Params m_p;
    QPointer<VideoPlayer> m_controller;
    bool m_paused = false;
    bool m_failed = false;
    bool m_viewed = false;
    bool m_resumed = true;
    bool m_heart = false;
    bool m_expanded = false;
    int m_generation = 0;
    int m_viewToken = 0;
    ZoomState *m_zoom;
    bool m_held = false;
    bool m_hovered = false;
    QString m_pop;
    QString m_flash;
    double m_flashX = 0;
    int m_flashCount = 0;
    std::optional<int> m_level;
    int m_tapToken = 0;
    bool m_releaseOfDouble = false;
    int m_heartCount = 0;
    bool m_wide = false;
    bool m_clean = false;
    bool m_commentsOpened = false;

    // Views.
    VideoAmbient *m_ambient = nullptr;
    QWidget *m_frame = nullptr; // the card in the wide layout, the whole page otherwise
    QWidget *m_videoView = nullptr;
    ZoomArea *m_zoomArea = nullptr;
    QWidget *m_spinner = nullptr;
    GhostButton *m_retry = nullptr;
    QWidget *m_pauseIcon = nullptr;
    QWidget *m_heartIcon = nullptr;
    VideoFlash *m_flashView = nullptr;
    QWidget *m_shade = nullptr;
    QWidget *m_meta = nullptr;
    SafeText *m_name = nullptr;
    SafeText *m_caption = nullptr;
    SafeText *m_views = nullptr;
    QWidget *m_chips = nullptr;
    VideoChip *m_speedChip = nullptr;
    VideoChip *m_zoomChip = nullptr;
    QWidget *m_side = nullptr;
    LiveAvatar *m_sideAvatar = nullptr;
    SideButton *m_sideLike = nullptr, *m_sideComments = nullptr, *m_sideShare = nullptr, *m_sideMute = nullptr,
               *m_sideMore = nullptr, *m_sideHide = nullptr;
    QWidget *m_cleanRow = nullptr;
    VideoChip *m_cleanSpeed = nullptr;
    QWidget *m_cleanGap = nullptr;
    QWidget *m_showAll = nullptr;
    QObject *m_corners = nullptr; // the card's rounded corners
    QWidget *m_actions = nullptr;
    LiveAvatar *m_wideAvatar = nullptr;
    QList<QSpacerItem *> m_actionGaps; // under the avatar (16), then between actions (8)
    double m_actionsScale = 1;
    RoundAction *m_wideLike = nullptr, *m_wideComments = nullptr, *m_wideShare = nullptr, *m_wideMute = nullptr,
                *m_wideMore = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_controlBar = nullptr;
    CtrlButton *m_playBtn = nullptr, *m_backBtn = nullptr, *m_fwdBtn = nullptr, *m_speedBtn = nullptr,
               *m_zoomBtn = nullptr, *m_theaterBtn = nullptr;
    SafeText *m_time = nullptr;
    QWidget *m_barSeekSlot = nullptr;
    ZoomMap *m_zoomMap = nullptr;
    QWidget *m_popPanel = nullptr;
    SafeText *m_zoomLabel = nullptr;
    QWidget *m_zoomSlider = nullptr;
    QString m_popShown;
    VideoSeekBar *m_seek = nullptr;
    QPair<VideoPlayer *, int> m_seekKey{nullptr, -1};
    QWidget *m_cardShadow = nullptr;
    QWidget *m_cleanSeekSlot = nullptr;
    bool m_barShown = false;
    double m_metaBottom = 20;
    QObject *m_metaAnim = nullptr;
};
