#pragma once
// The broadcaster's camera look: beauty, make-up, colour filter, face sticker and the presets used, plus a
// stored background and 3D-effect choice that no screen changes. One look per process, kept under
// "zomly.look" between runs and sent whole over "zomly/fx" to every camera track the plug-in processes.
#include "util/LiveEffects.h"

#include <engine/EncodableValue.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace engine {
class MethodChannel;
}
namespace media {
class MediaTrack;
}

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
    // The process's look; tests build their own.
    static LiveLook &instance();
    LiveLook();
    ~LiveLook();
    LiveLook(const LiveLook &) = delete;
    LiveLook &operator=(const LiveLook &) = delete;

    // Fixed key orders: every loop over the look's maps, its JSON form and the "set" message follow them.
    static const QStringList &beautyKeys();
    static const QStringList &gpxKeys();
    static const QStringList &browShapes();
    static const QStringList &deeparIds();
    // "eyes" runs from -1 to 1, every other beauty value from 0 to 1.
    static bool isSigned(const QString &key) { return key == u"eyes"; }
    // The automatic beauty values, a new map on each call.
    static QMap<QString, double> autoBeauty();
    // Translated; any other key comes back unchanged.
    static QString beautyLabel(const QString &key);

    QMap<QString, double> beauty;
    QMap<QString, double> gpx; // stored and sent back as they stand, never changed here
    QString makeup = QStringLiteral("none");
    double makeupAmount = 0.8;
    QMap<QString, MakeupPair> parts;
    bool gloss = false;
    QString browShape = QStringLiteral("natural");
    QString effect = QStringLiteral("none");
    QStringList saved;
    QStringList recent;
    QString filter = QStringLiteral("none");
    double filterAmount = 0.8;
    QString sticker = QStringLiteral("none");
    QString background = QStringLiteral("none");
    std::optional<QByteArray> photo;
    QString photoHash;
    double photoAspect = 0.5625;
    QString deepar = QStringLiteral("none");
    bool loaded = false;

    // NaN counts as a value.
    bool anyBeauty() const;
    // A part with a colour counts whatever its amount.
    bool anyMakeup() const;
    bool any() const;

    void setPart(const QString &part, int colourIndex, double amount);
    void applyLook(const QString &id);
    void applyEffect(const QString &id);
    void toggleSaved(const QString &id);
    void resetBeauty();

    // Reads the stored look once per process; never fails.
    QCoro::Task<void> load();
    // Writes the look under "zomly.look" after the stored one was read; never fails.
    QCoro::Task<void> save();
    QJsonObject toMap() const;
    // The stored text: the JSON form with its keys in the look's own order.
    QByteArray toText() const;
    // Restores field by field; false when it stopped at a value of the wrong kind, the fields before it
    // keeping what they restored.
    bool fromMap(const QJsonObject &m);
    static QString photoPath();
    // Takes the decoded picture's aspect and the digest; nothing changes when it does not decode.
    void usePhoto(const QByteArray &bytes);

    // The bridge to the effects plug-in. None of these raise.
    QCoro::Task<bool> attach(std::shared_ptr<media::MediaTrack> track);
    QCoro::Task<bool> attach(std::optional<QString> trackId);
    QCoro::Task<void> detach(std::shared_ptr<media::MediaTrack> track);
    QCoro::Task<void> detach(std::optional<QString> trackId);
    // While a track is attached: the sprites the look still lacks, then "set".
    QCoro::Task<void> apply();
    QCoro::Task<void> compare(bool on);
    engine::EncodableMap toNative() const;
    // False when a sticker sprite could not be sent.
    QCoro::Task<bool> _sendSprites();
    QString _photoSprite() const { return QStringLiteral("bgphoto:") + photoHash; }

    QSet<QString> attached;
    QSet<QString> sentSprites;
    bool handlerSet = false;
    LiveSlowNotice &slowNotice() { return m_slow; }

private:
    void handleCall(const std::string &method, const engine::EncodableValue &arguments);
    QCoro::Task<void> sendMakeupTexture();

    LiveSlowNotice m_slow;
    std::unique_ptr<engine::MethodChannel> m_handler;
};
