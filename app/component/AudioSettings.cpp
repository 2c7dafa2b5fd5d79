#include "component/AudioSettings.h"

#include "util/I18n.h"

QString audioDeviceName(const AudioDevice &device, int index, bool input, int builtinBefore, int builtinCount)
{
    const QString kind = LiveAudio::kindOf(device);
    const QString label = device.label.trimmed();
    if (kind == u"speaker")
        return I18n::t(QStringLiteral("Viva-voz"));
    if (kind == u"builtin")
        return builtinCount <= 1 ? I18n::t(QStringLiteral("Microfone do celular")) : I18n::t(QStringLiteral("Microfone do celular {0}"), {builtinBefore + 1});
    if (kind == u"wired")
        return I18n::t(QStringLiteral("Fone com fio"));
    if (kind == u"bluetooth")
        return !label.isEmpty() && label.toLower() != u"bluetooth" ? label : I18n::t(QStringLiteral("Fone Bluetooth"));
    if (kind == u"usb")
        return label.isEmpty() ? I18n::t(QStringLiteral("Microfone USB")) : label;
    if (!label.isEmpty())
        return label;
    return input ? I18n::t(QStringLiteral("Microfone {0}"), {index + 1}) : I18n::t(QStringLiteral("Saída de som {0}"), {index + 1});
}

QStringList _names(const QList<AudioDevice> &devices, bool input)
{
    int builtinCount = 0;
    for (const auto &d : devices)
        builtinCount += LiveAudio::kindOf(d) == u"builtin";
    QStringList out;
    int before = 0;
    for (int i = 0; i < devices.size(); ++i) {
        out << audioDeviceName(devices[i], i, input, before, builtinCount);
        before += LiveAudio::kindOf(devices[i]) == u"builtin";
    }
    return out;
}
