#pragma once
// The service's card page, loaded once in a hidden web page and kept: a new card goes to it (never to the
// REST API) and comes back as a token, the masked number and the brand. Every outcome is a plain map.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QUrl>
#include <QVariant>
#include <memory>

class Completion;

class CardTokenIo
{
public:
    static constexpr int kLoadMs = 25000;
    static constexpr int kCallMs = 45000;
    static constexpr int kPollMs = 100;

    // The page's result, or {"ok": false, "error": "token" | "offline"}; never throws.
    static QCoro::Task<QJsonObject> cardToken(QJsonObject data);
    // Drops the page; the next call loads a fresh one.
    static QCoro::Task<void> closeCardToken();
    // The page's readiness; starts the page when there is none.
    static std::shared_ptr<Completion> _controller();
    static QUrl pageUrl();
    static bool hasPage();

    // The script that starts one call: the card data goes in as one JSON string literal, never as code.
    static QString startScript(int id, const QJsonObject &data);
    static QString pollScript(int id);
    // What the page gave: its map, or {"ok": false, "error": "token"}; `offline` when it gave no JSON text.
    static QJsonObject outcome(const QVariant &polled, bool *offline);
};
