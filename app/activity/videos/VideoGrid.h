#pragma once
// A member's videos as a grid of covers, the full-screen viewer over them, "Meus vídeos", and opening one
// video by id.
#include "activity/HomePages.h"
#include "activity/videos/VideoPost.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <functional>
#include <optional>

class GhostButton;
class SafeText;
class ToolSpinner;
class QScrollArea;
class QVariantAnimation;

// Fetches the video and shows it in the viewer; completes when the viewer closes, or at once on a failure.
QCoro::Task<void> openVideo(QWidget *context, QString id, bool openComments = false,
                            std::optional<QString> commentId = std::nullopt);

// One cell: the cover, and either the views of a ready video or "Preparando...".
class GridTile : public UiView
{
    Q_OBJECT
public:
    GridTile(QJsonObject video, std::function<void()> onOpen, QWidget *parent = nullptr);
    void setVideo(QJsonObject video);
    void setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }
    const QJsonObject &video() const { return m_video; }
    bool ready() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QJsonObject m_video;
    std::function<void()> m_onOpen;
    CoverPicture m_cover{this};
    ToolSpinner *m_spinner;
};

class VideoGrid : public UiView
{
    Q_OBJECT
public:
    static constexpr int columns = 3;
    static constexpr int gap = 3;
    static constexpr int repollMs = 4000;

    VideoGrid(QString memberId, bool own, QWidget *parent = nullptr);
    ~VideoGrid() override;

    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> open(QJsonObject video);

    // What the grid holds now, for tests.
    std::optional<QList<QJsonObject>> rows() const { return m_rows; }
    qint64 total() const { return m_total; }
    int lastPage() const { return m_lastPage; }
    bool loadingMore() const { return m_loadingMore; }
    bool repollPending() const { return m_repollToken != 0; }
    bool moreShown() const;
    // The ready rows in grid order and the index of a video among them (-1 when it is not there).
    static QList<QJsonObject> readyRows(const QList<QJsonObject> &rows);
    static int readyIndex(const QList<QJsonObject> &ready, const QJsonObject &video);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

signals:
    void loaded();

protected:
    void _rebuild() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _place();
    void _repoll(bool on);

    QString m_memberId;
    bool m_own;
    std::optional<QList<QJsonObject>> m_rows;
    qint64 m_total = 0;
    int m_lastPage = 1;
    bool m_loadingMore = false;
    int m_repollToken = 0;
    int m_repollSeq = 0;
    int m_loadSeq = 0; // numbers every load; a reply of an older one is dropped

    SafeText *m_title;
    SafeText *m_count;
    ToolSpinner *m_wait;
    QWidget *m_empty;
    SafeText *m_emptyText;
    QList<GridTile *> m_tiles;
    GhostButton *m_more;
};

// The full-screen pager over a list of videos: one video page each, only the current one playing.
class VideoViewer : public UiView
{
    Q_OBJECT
public:
    VideoViewer(QList<QJsonObject> videos, int startIndex, bool openComments = false,
                std::optional<QString> commentId = std::nullopt, QWidget *parent = nullptr);
    ~VideoViewer() override;

    int current() const { return m_index; }
    int count() const { return int(m_list.size()); }
    const QList<VideoRecord> &list() const { return m_list; }
    VideoPost *page() const;
    // Slides to that page; it becomes the current one once the slide settles.
    void go(int index);
    void remove(const VideoRecord &video);
    // The page slide under way (tests step it); its target, -1 when none.
    QVariantAnimation *slide() const { return m_slide; }
    int slidingTo() const { return m_slideTo; }
    static constexpr int slideMs = 380;

    // Asks the cache for a video's file ahead of time; tests replace it.
    static inline std::function<void(const QString &url)> preloader;

signals:
    void pageChanged(int index);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void _rebuild() override;

private:
    bool _key(QKeyEvent *e);
    void _preload(int index);
    VideoPost *_pageAt(int index);
    void _show();
    void _slideStep(double t);
    void _land();
    void _settle();
    void _close();

    QList<VideoRecord> m_list;
    int m_start;
    int m_index;
    bool m_openComments;
    std::optional<QString> m_commentId;
    QMap<QString, QPointer<VideoPost>> m_pages; // by video id
    QString m_startId;
    QWidget *m_back;
    bool m_closed = false;
    double m_wheel = 0;
    QVariantAnimation *m_slide;
    int m_slideTo = -1;
};

// "Meus vídeos": the member's own grid with "+" to post a video.
class MyVideos : public PlainPage
{
    Q_OBJECT
public:
    explicit MyVideos(QWidget *parent = nullptr);
    VideoGrid *grid() const { return m_grid; }

private:
    VideoGrid *m_grid;
};

namespace VideoPages {
// A scrolling body for a page made of a header and a grid; replaces the page's plain body.
QScrollArea *scrollBody(PlainPage *page, QWidget *content);
} // namespace VideoPages
