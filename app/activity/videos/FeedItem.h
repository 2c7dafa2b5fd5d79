#pragma once
// One page of the home feed and its identities.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>

// A video record as the video pages share it.
using VideoRecord = std::shared_ptr<QJsonObject>;

// One page of the feed. Pages are told apart by pointer; two pages with one identity show the same thing.
struct FeedItem
{
    bool live = false;
    VideoRecord video;   // video pages
    QJsonObject liveRec; // live pages
    int lap = 0;
};
using FeedItemPtr = std::shared_ptr<FeedItem>;

namespace VideoFeedItem {
// "l:<live id>" or "v:<video id>".
QString id(const FeedItem &item);
// "l:<lap>:<live id>" or "v:<lap>:<video id>": a fresh page for every lap.
QString key(const FeedItem &item);
// A server id as text: a text as it is, a number by its integer digits.
QString idText(const QJsonValue &v);
} // namespace VideoFeedItem
