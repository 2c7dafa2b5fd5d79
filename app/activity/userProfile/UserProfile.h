#pragma once
// A member's public profile: the name and the member's video grid.
#include "activity/HomePages.h"

#include <QCoro/QCoroTask>

class SafeText;
class VideoGrid;
class QVBoxLayout;

class UserProfile : public PlainPage
{
    Q_OBJECT
public:
    explicit UserProfile(const QString &username, QWidget *parent = nullptr);
    const QString &username() const { return m_username; }
    VideoGrid *grid() const { return m_grid; }

signals:
    void loaded();

private:
    QCoro::Task<void> _load();
    QString m_username;
    SafeText *m_name;
    SafeText *m_handle;
    QVBoxLayout *m_col;
    VideoGrid *m_grid = nullptr;
};
