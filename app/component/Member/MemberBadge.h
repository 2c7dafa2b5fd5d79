#pragma once
// Views of the members' club: the badge, the member gift icon, the member button and the chat
// line that announces a new member or a member's new level.
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

// Heart, club name and level on the tier's gradient; no room without a member map.
class MemberBadge : public UiView
{
    Q_OBJECT
public:
    explicit MemberBadge(std::optional<QJsonObject> member = std::nullopt, int size = 16,
                         std::optional<QString> clubName = std::nullopt, bool compact = false, bool heart = false,
                         QWidget *parent = nullptr);

    void setMember(std::optional<QJsonObject> member);
    const std::optional<QJsonObject> &member() const { return m_member; }

    // The name drawn (empty for none) and whether the heart is drawn.
    QString shownName() const;
    bool showsHeart() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void _rebuild() override { refresh(); }

private:
    struct Layout
    {
        qreal heart = 0, name = 0, digits = 0, width = 0;
    };
    Layout layout() const;
    void refresh();

    std::optional<QJsonObject> m_member;
    int m_size;
    std::optional<QString> m_clubName;
    bool m_compact;
    bool m_heart;
};

// A rounded heart in the brand gradient: the club's member gift.
class MemberGiftIcon : public QWidget
{
    Q_OBJECT
public:
    explicit MemberGiftIcon(int size = 20, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }
    static void paintIn(QPainter &p, const QRectF &square);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
};

// The top bar's club control: "Virar membro" without a membership, else the viewer's own badge.
class MemberButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MemberButton(std::optional<QJsonObject> member = std::nullopt, std::function<void()> onTap = {},
                          QWidget *parent = nullptr);

    void setMember(std::optional<QJsonObject> member);
    MemberBadge *badge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    KeptPaint m_kept;
    std::optional<QJsonObject> m_member;
    std::function<void()> m_onTap;
    MemberBadge *m_badge;
};

// One chat line of the type "member". The nickname comes made safe (SafeText::name) by the caller.
class MemberLine : public QWidget
{
    Q_OBJECT
public:
    MemberLine(const QString &nickname, std::optional<QJsonObject> member, bool joined, qint64 level,
               QWidget *parent = nullptr);

    QString text() const;
    MemberBadge *badge() const { return m_badge; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    qreal textLeft() const;
    QString rest() const;
    // Laid out once per text, width and pixel ratio (of the emoji's pictures): the chat's picture of the line asks
    // for its size, its height and its paint.
    QTextDocument &_document(qreal width, qreal dpr) const;
    struct Doc
    {
        qreal width, dpr;
        std::unique_ptr<QTextDocument> doc;
    };
    mutable std::vector<Doc> m_docs;
    mutable QString m_docsRest;
    QString m_nickname;
    bool m_joined;
    qint64 m_level;
    MemberBadge *m_badge;
};

class QHBoxLayout;
// A person line of the live sheets: level avatar of 42, the nickname with the level badge (when asked) and the
// club badge, and a grey one-line subtitle. Children are added to `row`; the caller adds trailing widgets.
QHBoxLayout *personLine(QWidget *row, const QJsonObject &user, const QString &subtitle,
                        const std::optional<QString> &clubName, bool levelBadge);
