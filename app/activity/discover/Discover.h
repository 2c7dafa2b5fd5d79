#pragma once
// The discovery screen: the live grid, lives and people nearby, the people search and the rankings behind a
// row of chips; each section is built the first time it is chosen and kept alive from then on. The search page
// is the same screen on "Pessoas" with a back arrow.
#include "activity/HomePages.h"

#include <QSet>
#include <functional>

class Chip;
class QStackedWidget;

class Discover : public UiView
{
    Q_OBJECT
public:
    // The sections in chip order: key and label.
    static const QList<std::pair<QString, QString>> &sections();
    static constexpr int kMaxWidth = 720;

    explicit Discover(bool searchMode, QWidget *parent = nullptr);
    bool searchMode() const { return m_searchMode; }
    bool search() const { return m_searchMode; }

    void select(const QString &key);
    const QString &section() const { return m_section; }
    const QSet<QString> &opened() const { return m_opened; }
    // The built view of a section, or none while it was never chosen.
    QWidget *part(const QString &key) const;
    QList<Chip *> chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void _rebuild() override;

private:
    QWidget *_part(const QString &key);

    bool m_searchMode;
    QString m_section;
    QSet<QString> m_opened;
    QList<Chip *> m_chips;
    QStackedWidget *m_stack;
    QList<QWidget *> m_places;
    QHash<QString, QWidget *> m_built;
};

// Discover in search mode as a page of its own.
class SearchPage : public UiView
{
    Q_OBJECT
public:
    explicit SearchPage(QWidget *parent = nullptr);
    Discover *discover() const { return m_discover; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Discover *m_discover;
};
