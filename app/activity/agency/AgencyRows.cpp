/*
 * Keeps a vertical list of row widgets in step with a list of JSON entries, reusing a row while
 * its key stays. A sync matches entries to the held rows by key, hands a kept row its new entry,
 * creates rows for new keys and drops the rest. A row draws itself through the build function it
 * got at creation, so the function passed to a later sync reaches new rows only.
 */
#include "activity/agency/AgencyRows.h"

#include "activity/agencySignup/AgencyParts.h"

#include <QHash>
#include <QVBoxLayout>

AgencyRow::AgencyRow(const QJsonObject &entry, int mode, Build build, QWidget *parent)
    : UiView(parent), m_entry(entry), m_mode(mode), m_build(std::move(build))
{
    m_lay = new QVBoxLayout(this);
    m_lay->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

bool AgencyRow::set(const QJsonObject &entry, int mode)
{
    if (entry == m_entry && mode == m_mode)
        return false;
    m_entry = entry;
    m_mode = mode;
    rebuild();
    return true;
}

void AgencyRow::rebuild()
{
    if (m_content) {
        // Hidden at once, since deleteLater keeps the old content alive until the event loop runs
        // and it would show beside the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_build(m_entry, m_mode);
    m_lay->addWidget(m_content);
}

AgencyRowList::AgencyRowList(int spacing, QWidget *parent) : QWidget(parent)
{
    m_lay = new QVBoxLayout(this);
    m_lay->setContentsMargins(0, 0, 0, 0);
    m_lay->setSpacing(spacing);
}

void AgencyRowList::sync(const QList<QJsonObject> &entries, int mode, const AgencyRow::Build &build)
{
    m_built = 0;
    QHash<QString, AgencyRow *> kept;
    for (const auto &r : m_rows)
        kept.insert(r.first, r.second);
    QHash<QString, int> seen;
    QList<QPair<QString, AgencyRow *>> next;
    next.reserve(entries.size());
    for (const QJsonObject &e : entries) {
        const QString id = AgencyUi::idText(e.value(u"id"));
        // Repeats of an id are told apart by their place: ids 7 and 7 give the keys 7 and 7#2.
        const int n = ++seen[id];
        const QString key = n == 1 ? id : id + u'#' + QString::number(n);
        AgencyRow *row = kept.take(key);
        if (row) {
            m_built += row->set(e, mode) ? 1 : 0;
        } else {
            row = new AgencyRow(e, mode, build, this);
            ++m_built;
        }
        next << qMakePair(key, row);
    }
    // The loop above took out the rows still wanted, so these have no entry left.
    for (AgencyRow *gone : std::as_const(kept)) {
        gone->hide();
        gone->deleteLater();
    }
    bool same = next.size() == m_rows.size();
    for (qsizetype i = 0; same && i < next.size(); ++i)
        same = next.at(i).second == m_rows.at(i).second;
    m_rows = next;
    if (same)
        return;
    // The order changed: the kept rows are laid out again in the new one.
    while (QLayoutItem *item = m_lay->takeAt(0))
        delete item;
    for (const auto &r : std::as_const(m_rows))
        m_lay->addWidget(r.second);
}

void AgencyRowList::rebuildAll()
{
    // Runs at once on the entries the rows already hold, and leaves built() as it was.
    for (const auto &r : std::as_const(m_rows))
        r.second->rebuild();
}

QWidget *AgencyRowList::row(const QString &key) const
{
    for (const auto &r : m_rows)
        if (r.first == key)
            return r.second;
    return nullptr;
}
