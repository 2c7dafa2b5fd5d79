#pragma once
// The label the administration shows for a key of the platform's parameter map (the change history, the
// integrations page's per-size fields). Keys without a row show as they are.
#include <QList>
#include <QPair>
#include <QString>

// Translated at each call, so it follows the language of the moment; an unknown key comes back unchanged.
QString fieldLabel(const QString &key);
// The table in order: key and Portuguese source text.
const QList<QPair<QString, QString>> &fieldLabels();
