/*
 * Shows a blocked member as a tappable row of fixed height whose background is painted by the
 * shared people-row code. setUser() swaps the member in place, while _rebuild() sets the styles
 * and the translated state text.
 */
#include "activity/blocked/BlockedRow.h"

#include "activity/discover/PersonRow.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

BlockedRow::BlockedRow(QJsonObject user, std::function<void()> onTap, QWidget *parent)
    : Tappable(parent), m_user(std::move(user)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("blockedRow"));
    setFixedHeight(PersonRow::kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes Qt repaint the row when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(12);
    row->addWidget(new BlockedMark(50, this));
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    m_name = new SafeText(displayName(m_user));
    m_name->setMaxLines(1);
    m_state = new SafeText;
    col->addStretch(1);
    col->addWidget(m_name);
    col->addWidget(m_state);
    col->addStretch(1);
    row->addLayout(col, 1);
    setAccessibleName(displayName(m_user));
    // Comes last because it styles both labels, which have to exist by then.
    _rebuild();
}

// Changes the name on screen and for screen readers together. The tap action stays the one given
// at construction, so an action that captured the first member would still act on that one.
void BlockedRow::setUser(const QJsonObject &user)
{
    m_user = user;
    m_name->setText(displayName(user));
    setAccessibleName(displayName(user));
}

QString BlockedRow::displayName(const QJsonObject &user)
{
    const QString nick = Json::str(user, u"nickname");
    return nick.isEmpty() ? Json::str(user, u"username") : nick;
}

void BlockedRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setStyle(ZomlyTheme::body(15, 800, pal.text));
    m_state->setText(I18n::t(QStringLiteral("Bloqueado")));
    m_state->setStyle(ZomlyTheme::body(12, 500, pal.muted));
}

void BlockedRow::paintEvent(QPaintEvent *) { PeopleRows::paintRow(this); }
