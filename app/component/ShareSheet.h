#pragma once
// Sharing a link: copy it with its message, send it through WhatsApp's public link, or the system's share
// action (this desktop has none, so "more" copies too).
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace ShareSheet {
// The text of the clipboard: the message, a line break and the link.
QString clipText(const QString &text, const QString &url);
// WhatsApp's public share address carrying the message and the link.
QUrl whatsAppUrl(const QString &text, const QString &url);
// Opens an http(s) address in the browser; tests replace it.
inline std::function<void(const QUrl &)> openUrl;
} // namespace ShareSheet

// Returns at once when url is empty; else the sheet with "copy", WhatsApp and "more". Completes when it closes.
QCoro::Task<void> showShareSheet(QWidget *context, QString copiedText, QString text, QString url);
