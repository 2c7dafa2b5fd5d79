#pragma once
// A member the viewer blocked, as the people search lists them: the block mark, the name, "Bloqueado";
// a tap runs the given action (the search unblocks).
#include "component/Ui/Buttons.h"

#include <QJsonObject>
#include <functional>

class SafeText;

class BlockedRow : public Tappable
{
    Q_OBJECT
public:
    BlockedRow(QJsonObject user, std::function<void()> onTap, QWidget *parent = nullptr);
    const QJsonObject &user() const { return m_user; }
    void setUser(const QJsonObject &user);
    // The nickname, else the username, else empty.
    static QString displayName(const QJsonObject &user);
    bool enabledForTap() const override { return bool(m_onTap); }
    QSize sizeHint() const override { return {360, 66}; }

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void _rebuild() override;

private:
    QJsonObject m_user;
    std::function<void()> m_onTap;
    SafeText *m_name;
    SafeText *m_state;
};
