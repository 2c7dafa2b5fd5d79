#pragma once
// The member's profile photo: whether there is one, picking and uploading a new one, and the guard
// that going live needs one.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class Photo
{
public:
    // The member's "pictureUrl" is not empty.
    static bool has();
    // True when the member has a photo, or got one through the dialog; else false.
    static QCoro::Task<bool> ensure(QWidget *context);
    // True when a new photo was uploaded and the user record refreshed.
    static QCoro::Task<bool> change(QWidget *context);
    // "application/pdf", "image/png", "image/webp" or "image/jpeg" by the lower-cased file name.
    static QString contentTypeOf(const QString &fileName);
    // The image picker: a file name, none when nothing was picked; throws when it cannot open. Tests replace it.
    static std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> picker;
};
