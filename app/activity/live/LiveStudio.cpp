#include "activity/live/LiveStudio.h"

#include "Navigator.h"
#include "activity/live/LiveStudioClock.h"
#include "activity/live/LiveStudioState.h"
#include "activity/live/LiveStudioView.h"
#include "activity/photo/Photo.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Chrome.h"
#include "util/I18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<void> openStudio(QWidget *context, bool replace)
{
    QPointer<QWidget> ctx(context);
    const bool ok = co_await Photo::ensure(context);
    if (!ok || !ctx || !Ui::mounted(ctx))
        co_return;
    Navigator *nav = Navigator::ofOrRoot(ctx);
    if (!nav)
        co_return;
    if (replace)
        nav->replace(new LiveStudio);
    else
        nav->push(new LiveStudio);
}

LiveStudio::LiveStudio(LiveClock *clock, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("LiveStudio"));
    m_state = new LiveStudioState(this, clock ? *clock : LiveClock::system());
    m_view = new StudioView(m_state);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DarkWorld(m_view));
    connect(m_state, &LiveStudioState::changed, this, [this] { refresh(); });
    m_state->openCamera();
}

LiveStudio::~LiveStudio()
{
    m_state->dispose();
    m_view->detachState();
}

void LiveStudio::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    if (m_guarded)
        return;
    if (Navigator *nav = Navigator::of(this)) {
        m_guarded = true;
        QPointer<LiveStudio> self(this);
        // On air the back gesture asks to end the live instead of leaving it.
        nav->setPopGuard(this, [self]() -> QCoro::Task<bool> {
            if (self && self->m_state->onAir() && !self->m_state->ended) {
                self->m_state->end();
                co_return false;
            }
            co_return true;
        });
    }
    refresh();
}

void LiveStudio::refresh()
{
    LiveStudioState *s = m_state;
    if (!s->onAir())
        s->clearPage = 0;
    if (s->onAir() && !s->ended && Navigator::of(this))
        LiveFocus::liveRoute(s->level, this, this, I18n::t(QStringLiteral("Você está ao vivo")));
    else
        LiveFocus::forgetRoute(s->level, this);
    m_view->refresh();
}

namespace {

class SummaryBox : public UiView
{
public:
    SummaryBox(const std::optional<QString> &message, const QList<QPair<QString, QString>> &rows)
    {
        setObjectName(QStringLiteral("LiveSummary"));
        const ZomlyPalette &pal = ZomlyPalette::dark();
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 16);
        col->setSpacing(0);
        col->addWidget(new SafeText(I18n::t(QStringLiteral("Live encerrada")), ZomlyTheme::display(18, pal.text)));
        col->addSpacing(12);
        if (message) {
            col->addWidget(new SafeText(*message, ZomlyTheme::body(14, 400, pal.muted)));
            col->addSpacing(12);
        }
        for (const auto &[label, value] : rows) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 4, 0, 4);
            row->addWidget(new SafeText(label, ZomlyTheme::body(14, 400, pal.muted)), 1);
            row->addWidget(new SafeText(value, ZomlyTheme::body(14, 700, pal.text)));
            col->addLayout(row);
        }
        col->addSpacing(12);
        auto *close = new QPushButton(I18n::t(QStringLiteral("Fechar")));
        close->setObjectName(QStringLiteral("summaryClose"));
        close->setFlat(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:700;padding:8px 12px;border:none;}")
                                 .arg(ZomlyPalette::primary.name()));
        connect(close, &QPushButton::clicked, this, [this] { Navigator::close(this); });
        auto *bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(close);
        col->addLayout(bottom);
        setMinimumWidth(300);
    }
};

class ChoiceSheet : public UiView
{
public:
    explicit ChoiceSheet(const QList<QPair<QString, QString>> &tiles)
    {
        setObjectName(QStringLiteral("StudioChoices"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 16, 12, 16);
        col->setSpacing(4);
        for (const auto &[key, label] : tiles) {
            auto *b = new QPushButton(label);
            b->setObjectName(key);
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral(
                "QPushButton{color:#F7F2F8;text-align:left;padding:12px 16px;border:none;font-size:15px;}"
                "QPushButton:hover{background:rgba(255,255,255,0.06);border-radius:12px;}"));
            const QString k = key;
            connect(b, &QPushButton::clicked, this, [this, k] { Navigator::close(this, k); });
            col->addWidget(b);
        }
    }
};

} // namespace

QCoro::Task<void> LiveStudio::showSummary(QWidget *context, std::optional<QString> message,
                                          QList<QPair<QString, QString>> rows)
{
    auto *box = new SummaryBox(message, rows);
    co_await Dialog::open(context, new DarkWorld(box), false);
}

QCoro::Task<QString> LiveStudio::showChoices(QWidget *context, QList<QPair<QString, QString>> tiles)
{
    const QVariant v = co_await Sheet::open(context, new DarkWorld(new ChoiceSheet(tiles)));
    co_return v.toString();
}
