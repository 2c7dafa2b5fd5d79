#pragma once
// How audio devices are named and drawn for the member.
#include "util/LiveAudio.h"

#include <QString>
#include <QStringList>

QString audioDeviceName(const AudioDevice &device, int index, bool input, int builtinBefore, int builtinCount);
QStringList _names(const QList<AudioDevice> &devices, bool input);
