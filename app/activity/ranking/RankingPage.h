#pragma once
// The ranking page.
#include "activity/HomePages.h"

class RankingPage : public PlainPage
{
    Q_OBJECT
public:
    explicit RankingPage(QWidget *parent = nullptr);
};
