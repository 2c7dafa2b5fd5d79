#pragma once
// For screen tests: what the stand-in was sent and which notice the root view shows.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "component/SafeText.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>

namespace test {

// The JSON body of one entry of the stand-in's request log.
inline QJsonObject loggedBody(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// The first text of the notice in front; empty when none shows.
inline QString noticeText(const RootHost &root)
{
    QWidget *n = root.notices()->current();
    if (!n)
        return {};
    const auto texts = n->findChildren<SafeText *>();
    return texts.isEmpty() ? QString() : texts.first()->text();
}

// A shown root view with its keys bound, 480 x 800, over `blankScreens` empty routes.
inline std::unique_ptr<RootHost> shownRoot(int blankScreens)
{
    auto root = std::make_unique<RootHost>(true);
    root->resize(480, 800);
    for (int i = 0; i < blankScreens; ++i)
        root->navigator()->push(new QWidget);
    root->show();
    return root;
}

// Saves a picture of the widget for a person to look at: build/artifacts/<area>/<name>.png.
inline bool saveShot(QWidget &w, const QString &area, const QString &name)
{
    const QDir dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/") + area);
    QDir().mkpath(dir.path());
    return w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace test
