#pragma once
// The one way out to the desktop's browser: only http and https addresses open; anything else is refused
// without a word to the platform. Tests replace the opener in one place.
#include <QUrl>
#include <functional>

namespace Browser {
// True when the address is http(s) with a host.
bool allowed(const QUrl &url);
// Opens the address in the browser; false when refused or when the desktop could not open it.
bool open(const QUrl &url);
// Tests set this to watch what would open (return what the desktop would answer); empty = the desktop.
inline std::function<bool(const QUrl &)> opener;
} // namespace Browser
