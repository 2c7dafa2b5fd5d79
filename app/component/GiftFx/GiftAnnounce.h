#pragma once
// Big-gift announcements: a bar that slides in near the top of the live screen that is open, tells of a big
// gift sent in some live, scrolls when too long, slides out, and leads to that live when tapped.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QJsonValue>
#include <QWidget>
#include <functional>
#include <optional>

class GiftAnnounce
{
public:
    static constexpr int kMaxWaiting = 5;
    static constexpr int kBoundMs = 45000;
    static constexpr int kTop = 98;
    // The bar's timing: slide, hold, scroll at 38 px/s within 2..30 s then a pause, or a longer hold.
    static constexpr int kSlideMs = 500;
    static constexpr int kHoldMs = 1300;
    static constexpr int kAfterScrollMs = 1400;
    static constexpr int kStillMs = 2700;

    // Attaches a screen that shows a live: liveId its own live, onOpen what opens another live by id.
    static void attach(QWidget *context, std::optional<QString> liveId = std::nullopt,
                       std::function<void(QString liveId)> onOpen = {}, int top = kTop);
    static void detach(QWidget *context);
    static void _on(const QJsonValue &payload);

    // How long a message that overflows by that many pixels scrolls; 0 when it does not.
    static int scrollMsOf(double overflow);
    // The message, as plain text.
    static QString textOf(const QJsonObject &announcement);

    // For tests.
    static int pages();
    static QWidget *bar();
    static int waiting();
    static bool busy();
    static bool subscribed();
};

// The bar of one announcement (tests read its state).
class AnnounceBar : public QWidget
{
    Q_OBJECT
    // What the bar says, its tap hint included when it has one (for assistive readers and the walks).
    Q_PROPERTY(QString text READ text)
public:
    // top(): the distance below the screen's top, read again on every layout; canTap(): whether a tap leads
    // anywhere, also read again.
    AnnounceBar(QJsonObject announcement, std::function<void()> onTap, std::function<bool()> canTap,
                std::function<void()> onDone, QWidget *parent = nullptr);
    ~AnnounceBar() override;

    bool tappable() const;
    bool tapped() const { return m_tapped; }
    bool left() const { return m_left; }
    // How far the message can scroll (0 before it is laid out).
    double overflow() const;
    double scroll() const;
    // 0 fully in place .. 1 a full 1.15 widths out; negative to the left, positive to the right.
    double slideOffset() const;
    QString message() const { return m_message; }
    QString text() const;
    void tap();
    void leave();
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    friend QCoro::Task<void> runAnnounceBar(QPointer<AnnounceBar> bar);
    void _build();
    QRectF _pill() const;
    QRectF _messageBox() const;
    void _loadPicture();
    void _updateMask();

    QJsonObject m_a;
    std::function<void()> m_onTap;
    std::function<bool()> m_canTap;
    std::function<void()> m_onDone;
    QString m_message;
    class QTextDocument *m_doc = nullptr;
    QImage m_picture;
    bool m_started = false;
    bool m_tapped = false;
    bool m_left = false;
    qint64 m_slideAt = 0;
    qint64 m_scrollAt = -1;
    int m_scrollMs = 0;
    class QTimer *m_tick = nullptr;
    class GiftImage *m_fallback = nullptr;
};
