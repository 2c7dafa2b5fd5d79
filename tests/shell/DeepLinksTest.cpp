/*
 * Exercises the way links reach the app: from the command line of the first start, or over a local
 * socket from a later one. claim() takes a name and listens on it, keeping its own links for
 * takePending(); links sent afterwards arrive through the received signal. Tests that claim add
 * their own suffix to the default name, so they do not meet each other.
 */
#include "support/TestUtil.h"

#include <deeplink/DeepLinks.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using deeplink::DeepLinks;

TEST(DeepLinks, ArgumentsThatAreLinks)
{
    // "C:" and "-x=y:z" contain a colon but are no links; order is kept.
    const QList<QUrl> links = DeepLinks::linksIn(
        {"Zomly", "--verbose", "/home/ana/file.txt", "C:", "zomly://verificar/abc", "https://zomly.com.br/verificar/x", "-x=y:z"});
    EXPECT_EQ(links, (QList<QUrl>{QUrl("zomly://verificar/abc"), QUrl("https://zomly.com.br/verificar/x")}));
}

TEST(DeepLinks, FirstStartKeepsItsLinkForTheFirstSubscriberAndIgnoresGarbage)
{
    const QString name = DeepLinks::defaultName() + "-first";
    DeepLinks first;
    ASSERT_TRUE(first.claim({"Zomly", "zomly://verificar/one"}, name));
    EXPECT_TRUE(first.listening());
    EXPECT_EQ(first.takePending(), QList<QUrl>{QUrl("zomly://verificar/one")});
    EXPECT_TRUE(first.takePending().isEmpty());

    QSignalSpy spy(&first, &DeepLinks::received);
    {
        QLocalSocket raw;
        raw.connectToServer(name);
        ASSERT_TRUE(raw.waitForConnected(2000));
        // An empty line, invalid bytes and a 70000-byte line: none may surface as a link.
        raw.write("not a url at all\n\n\x01\x02\xff\n" + QByteArray(70000, 'x'));
        raw.write("\nzomly://verificar/two\n");
        raw.waitForBytesWritten(2000);
        raw.disconnectFromServer();
    }
    // A peer that sends an oversized line is cut off; a well-behaved second start still gets through.
    EXPECT_TRUE(DeepLinks::send({QUrl("zomly://verificar/three")}, name));
    ASSERT_TRUE(test::waitUntil([&] { return !spy.isEmpty(); }));
    EXPECT_EQ(spy.last().at(0).toUrl(), QUrl("zomly://verificar/three"));
    for (const auto &args : spy)
        EXPECT_EQ(args.at(0).toUrl().scheme(), "zomly");
}

TEST(DeepLinks, AStaleSocketFileDoesNotBlockTheFirstStart)
{
    const QString name = DeepLinks::defaultName() + "-stale";
    // What a crashed run leaves behind: the path exists, nobody listens.
    QFile leftover(name);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    DeepLinks next;
    EXPECT_TRUE(next.claim({"Zomly"}, name));
    EXPECT_TRUE(next.listening());
}

} // namespace
