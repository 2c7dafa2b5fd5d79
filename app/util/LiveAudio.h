#pragma once
// Audio devices and routing: the chosen microphone and output, stored across restarts, applied to the
// media engine, followed through device changes; the audio mode from who records and who plays.
#include "media/Media.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class QTimer;

using AudioDevice = media::DeviceInfo;

#include <functional>

class LiveAudio
{
public:
    static QCoro::Task<void> init();
    static QCoro::Task<void> load();
    static QCoro::Task<QList<AudioDevice>> inputs();
    static QCoro::Task<QList<AudioDevice>> outputs();
    static QString kindOf(const AudioDevice &device);
    static std::optional<AudioDevice> _find(const QList<AudioDevice> &devices, const std::optional<QString> &id, const std::optional<QString> &label);
    static QCoro::Task<std::optional<QString>> currentInputId();
    static QCoro::Task<QVariantMap> audioConstraints();
    static QCoro::Task<void> applyInput();
    static QCoro::Task<void> route();
    static QCoro::Task<void> setInput(std::optional<AudioDevice> device);
    static QCoro::Task<void> setOutput(std::optional<AudioDevice> device);
    static QCoro::Task<void> startRecording(const void *publisher);
    static void stopRecording(const void *publisher);
    static void addVoice(const void *viewer);
    static void removeVoice(const void *viewer);

    // The notifier of device-signature changes: a count from 0; listeners detach when ctx dies.
    static int changes();
    static QMetaObject::Connection onChanges(QObject *ctx, std::function<void(int)> listener);
    static QString mode() { return s.mode; }
    static std::optional<QString> inputId() { return s.inputId; }
    static std::optional<QString> inputLabel() { return s.inputLabel; }
    static std::optional<QString> inputKind() { return s.inputKind; }
    static std::optional<QString> outputId() { return s.outputId; }
    static std::optional<QString> outputLabel() { return s.outputLabel; }

    static QCoro::Task<QString> _wantedMode();
    static QCoro::Task<void> _settle();
    static void _modeLater();
    static bool modeTimerActive();
    static void _resetForTests(); // forgets everything, as in a new process

private:
    static QCoro::Task<void> _save(QString key, std::optional<AudioDevice> device);
    static QCoro::Task<void> _onDeviceChange();
    static QList<AudioDevice> devicesOf(const QString &kind);
    struct State
    {
        std::optional<QString> inputId, inputLabel, inputKind, outputId, outputLabel;
        bool loaded = false;
        QString mode;
        QTimer *modeTimer = nullptr;
        std::optional<QString> signature;
        QSet<const void *> recorders, voices;
        bool watching = false;
    };
    static State s;
};
