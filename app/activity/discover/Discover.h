#pragma once
// Discovery: lives, nearby members, people search and rankings; the search page; the nearby sync.
#include "activity/HomePages.h"

#include <QCoro/QCoroTask>
#include <functional>

class Discover : public UiView
{
    Q_OBJECT
public:
    explicit Discover(bool search, QWidget *parent = nullptr);
    bool search() const { return m_search; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    bool m_search;
    SafeText *m_title;
    SafeText *m_text;
};

// A page holding Discover with search on.
class SearchPage : public PlainPage
{
    Q_OBJECT
public:
    explicit SearchPage(QWidget *parent = nullptr);
};

namespace NearbyLocation {
// Once per run: unless the member hid themselves from nearby lists, and only with the location
// permission already granted, saves the current position to the service.
QCoro::Task<void> syncIfAllowed();
// Whether the permission is granted without asking; this desktop build has no location provider.
inline std::function<bool()> permissionGranted;
inline std::function<QCoro::Task<void>()> savePosition;
bool done();
void resetForTests();
} // namespace NearbyLocation
