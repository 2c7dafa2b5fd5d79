#include "activity/agency/MyAgency.h"

#include "activity/agencySignup/AgencyReview.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>

MyAgency::MyAgency(QWidget *parent)
    : PlainPage({.title = QStringLiteral("Minha agência"), .icon = Icons::groups}, parent)
{
    setObjectName(QStringLiteral("MyAgency"));
}

namespace {

// Until the agency page is complete it shows the administrator's review block of the record.
QCoro::Task<void> showAgencyReviewBlock(QPointer<AgencyDetail> page, QString id)
{
    if (!page || !Session::isAdmin())
        co_return;
    auto call = Message::guard(page, Api::getOne(QStringLiteral("/agency/"), id));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!page || !Ui::mounted(page) || !reply || !reply->isObject())
        co_return;
    const QJsonObject record = reply->toObject();
    if (!Json::map(record.value(u"owner")))
        co_return;
    QWidget *body = page->body();
    for (QWidget *w : body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->hide();
    auto *holder = new QWidget;
    auto *col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    auto *review = new AgencyReview(record, nullptr);
    col->addWidget(review);
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new Contained(holder, 560));
    scroll->setObjectName(QStringLiteral("agencyReviewScroll"));
    if (auto *lay = qobject_cast<QBoxLayout *>(body->layout())) {
        lay->setContentsMargins(0, 0, 0, 0);
        while (QLayoutItem *it = lay->takeAt(0))
            delete it; // the placeholder's spacers and hidden icon
        lay->addWidget(scroll, 1);
    }
}

} // namespace

AgencyDetail::AgencyDetail(const QString &agencyId, QWidget *parent)
    : PlainPage({.title = QStringLiteral("Agência"), .icon = Icons::groups}, parent), m_id(agencyId)
{
    setObjectName(QStringLiteral("AgencyDetail"));
    showAgencyReviewBlock(QPointer<AgencyDetail>(this), agencyId);
}
