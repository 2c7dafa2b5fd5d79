#pragma once
// How audio devices are named and drawn for the member, and the sheet where they choose them.
#include "component/Ui/Ui.h"
#include "util/LiveAudio.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QVBoxLayout;

QString audioDeviceName(const AudioDevice &device, int index, bool input, int builtinBefore, int builtinCount);
QStringList _names(const QList<AudioDevice> &devices, bool input);
Icon _icon(const AudioDevice &device, bool input);

using AudioInputChanged = std::function<QCoro::Task<void>()>;

// Opens the "Som da live" sheet; onInputChanged (optional) re-opens the microphone after a new input.
QCoro::Task<void> showAudioSettings(QWidget *context, AudioInputChanged onInputChanged = {});

// The sheet's own widget and state; shown only through showAudioSettings.
struct AudioSheetState
{
    std::optional<QList<AudioDevice>> inputs; // none until loaded
    QList<AudioDevice> outputs;
    std::optional<QString> inputId, outputId;
    bool busy = false;
};

class AudioSheet : public UiView
{
    Q_OBJECT
public:
    explicit AudioSheet(AudioInputChanged onInputChanged = {}, QWidget *parent = nullptr);

    const AudioSheetState &state() const { return m_state; }
    QCoro::Task<void> load();
    QCoro::Task<void> tapInput(std::optional<AudioDevice> device);
    QCoro::Task<void> tapOutput(std::optional<AudioDevice> device);

protected:
    void _rebuild() override;
    void showEvent(QShowEvent *e) override;
    QSize sizeHint() const override;

private:
    void _row(QVBoxLayout *lay, Icon icon, const QString &title, const QString &subtitle, bool selected,
              std::function<void()> onTap);
    void _replace();

    AudioInputChanged m_onInputChanged;
    AudioSheetState m_state;
    QWidget *m_content = nullptr;
    bool m_listening = false;
};
