/*
 * Shows a member's recent lives as a column of rows in a sheet. The constructor does all the work
 * once: it reads "recentLives" from the profile record, builds the labels and writes the same
 * texts to m_lines. showLiveHistory() wraps the view in a scrolling sheet and waits for it. There
 * is no request, so the rows are as recent as the record passed in.
 */
#include "activity/userProfile/LiveHistory.h"

#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/SheetScroll.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveSchedule.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr Icon kHistoryIcon = 0xe889;

class HistoryHandle : public QWidget
{
public:
    HistoryHandle() { setFixedSize(40, 4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::of(this).border2);
        // A radius of 2 is half of the height of 4, which gives the bar round ends.
        p.drawRoundedRect(rect(), 2, 2);
    }
};

class HistoryIcon : public QWidget
{
public:
    HistoryIcon() { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Ui::paintIcon(p, rect(), kHistoryIcon, ZomlyPalette::of(this).muted, 20);
    }
};
} // namespace

LiveHistory::LiveHistory(const QJsonObject &profile, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("liveHistory"));
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 10, 20, 24);
    col->setSpacing(10);
    col->addWidget(new HistoryHandle, 0, Qt::AlignHCenter);
    auto *title = new SafeText(I18n::t(QStringLiteral("Lives recentes")), ZomlyTheme::display(16, pal.text));
    col->addWidget(title);
    const QList<QJsonObject> lives = Json::maps(Json::list(profile, u"recentLives"));
    // With no lives the loop below adds nothing, so this sentence stands alone and m_lines stays
    // empty.
    if (lives.isEmpty()) {
        auto *none = new SafeText(I18n::t(QStringLiteral("Ainda não fez nenhuma live.")),
                                  ZomlyTheme::body(14, 500, pal.muted));
        none->setWordWrap(true);
        col->addWidget(none);
    }
    for (const QJsonObject &live : lives) {
        QString name = Json::str(live, u"title");
        if (name.isEmpty())
            name = I18n::t(QStringLiteral("Live sem título"));
        const QString when = Format::dateTime(live.value(u"startedAt"));
        const QString length = LiveSchedule::pastLiveDuration(Json::number(live, u"seconds"));
        // Joined from the very strings the labels get, with the replacement title already in
        // place.
        m_lines << name + QStringLiteral(" | ") + when + QStringLiteral(" | ") + length;

        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new HistoryIcon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *t = new SafeText(name, ZomlyTheme::body(14, 700, pal.text));
        t->setMaxLines(1);
        texts->addWidget(t);
        auto *w = new SafeText(when, ZomlyTheme::body(12, 500, pal.muted));
        w->setMaxLines(1);
        texts->addWidget(w);
        // The stretch gives the title and start the spare width, so the duration sits at the right
        // edge.
        row->addLayout(texts, 1);
        row->addWidget(new SafeText(length, ZomlyTheme::body(13, 700, pal.text)));
        col->addLayout(row);
    }
    // Takes the height left over and keeps the rows together at the top.
    col->addStretch(1);
}

QCoro::Task<void> showLiveHistory(QWidget *context, QJsonObject profile)
{
    // Without a widget to open over, the task ends at once and no sheet is made.
    if (!context)
        co_return;
    // The view copies what it shows into its labels and keeps no reference to the record.
    auto *sheet = tallSheetScroll(new LiveHistory(profile));
    auto open = Sheet::open(context, sheet, true, 0.8, ZomlyColors::bg2());
    co_await std::move(open);
}
