#pragma once
// The entry banners of a live screen: at most 4 waiting, one shown at a time for 2.8 s
// (3.6 s for members of level 35 and up).
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class EntryQueue : public QObject
{
public:
    static constexpr int kMaxWaiting = 4;
    static constexpr int kShowMs = 2800;
    static constexpr int kShineShowMs = 3600;

    explicit EntryQueue(std::function<void(const std::optional<QJsonObject> &)> onShow, QObject *parent = nullptr);

    void add(const QJsonObject &entry);
    void clear();
    void dispose();

    bool running() const { return m_running; }
    const QList<QJsonObject> &waiting() const { return m_waiting; }
    static int showMsOf(const QJsonObject &entry);

private:
    void next();

    std::function<void(const std::optional<QJsonObject> &)> m_onShow;
    QList<QJsonObject> m_waiting;
    bool m_running = false;
    bool m_disposed = false;
    quint64 m_gen = 0;
};
