#pragma once
// The one-tap gift of the viewer's chat bar: idle it offers the cheapest gift; after a send it is a 4-second
// combo of the gift last sent, in which every tap sends the same gift to the same recipient at once.
#include "component/LiveExtras/GiftSend.h"
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class GiftImage;

class QuickGiftButton : public UiView
{
    Q_OBJECT
public:
    static constexpr int kRingMs = 4000;
    static constexpr int kBumpMs = 220;
    static constexpr int kPopMs = 260;

    // recipientId: the streamer, for idle sends; onRecharge is handed on to the sends.
    QuickGiftButton(const QString &recipientId, const QString &liveId, std::function<void()> onRecharge,
                    QWidget *parent = nullptr);
    // Leaving the room ends its combo.
    ~QuickGiftButton() override;

    // The cheapest gift of the catalog that is not the members' club gift; none when none qualifies.
    static std::optional<QJsonObject> idleGiftOf(const QList<QJsonObject> &catalog);

    // The application's combo when it belongs to this live.
    std::optional<GiftCombo> combo() const;
    const std::optional<QJsonObject> &idleGift() const { return m_idle; }
    // The gift shown: the combo's, else the idle one.
    std::optional<QJsonObject> shownGift() const;
    bool busy() const { return m_busy; }
    QString liveId() const { return m_liveId; }

    // The countdown (0 to 1 over 4 s), the press bounce and the count's pop; tests move them by hand.
    QVariantAnimation &ring() { return m_ring; }
    QVariantAnimation &bump() { return m_bump; }
    QVariantAnimation &pop() { return m_pop; }
    // What is drawn now: the ring's remaining share, the circle's scale, the count badge ("x2"; empty while the
    // count is 1) and its scale.
    double ringShown() const;
    double scale() const;
    QString countText() const;
    double countScale() const;

    void tap();
    QSize sizeHint() const override;
    // Without a gift to show the button stays hidden, so it takes no room in its row.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;
    bool event(QEvent *e) override;

private:
    KeptPaint m_kept;
    QCoro::Task<void> _start();
    QCoro::Task<void> _firstTap();
    static QCoro::Task<void> _comboSend(QPointer<QuickGiftButton> self, GiftCombo combo,
                                        std::function<void()> onRecharge);
    void _changed();
    void _place();
    void _applyVisible();

    QString m_to, m_liveId;
    std::function<void()> m_onRecharge;
    std::optional<QJsonObject> m_idle;
    bool m_busy = false;
    bool m_wanted = true;
    int m_lastCount = 0;
    QVariantAnimation m_ring, m_bump, m_pop;
    GiftImage *m_image = nullptr;
    QWidget *m_count = nullptr;
};
