#pragma once
// The running lives of the discovery screen: a paged grid of live cards with pull-to-refresh, the card of one
// live (also used by the nearby lists, with the distance), the grid that lays cards out, and the small
// routines both sections share.
#include "component/Ui/Buttons.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <optional>

class EmptyState;
class QScrollArea;
class SafeText;
class ToolSpinner;

// A record's id as text (a number by its integer digits); empty for anything else.
QString recordIdText(const QJsonValue &id);
// The vertical list area of the discovery sections: no frame, no sideways scrolling, the thin scroll bar.
QScrollArea *discoverScrollArea(const QString &name);

// "Menos de 1 km", "{0} km" rounded with halves away from zero; empty for no distance.
QString distanceText(std::optional<double> km);
QString distanceText(const QJsonValue &km);

class LiveCard : public Tappable
{
    Q_OBJECT
public:
    static constexpr int kPicturePixels = 640;

    LiveCard(QJsonObject live, std::function<void()> onTap, QWidget *parent = nullptr);

    const QJsonObject &live() const { return m_live; }
    QString nickname() const;
    QString title() const;    // trimmed; empty for none
    QString viewers() const;  // the count as the eye pill shows it
    QString distance() const; // empty without "distanceKm"
    QString initials() const;
    // The picture shown (none while loading and when the tile with the initials shows).
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }
    bool enabledForTap() const override { return true; }

signals:
    void pictureLoaded();

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    QCoro::Task<void> _load(QString url);
    void _place();

    QJsonObject m_live;
    std::function<void()> m_onTap;
    QImage m_picture;
    QPixmap m_scaled; // the picture cropped to the card, made once per size
    QWidget *m_badge;
    QWidget *m_viewers;
    QWidget *m_distance = nullptr;
    SafeText *m_name;
    SafeText *m_title = nullptr;
};

// Cards in columns at most 240 px wide, 10 px apart, each 0.72 times as wide as high.
class LiveGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxColumn = 240;
    static constexpr int kGap = 10;
    static constexpr double kAspect = 0.72;

    explicit LiveGrid(std::function<void(const QJsonObject &)> onOpen, QWidget *parent = nullptr);

    static int columnsFor(int width);
    // Shows these lives: the cards already shown for a list that only grew stay as they are.
    void setLives(const QList<QJsonObject> &lives);
    QList<LiveCard *> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _place();
    std::function<void(const QJsonObject &)> m_onOpen;
    QList<LiveCard *> m_cards;
};

class LivesTab : public UiView
{
    Q_OBJECT
public:
    static constexpr int kPage = 20;
    static constexpr int kEdge = 400;

    explicit LivesTab(QWidget *parent = nullptr);

    // A reply's list as records: absent gives none; anything but a list of maps throws.
    static QList<QJsonObject> _maps(const QJsonValue &value);
    // Pushes the live's page; completes when it closes.
    static QCoro::Task<void> _openLive(QWidget *context, QJsonObject live);

    QCoro::Task<void> load();
    QCoro::Task<void> loadMore();

    const std::optional<QList<QJsonObject>> &lives() const { return m_lives; }
    int page() const { return m_page; }
    bool more() const { return m_more; }
    bool loadingMore() const { return m_loadingMore; }
    QScrollArea *scrollArea() const { return m_scroll; }
    LiveGrid *grid() const { return m_grid; }

signals:
    void loaded();

protected:
    void _rebuild() override;

private:
    void _scrolled(int value);
    QCoro::Task<void> _open(QJsonObject live);

    std::optional<QList<QJsonObject>> m_lives;
    int m_page = 1;
    bool m_more = false;
    bool m_loadingMore = false;
    int m_seq = 0;
    QScrollArea *m_scroll;
    ToolSpinner *m_spinner;
    EmptyState *m_empty;
    LiveGrid *m_grid;
};
