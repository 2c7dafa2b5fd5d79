#include "activity/ranking/RankingPage.h"

RankingPage::RankingPage(QWidget *parent)
    : PlainPage({.title = QStringLiteral("Ranking"), .icon = Icons::star}, parent)
{
    setObjectName(QStringLiteral("RankingPage"));
}
