#pragma once
// Top-bar and overlay pieces of the live screens, each drawn from what it is given.
#include "component/LiveParts/LiveEvent.h"
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>
#include <memory>
#include <functional>
#include <optional>

// A black capsule with an optional icon and text; tappable when given an action.
class LivePill : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        QString text;
        std::function<void()> onTap;
        std::optional<Gradient> gradient;
        double fontSize = 12;
        QColor iconColor = Qt::white;
    };
    explicit LivePill(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    QString text() const { return m_p.text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
    // The room places its pills on every change of its state; the text is measured once per text.
    mutable QString m_hintText;
    mutable double m_hintFontSize = -1;
    mutable int m_hintTextW = 0;
};

// The pill of a lost connection to the service: it shows once the realtime connection has been down for a
// moment (a blink does not flash it) and goes as soon as the connection is back. `changed` asks the screen to
// place it again.
class ConnectionPill : public LivePill
{
    Q_OBJECT
public:
    explicit ConnectionPill(QWidget *parent = nullptr);
    // Whether the screen should show it now.
    bool lost() const { return m_lost; }
    static constexpr int kGraceMs = 1500;
signals:
    void changed();

private:
    void _set(bool lost);
    QTimer m_grace;
    bool m_lost = false;
};

// The circular control of the live screens; its label is its tooltip; a gradient highlights it.
class LiveRoundButton : public UiView
{
    Q_OBJECT
public:
    static constexpr int kRippleMs = 450;
    // Size 0: 40 on a narrow screen, 44 otherwise.
    LiveRoundButton(Icon icon, const QString &label, std::function<void()> onTap,
                    std::optional<Gradient> gradient = std::nullopt, int size = 0, QWidget *parent = nullptr);
    QString label() const { return toolTip(); }
    bool highlighted() const { return m_gradient.has_value(); }
    Icon icon() const { return m_icon; }
    void tap();
    // Changes what the button shows and does, in place.
    void setLook(Icon icon, const QString &label, std::optional<Gradient> gradient = std::nullopt);
    void setAction(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // A red count at the top right; none below 1.
    void setBadge(int count);
    int badge() const { return m_badge; }
    QSize sizeHint() const override { return {diameter(), diameter()}; }
    int diameter() const;
    // The touch ripple: spreading from the press, 0 to 1, none when idle.
    std::optional<double> ripple() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    KeptPaint m_kept;
    quint64 m_lookVersion = 0; // what the button shows: icon, colours, badge
    QVariantAnimation m_ripple;
    QPointF m_rippleAt;
    Icon m_icon;
    std::function<void()> m_onTap;
    std::optional<Gradient> m_gradient;
    int m_size;
    int m_badge = 0;
};

LivePill *makeViewersPill(qint64 viewers, std::function<void()> onTap, QWidget *parent = nullptr);

// The like count with a heart; empty below 1.
class LikesCount : public UiView
{
    Q_OBJECT
public:
    LikesCount(qint64 likes, double size, QWidget *parent = nullptr);
    void setLikes(qint64 likes);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    KeptPaint m_kept;
    qint64 m_likes;
    double m_size;
};

// The banner of the gift being shown: sender, value, gift picture and combo; a new line slides in, a merge
// only pops the multiplier.
class GiftBanner : public UiView
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 300;
    static constexpr int kHeight = 46;
    static constexpr int kSlideMs = 300;
    static constexpr int kPictureMs = 700;
    static constexpr int kComboMs = 280;
    explicit GiftBanner(QWidget *parent = nullptr);
    void set(LiveEventPtr line, qint64 combo, const QString &streamerId, const QString &nickname);
    LiveEventPtr line() const { return m_line; }
    // The line's quantity times the combo count.
    qint64 amount() const;
    // The coins of the chip: amount × the gift's coins.
    qint64 value() const;
    // "enviou {0} para {1}", or "enviou {0}" without a recipient.
    QString caption() const;
    // "×N" when the amount passes 1, else empty.
    QString multiplier() const;
    bool sliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    bool comboPopping() const { return m_combo.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {kMaxWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void paintPill(QPainter &p);
    LiveEventPtr m_line;
    // The pill without its multiplier, and the multiplier, drawn once per look: the banner repaints on every
    // frame of its slide, its picture's pop and the multiplier's pop.
    QImage m_face, m_times;
    QString m_faceKey, m_timesKey;
    double m_faceTextW = 0, m_timesW = 0, m_timesLeft = 0;
    qint64 m_count = 1;
    QString m_streamerId, m_nickname;
    QWidget *m_avatar = nullptr;
    class GiftImage *m_gift = nullptr;
    QImage m_old; // the previous pill while the new one slides in
    QVariantAnimation m_slide, m_picture, m_combo;
};

// The entrance chosen by the entry queue; a new entrance cross-fades in (350 ms), a redraw of the same one does not.
class EntryBanner : public UiView
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 350;
    explicit EntryBanner(QWidget *parent = nullptr);
    void set(const std::optional<QJsonObject> &entry);
    QString caption() const;
    QWidget *current() const { return m_current; }
    class EntryPill *pill() const { return m_pill; }
    bool fading() const { return m_fade.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _place();
    std::optional<QJsonObject> m_entry;
    QString m_id;
    QWidget *m_current = nullptr; // the pill, or the shine around it
    class EntryPill *m_pill = nullptr;
    QImage m_old, m_new;
    QVariantAnimation m_fade;
};

// One entrance: a pill in the entrant's level or club colours; from level 35 a glow and the shine, from 50 a
// border and a medal.
class EntryPill : public QWidget
{
    Q_OBJECT
public:
    explicit EntryPill(const QJsonObject &entry, QWidget *parent = nullptr);
    // The two colours of the pill: gifter level colours, or club colours below level 25 for a member.
    static std::pair<QColor, QColor> colorsOf(const QJsonObject &user);
    static bool bordered(qint64 level) { return level >= 50; }
    static bool shining(qint64 level) { return level >= 35; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QJsonObject m_user;
    qint64 m_level;
    std::optional<QJsonObject> m_member;
    QImage m_badges;
};

// The pinned chat message, with an unpin control ("Desafixar") when an unpin action is given.
class PinnedBar : public UiView
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 3;
    explicit PinnedBar(QWidget *parent = nullptr);
    void set(const std::optional<QJsonObject> &pinned, std::function<void()> onUnpin);
    bool canUnpin() const { return bool(m_onUnpin); }
    QString shownText() const;
    QWidget *unpinButton() const { return m_unpin; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Laid out once per text, width and pixel ratio (of the emoji's pictures): a layout asks for the height,
    // then the paint draws it.
    const class QTextDocument &_document(int width, qreal dpr) const;
    std::unique_ptr<class QTextDocument> _build(int width, qreal dpr) const;
    mutable std::unique_ptr<class QTextDocument> m_doc;
    mutable int m_docWidth = -1;
    mutable QString m_docLang;
    mutable qreal m_docDpr = 1;
    std::optional<QJsonObject> m_pinned;
    std::function<void()> m_onUnpin;
    QWidget *m_unpin;
};

// The "AO VIVO" mark: a glowing red dot and the word.
class LiveNowPill : public QWidget
{
    Q_OBJECT
public:
    explicit LiveNowPill(QWidget *parent = nullptr);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    KeptPaint m_kept;
};
