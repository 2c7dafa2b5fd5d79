#pragma once
// The broadcaster's shared look. Until the effects plug-in takes camera tracks, nothing is baked in.
#include "media/Media.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QStringList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// An optional text that tells its listeners when it changes; setting the value it holds tells nobody.
class LiveSlowNotice : public QObject
{
    Q_OBJECT
public:
    const std::optional<QString> &value() const { return m_value; }
    void set(std::optional<QString> v)
    {
        if (v == m_value)
            return;
        m_value = std::move(v);
        emit changed();
    }
signals:
    void changed();

private:
    std::optional<QString> m_value;
};

class LiveLook
{
public:
    static LiveLook &instance();
    // Answers whether the plug-in took the track; a missing track or one without an id answers false.
    QCoro::Task<bool> attach(std::shared_ptr<media::MediaTrack> track);
    QCoro::Task<void> detach(std::shared_ptr<media::MediaTrack> track);
    // Sends the look to the plug-in when a track has the native effects; failures are swallowed.
    void apply() {}
    // Beauty, make-up, a filter or a sticker is on.
    bool any() const { return m_filter != u"none"; }
    // The chosen colour filter, "none" without one.
    QString filterId() const { return m_filter; }
    // The colour filter ids in the order the effects panel lists them, "none" first.
    static const QStringList &filterIds();
    // The filter's label through I18n; "Normal" for "none" and for an unknown id.
    static QString filterLabel(const QString &id);
    // An unknown id chooses no filter.
    void setFilter(const QString &id) { m_filter = filterIds().contains(id) ? id : QStringLiteral("none"); }
    // The step the effects plug-in lightened to keep up ("smooth"), or none.
    LiveSlowNotice &slowNotice() { return m_slow; }

private:
    LiveSlowNotice m_slow;
    QString m_filter = QStringLiteral("none");
};

// The studio's source of face boxes. There is no detector here: it reports only when it stops.
class FaceTracker
{
public:
    explicit FaceTracker(std::function<void(const QJsonArray &faces)> onFaces) : m_onFaces(std::move(onFaces)) {}
    bool running() const { return m_running; }
    // Marks the tracker stopped and reports no faces.
    void stop()
    {
        m_running = false;
        if (m_onFaces)
            m_onFaces(QJsonArray());
    }

private:
    std::function<void(const QJsonArray &)> m_onFaces;
    bool m_running = false;
};
