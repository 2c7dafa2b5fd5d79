#pragma once
// The studio's own dialogs: the summary of an ended live and the dark sheet of choices.
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QWidget;

namespace StudioSheets {

// The summary dialog of an ended live; completes when it closes.
QCoro::Task<void> showSummary(QWidget *context, std::optional<QString> message, QList<QPair<QString, QString>> rows);
// A dark bottom sheet of choices (key, label); the chosen key, empty when dismissed.
QCoro::Task<QString> showChoices(QWidget *context, QList<QPair<QString, QString>> tiles);

} // namespace StudioSheets
