#pragma once
// The agency's documents: choosing a file to attach and opening what is attached.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

struct PickedDocument
{
    QByteArray bytes;
    QString contentType;
};

namespace AgencyDocs {

inline constexpr qint64 maxBytes = 12582912; // 12 MiB

// The platform's open-file dialog: the chosen path, none when nothing was chosen; throws when it cannot
// open. Tests replace it.
extern std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> dialog;

// Whether the first bytes are those of the content type (PDF, JPEG, PNG or WebP).
bool bytesMatch(const QByteArray &bytes, const QString &contentType);

// Reads a chosen file whole: the bytes and the type from its lower-cased name, or the notice that refuses
// it (too big, unreadable, empty, or bytes of another kind than the name says).
struct ReadResult
{
    std::optional<PickedDocument> document;
    QString refusal;
};
ReadResult read(const QString &path);

// The dialog, then read(); a refusal is shown on context. None when nothing is to be sent.
QCoro::Task<std::optional<PickedDocument>> _pickDocument(QWidget *context);

} // namespace AgencyDocs

// Opens one attached document: pictures in a zoomable dialog, anything else in the browser. Without links,
// asks the service for fresh ones.
QCoro::Task<void> openAgencyDocument(QWidget *context, QString agencyId, QString kind,
                                     std::optional<QJsonObject> links = std::nullopt);
