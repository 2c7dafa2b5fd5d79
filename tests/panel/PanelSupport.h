#pragma once
// What the panel's tests share: a shown root view at a chosen size, a signed-in member, answering dialogs.
#include "Navigator.h"
#include "RootHost.h"
#include "component/Ui/Ui.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QUrlQuery>
#include "component/SafeText.h"
#include <QTest>
#include <memory>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace paneltest {

inline QJsonObject carla()
{
    return QJsonObject{{"id", 3}, {"nickname", "Carla Mendes"}, {"username", "carla"}, {"isAdmin", true}};
}
inline QJsonObject diego()
{
    return QJsonObject{{"id", 4}, {"nickname", "Diego Rocha"}, {"username", "diego"}, {"isAdmin", false}};
}

struct Host
{
    std::unique_ptr<RootHost> root = std::make_unique<RootHost>(true);

    // User and token are separate arguments and nothing ties them together: passing diego() alone
    // keeps carla's token. Both are set before the first push, so whatever a page reads while it
    // is built is already there.
    explicit Host(QSize size = {1300, 860}, const QJsonObject &user = carla(), const char *token = "demo-admin-carla")
    {
        Api::securityToken = token;
        Session::instance().user = user;
        root->resize(size);
        root->navigator()->push(new QWidget);
        root->show();
    }
    // The body runs before the root member is destroyed, so the widgets are still alive while the
    // flag, token and user are cleared.
    ~Host()
    {
        Ui::panelDirty().set(false);
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    Navigator *nav() const { return root->navigator(); }
    void resize(QSize size)
    {
        root->resize(size);
        QTest::qWait(20);
    }
    // Presses the visible push button of that text (a dialog's); false when none shows in time.
    bool press(const QString &text, int timeoutMs = 5000)
    {
        return test::waitUntil(
            [&] {
                for (auto *b : root->findChildren<QPushButton *>())
                    if (b->isVisible() && b->text() == text && Ui::mounted(b)) {
                        // Returns straight after the click, which may close the dialog and delete
                        // buttons still in the list.
                        b->click();
                        return true;
                    }
                return false;
            },
            timeoutMs);
    }
    bool dialogShows(const QString &text)
    {
        for (auto *b : root->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == text && Ui::mounted(b))
                return true;
        return false;
    }
    template<class T>
    T *shown(const QString &name = {}) const
    {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible() && Ui::mounted(w))
                return w;
        return nullptr;
    }
    template<class T>
    T *waitShown(const QString &name = {}, int timeoutMs = 5000) const
    {
        T *found = nullptr;
        // Null after the timeout, so callers check the result.
        test::waitUntil([&] { return (found = shown<T>(name)) != nullptr; }, timeoutMs);
        return found;
    }
};

inline void click(QWidget *w)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(w);
    ASSERT_TRUE(test::waitUntil([&] { return w->isVisible() && w->width() > 0; }, 3000));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

inline QJsonArray requests(StandIn *s, const QString &method, const QString &path)
{
    QJsonArray out;
    for (const QJsonValue &e : s->log())
        if (e["method"].toString() == method && e["path"].toString() == path)
            out << e;
    return out;
}

inline QJsonObject body(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// The query of a logged request.
inline QJsonObject queryOf(const QJsonValue &entry)
{
    QJsonObject out;
    const QJsonValue q = entry["query"];
    if (q.isObject())
        return q.toObject();
    // A key that repeats keeps its last value, since insert replaces.
    for (const auto &item : QUrlQuery(QUrl(entry["url"].toString()).query()).queryItems(QUrl::FullyDecoded))
        out.insert(item.first, item.second);
    return out;
}

// The texts of the member-text views of that name under w.
inline QStringList texts(QWidget *w, const QString &name)
{
    QStringList out;
    if (w)
        for (auto *t : w->findChildren<SafeText *>(name))
            out << t->text();
    return out;
}

} // namespace paneltest
