#pragma once
// A streamer's own agency, and the page of one agency.
#include "activity/HomePages.h"

class MyAgency : public PlainPage
{
    Q_OBJECT
public:
    explicit MyAgency(QWidget *parent = nullptr);
};

class AgencyDetail : public PlainPage
{
    Q_OBJECT
public:
    explicit AgencyDetail(const QString &agencyId, QWidget *parent = nullptr);
    const QString &agencyId() const { return m_id; }

private:
    QString m_id;
};
