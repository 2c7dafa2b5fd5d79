#pragma once
// Pieces the sign-in screens (login, registration, recovery) share.
#include "util/ZomlyTheme.h"

#include <QCoro/QCoroTask>

namespace SignInForm {

// The gradient of the forms' main button.
inline const Gradient &buttonGradient()
{
    static const Gradient g{{{0.0, QColor(0xFF, 0x2D, 0x3D)}, {0.55, QColor(0xFF, 0x7A, 0x1A)}, {1.0, QColor(0xFF, 0xC2, 0x4A)}}};
    return g;
}

// Runs a screen action started from a signal: the action shows its own errors, and none may escape.
inline QCoro::Task<void> detached(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace SignInForm
