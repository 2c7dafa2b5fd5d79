#pragma once
// Text fields of the live records, read the same way by the chat lines and the gift catalogue.
#include <QJsonValue>
#include <QString>
#include <optional>

namespace LiveParts {

// A text field of a server record: a string as it is, a number as its decimal text, else none.
std::optional<QString> textOf(const QJsonValue &v);

} // namespace LiveParts
