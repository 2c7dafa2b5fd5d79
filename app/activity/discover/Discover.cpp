/*
 * Builds a row of section chips over a stack of places and switches between them by section key.
 * The constructor makes one chip and one empty place per entry of sections(), so chips, places and
 * stack pages share that list's index. select() looks the key up, fills the place from _part() on
 * the first visit, brings it forward and lets _rebuild() mark the chip. SearchPage wraps the same
 * widget in search mode, where the people section is preselected and a back button closes the
 * page.
 */
#include "activity/discover/Discover.h"

#include "Navigator.h"
#include "activity/discover/NearbyTab.h"
#include "activity/discover/PeopleSearch.h"
#include "activity/discoverLives/LivesTab.h"
#include "activity/ranking/RankingPage.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/I18n.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStackedWidget>

const QList<std::pair<QString, QString>> &Discover::sections()
{
    // The order here is the index order of m_chips, m_places and the stack pages. Labels stay as
    // source text and go through I18n::t() where they are shown.
    static const QList<std::pair<QString, QString>> s{{QStringLiteral("live"), QStringLiteral("Live")},
                                                      {QStringLiteral("nearby"), QStringLiteral("Perto")},
                                                      {QStringLiteral("people"), QStringLiteral("Pessoas")},
                                                      {QStringLiteral("ranking"), QStringLiteral("Ranking")}};
    return s;
}

Discover::Discover(bool searchMode, QWidget *parent)
    : UiView(parent), m_searchMode(searchMode),
      m_section(searchMode ? QStringLiteral("people") : QStringLiteral("live"))
{
    setObjectName(QStringLiteral("Discover"));
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(12, 10, 12, 6);
    head->setSpacing(6);
    if (m_searchMode) {
        auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
        back->setObjectName(QStringLiteral("back"));
        head->addWidget(back);
    }
    for (const auto &[key, label] : sections()) {
        auto *chip = new Chip(I18n::t(label), key == m_section);
        chip->setObjectName(QStringLiteral("discover_") + key);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(chip, &QAbstractButton::clicked, this, [this, key = key] { select(key); });
        head->addWidget(chip, 1);
        m_chips.append(chip);
    }
    col->addLayout(head);
    m_stack = new QStackedWidget;
    // The places start empty, so setCurrentIndex() has a page for each section before its view
    // exists.
    for (int i = 0; i < sections().size(); ++i) {
        auto *place = new QWidget;
        auto *box = new QVBoxLayout(place);
        box->setContentsMargins(0, 0, 0, 0);
        m_places.append(place);
        m_stack->addWidget(place);
    }
    col->addWidget(m_stack, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Contained(inner, kMaxWidth));
    _rebuild();
}

// m_opened is empty only until the first successful select(), so showing the screen again does not
// reset the section, and a section selected before the first show is kept.
void Discover::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // The home shell makes its tabs at start; the first section is built when the screen first shows.
    if (m_opened.isEmpty())
        select(m_section);
}

// Returns the cached view for a key, or makes and caches it. Any key but the first three gets the
// ranking page, so callers must pass a known key; select() checks that first.
QWidget *Discover::_part(const QString &key)
{
    if (QWidget *w = m_built.value(key))
        return w;
    QWidget *w = nullptr;
    if (key == QLatin1String("live"))
        w = new LivesTab;
    else if (key == QLatin1String("nearby"))
        w = new NearbyTab;
    else if (key == QLatin1String("people"))
        w = new PeopleSearch(m_searchMode);
    else
        w = new RankingPage(true);
    m_built.insert(key, w);
    return w;
}

void Discover::select(const QString &key)
{
    int index = -1;
    for (int i = 0; i < sections().size(); ++i)
        if (sections()[i].first == key)
            index = i;
    // An unknown key leaves the section, the stack and the chips as they were.
    if (index < 0)
        return;
    m_section = key;
    if (!m_opened.contains(key)) {
        m_opened.insert(key);
        m_places[index]->layout()->addWidget(_part(key));
    }
    m_stack->setCurrentIndex(index);
    _rebuild();
}

QWidget *Discover::part(const QString &key) const { return m_built.value(key); }

// Translates the labels anew and marks the chip of m_section, which select() must therefore set
// before it calls this.
void Discover::_rebuild()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setText(I18n::t(sections()[i].second));
        m_chips[i]->setSelected(sections()[i].first == m_section);
    }
}

void Discover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}

SearchPage::SearchPage(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("SearchPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_discover = new Discover(true);
    col->addWidget(m_discover);
}

void SearchPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
