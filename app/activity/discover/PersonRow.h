#pragma once
// One member in a people list (search, nearby, follow lists): live avatar, name, detail line and the follow
// button; and what those lists share: reading a page of rows, appending without repeats, following in place.
#include "component/Ui/Buttons.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class LiveAvatar;
class SafeText;
class QScrollBar;
class QVBoxLayout;

// The small follow button of a row: "Seguindo" outlined, "Seguir" filled.
class FollowPill : public Tappable
{
    Q_OBJECT
public:
    FollowPill(bool following, std::function<void()> onTap, QWidget *parent = nullptr);
    void setFollowing(bool following);
    bool following() const { return m_following; }
    QString label() const;
    bool enabledForTap() const override { return bool(m_onTap); }
    QSize sizeHint() const override;

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override { updateGeometry(); update(); }

private:
    bool m_following;
    std::function<void()> m_onTap;
};

class PersonRow : public Tappable
{
    Q_OBJECT
public:
    PersonRow(QJsonObject user, std::function<void()> onTap, std::function<void()> onFollow, QString extra = {},
              QWidget *parent = nullptr);
    void setUser(const QJsonObject &user);
    const QJsonObject &user() const { return m_user; }
    QString name() const;
    QString detail() const { return detailLine(m_user, m_extra); }
    // None for the member's own row.
    FollowPill *followButton() const { return m_follow; }
    bool enabledForTap() const override { return bool(m_onTap); }
    // Tall enough for a live avatar with its "AO VIVO" tag below the picture.
    static constexpr int kHeight = 72;
    QSize sizeHint() const override { return {360, kHeight}; }

    // extra · @username · followers · videos (only above 0).
    static QString detailLine(const QJsonObject &user, const QString &extra = {});

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void _rebuild() override;

private:
    QJsonObject m_user;
    std::function<void()> m_onTap;
    std::function<void()> m_onFollow;
    QString m_extra;
    LiveAvatar *m_avatar;
    SafeText *m_name;
    QWidget *m_mark;
    SafeText *m_detail;
    FollowPill *m_follow = nullptr;
};

namespace PeopleRows {
constexpr int kPage = 20;
// How near the end of a list the next page is asked.
constexpr int kNearEnd = 300;

// The id of a row as text (numbers by their integer digits); empty when absent.
QString idOf(const QJsonObject &row);
// A reply's "rows", each map copied; other elements and a missing list give nothing.
QList<QJsonObject> parse(const QJsonValue &reply);
// Appends the rows whose id is not shown yet, in order; answers how many were added.
int appendNew(QList<QJsonObject> &rows, const QList<QJsonObject> &page);
bool nearEnd(const QScrollBar *bar);

// Where a list applies a follow: the member, the state to show and, after a reply, its "followers".
using Apply = std::function<void(const QString &id, bool following, std::optional<QJsonValue> followers)>;
// Flips the row at once and sends the call; a failure puts the row back (its error shown on context).
// A tap while that member's call still runs is ignored (answers false).
bool follow(QWidget *context, const QJsonObject &row, Apply apply);
// The same for the row of that id among rows.
bool followId(QWidget *context, const QList<QJsonObject> &rows, const QString &id, Apply apply);
// Writes a follow state (and a reply's followers) into the rows of that id.
void applyFollow(QList<QJsonObject> &rows, const QString &id, bool following, const std::optional<QJsonValue> &followers);
// Pushes the member's profile and waits for it to close; true when context is still shown then.
QCoro::Task<bool> openProfile(QWidget *context, QString username);
// The rounded hover and focus marks of a row.
void paintRow(QWidget *row);
} // namespace PeopleRows
