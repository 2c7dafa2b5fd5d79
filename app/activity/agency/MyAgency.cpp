#include "activity/agency/MyAgency.h"

MyAgency::MyAgency(QWidget *parent)
    : PlainPage({.title = QStringLiteral("Minha agência"), .icon = Icons::groups}, parent)
{
    setObjectName(QStringLiteral("MyAgency"));
}

AgencyDetail::AgencyDetail(const QString &agencyId, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Agência"), .icon = Icons::groups}, parent), m_id(agencyId)
{
    setObjectName(QStringLiteral("AgencyDetail"));
}
