#pragma once
// What the statistics pages share: the period chips, the from/to dates of the period, the guarded load of the
// page's endpoint and the scrolling frame with pull-to-refresh and the first-load indicator.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class Chip;
class QScrollArea;
class QVBoxLayout;

class PeriodPage : public UiView
{
    Q_OBJECT
public:
    int days() const { return m_days; }
    const std::optional<QJsonObject> &reply() const { return m_reply; }
    QJsonObject query() const { return queryFor(m_days, clock ? clock() : QDateTime::currentDateTime()); }
    // From and to of a period ending on now's calendar date (calendar days, not 24-hour steps).
    static QJsonObject queryFor(int days, const QDateTime &now);
    static QString chipLabel(int days);
    // The tests' clock; none reads the current local time.
    static inline std::function<QDateTime()> clock;

    QList<int> chipValues() const { return m_chips; }
    QList<Chip *> chips() const { return m_chipViews; }
    // Sets the period (the selected one too, which reloads it) and loads.
    void choose(int days);
    // The guarded load of the page's endpoint for the current period.
    QCoro::Task<void> load();
    // True while a load or refresh waits for its reply.
    bool waiting() const { return m_waiting > 0; }
    QScrollArea *scroll() const { return m_scroll; }

signals:
    void loaded();

protected:
    PeriodPage(QList<int> chips, int maxWidth, int days, QWidget *parent = nullptr);
    virtual QString path() const = 0;
    // The content items for reply() (set when called): new widgets, or ones kept from the last redraw (keep()).
    virtual QList<QWidget *> content() = 0;
    // Redraws the frame from the current state. The frame, the chips and kept content stay: a refresh changes
    // what they show, it does not build the page again.
    void redraw();
    // The widget kept under key since the last redraw, else a new one from make(). A kept widget that a redraw
    // does not ask for again is dropped after it.
    template<class W, class Make>
    W *keep(const QString &key, Make make)
    {
        Kept &k = m_kept[key];
        k.used = true;
        if (W *w = dynamic_cast<W *>(k.widget.data()))
            return w;
        if (k.widget)
            k.widget->deleteLater();
        W *w = make();
        k.widget = w;
        return w;
    }
    // Takes a reply that answered a request for `days`: dropped when another period is selected now.
    bool accept(const QJsonValue &reply, int days);
    void _rebuild() override { redraw(); }
    int m_waiting = 0;

private:
    QList<int> m_chips;
    int m_maxWidth;
    int m_days;
    void _frame();
    void _place(const QList<QWidget *> &items);
    bool _kept(const QWidget *w) const;
    void _sweep();
    std::optional<QJsonObject> m_reply;
    QList<Chip *> m_chipViews;
    QScrollArea *m_scroll;
    QVBoxLayout *m_items = nullptr;
    QList<QWidget *> m_content;
    struct Kept
    {
        QPointer<QWidget> widget;
        bool used = false;
    };
    QHash<QString, Kept> m_kept;
};
