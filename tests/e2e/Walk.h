#pragma once
// One walk of the real program: a desktop, the stand-in with its demo activity, and the client, each started
// fresh and stopped at the end, also when a step fails. Every step leaves a picture of the screen under
// build/artifacts/e2e/<walk>/.
#include "Client.h"
#include "Desktop.h"
#include "Steps.h"
#include "support/StandIn.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QThread>
#include <gtest/gtest.h>

namespace e2e {

class Walk : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts another client on the same desktop (a second member beside the first).
    std::unique_ptr<Client> secondClient(const QString &label);

    // A numbered picture of the whole screen: build/artifacts/e2e/<walk>/<nn>-<step>.png.
    QImage shot(const QString &step);

    // Signs in on the login screen by pointer and keys; true once the home shell shows.
    bool signIn(Client &c, const QString &login, const QString &password = QStringLiteral("zomly123"));
    // Types into the field behind a control by clicking it first.
    void typeInto(const Control &field, const QString &text);
    // Types a line into a live screen's chat input and sends it with Enter.
    // Clicks the live's chat field once it takes text; false when it never does.
    bool clickChatField(Client &c);
    void say(Client &c, const QString &text);

    // Requests the stand-in received, filtered by method and path (path "" for all).
    QJsonArray requests(const QString &method, const QString &path);
    // The JSON body of one of those requests (empty when it has none).
    static QJsonObject requestBody(const QJsonValue &request);
    // Polls `pred` (the request log, the service's state) until it holds or `ms` pass.
    template<class Pred>
    static bool pollUntil(Pred pred, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QThread::msleep(150);
        return pred();
    }
    // Clicks the named field and types over what it holds.
    void typeOver(const QString &field, const QString &text);
    // Events the realtime socket received of one name, with their arguments.
    QJsonArray realtimeEvents(const QString &event);

    // Restarts the stand-in on the same port, with its seed (as a service back after an outage).
    bool restartService();
    void stopService();

    QString artifacts() const { return m_artifacts; }

    Desktop desktop;
    StandIn service;
    std::unique_ptr<Client> client;

private:
    QString m_artifacts;
    int m_shot = 0;
    int m_port = 0;
};

} // namespace e2e
