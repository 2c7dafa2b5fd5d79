#pragma once
// The rows of the agency page's lists, kept by id: a new record rebuilds only the rows whose entry (or what the
// viewer may do with it) changed, adds and removes the others, and moves nothing while the order stays.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <functional>

class QVBoxLayout;

class AgencyRow : public UiView
{
    Q_OBJECT
public:
    // Builds the row's content from its entry and mode (the viewer's rights that the row shows).
    using Build = std::function<QWidget *(const QJsonObject &entry, int mode)>;
    AgencyRow(const QJsonObject &entry, int mode, Build build, QWidget *parent = nullptr);
    // Rebuilds when the entry or the mode differ from the shown ones; true when it did.
    bool set(const QJsonObject &entry, int mode);
    void rebuild();
    const QJsonObject &entry() const { return m_entry; }
    int mode() const { return m_mode; }

private:
    QJsonObject m_entry;
    int m_mode;
    Build m_build;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_lay;
};

class AgencyRowList : public QWidget
{
    Q_OBJECT
public:
    explicit AgencyRowList(int spacing, QWidget *parent = nullptr);
    // The rows of these entries in this order, keyed by their "id" (a repeated id gets "#2", "#3", ...).
    void sync(const QList<QJsonObject> &entries, int mode, const AgencyRow::Build &build);
    // Every row built again at the next sync (theme or language changed).
    void rebuildAll();
    QWidget *row(const QString &key) const;
    int count() const { return int(m_rows.size()); }
    // How many rows the last sync built (new or changed).
    int built() const { return m_built; }

private:
    QVBoxLayout *m_lay;
    QList<QPair<QString, AgencyRow *>> m_rows;
    int m_built = 0;
};
