#pragma once
// The small views of the home feed: the phone header's tabs, the wide stage's tabs pill, pager buttons and
// key hints, the wide live tile, the side panel and the empty state.
#include "activity/videos/FeedItem.h"
#include "component/Ui/Buttons.h"

#include <QJsonObject>
#include <QVariantAnimation>
#include <functional>

class LiveRoom;

class FeedTopTab : public Tappable
{
    Q_OBJECT
    Q_PROPERTY(QString text READ label)
public:
    FeedTopTab(QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    QString label() const { return m_label; }
    bool enabledForTap() const override { return true; }
    QSize sizeHint() const override;

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
};

class FeedTabsPill : public UiView
{
    Q_OBJECT
public:
    FeedTabsPill(QString tab, std::function<void(const QString &)> select, QWidget *parent = nullptr);
    void setTab(const QString &tab);
    QSize sizeHint() const override;
    // The segments, "following" then "foryou".
    QList<Tappable *> segments() const { return m_segments; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QString m_tab;
    QList<Tappable *> m_segments;
};

class FeedPagerButton : public Tappable
{
    Q_OBJECT
public:
    FeedPagerButton(Icon icon, QString tooltip, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool enabledForTap() const override { return bool(m_onTap); }
    double opacity() const { return enabledForTap() ? 1.0 : 0.3; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;

private:
    Icon m_icon;
    std::function<void()> m_onTap;
};

class FeedKeysHint : public UiView
{
    Q_OBJECT
public:
    explicit FeedKeysHint(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// A live room laid out as on a portrait phone, in a 9:16 tile over the streamer's blurred picture.
class FeedWideLive : public UiView
{
    Q_OBJECT
public:
    FeedWideLive(const QJsonObject &live, LiveRoom *room, QWidget *parent = nullptr);
    LiveRoom *room() const { return m_room; }
    // The tile in a page of w x h.
    static QRectF tileRect(double w, double h);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *m_ambient;
    QWidget *m_tile;
    LiveRoom *m_room;
};

class FeedSidePanel : public UiView
{
    Q_OBJECT
public:
    FeedSidePanel(FeedItemPtr item, std::function<void(const QJsonObject &)> enter, QWidget *parent = nullptr);
    const FeedItemPtr &item() const { return m_item; }
    // "1 visualização" or "{0} visualizações", then the likes.
    static QString countsLine(const QJsonObject &video);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    FeedItemPtr m_item;
};

// The empty state of a tab; stage: drawn on the wide stage.
QWidget *feedEmpty(const QString &tab, bool stage, std::function<void()> reload);
