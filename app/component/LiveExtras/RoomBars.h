#pragma once
// Small bars of the live screens: the quick emoji strip and the streamer's daily ranking pill.
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace LiveExtras {
// The 18 quick emojis, in the order the strip shows them.
const QStringList &quickEmojis();
} // namespace LiveExtras

class EmojiStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    explicit EmojiStrip(std::function<void(const QString &)> onPick, QWidget *parent = nullptr);
    // The cell of an emoji (for tests and walks).
    QWidget *cell(int index) const { return m_cells.value(index); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QScrollArea *m_scroll;
    QList<QWidget *> m_cells;
};

// "Ranking diário · #N": the streamer's place of the day, asked again every two minutes; failures are silent.
class RankingPill : public UiView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    static constexpr int kReloadMs = 120000;
    RankingPill(QString streamerId, std::function<void()> onTap, QWidget *parent = nullptr);
    void setStreamerId(const QString &id) { m_streamerId = id; }
    std::optional<qint64> rank() const { return m_rank; }
    QString text() const;
    // Loads now (every kReloadMs while shown calls it); the reply lands later.
    void load();
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;

private:
    KeptPaint m_kept;
    QString m_streamerId;
    std::function<void()> m_onTap;
    std::optional<qint64> m_rank;
    bool m_started = false;
    void _tick();
};
