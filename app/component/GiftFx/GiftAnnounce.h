#pragma once
// Big-gift announcements: a bar over the live pages that tells of a big gift in some live and leads there.
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class GiftAnnounce
{
public:
    static constexpr int kShowMs = 4000;
    // Registers a page; the first one subscribes "live:announce".
    static void attach(QWidget *context, std::optional<QString> liveId = std::nullopt,
                       std::function<void(QString liveId)> onOpen = {}, int top = 98);
    // Removes the page; with none left, unsubscribes, empties the queue and removes the bar.
    static void detach(QWidget *context);
    static int pages();
    // The bar shown now, if any (tests read it).
    static QWidget *bar();
    // What the bar says for an announcement.
    static QString textOf(const QJsonObject &payload);
    // Handles one payload as the subscription does.
    static void _onAnnounce(const QJsonValue &payload);
};
