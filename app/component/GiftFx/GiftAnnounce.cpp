#include "component/GiftFx/GiftAnnounce.h"

#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Realtime.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

struct Page
{
    QPointer<QWidget> context;
    std::optional<QString> liveId;
    std::function<void(QString)> onOpen;
    int top = 98;
};

class Bar : public QWidget
{
public:
    Bar(QString text, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0xE6FF8A3D));
        g.setColorAt(1, QColor(0xE6FF2D78));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        Ui::paintIcon(p, QRectF(8, 0, 26, height()), LiveIcons::gift, Qt::white, 18);
        Ui::paintText(p, QRectF(38, 0, width() - 48, height()), m_text, ZomlyTheme::font(12, 800), Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && e->button() == Qt::LeftButton)
            m_onTap();
    }

private:
    QString m_text;
    std::function<void()> m_onTap;
};

struct State
{
    QList<Page> pages;
    std::optional<Realtime::HandlerId> sub;
    QList<QJsonObject> queue;
    QPointer<QWidget> bar;
    QTimer *timer = nullptr;
};

State &state()
{
    static State s;
    return s;
}

void prune()
{
    auto &pages = state().pages;
    pages.removeIf([](const Page &p) { return !p.context; });
}

void showNext()
{
    State &s = state();
    prune();
    if (s.bar || s.queue.isEmpty() || s.pages.isEmpty())
        return;
    const QJsonObject payload = s.queue.takeFirst();
    const Page page = s.pages.last();
    const QString target = LiveParts::textOf(payload.value(u"liveId")).value_or(QString());
    std::function<void()> tap;
    if (page.onOpen && !target.isEmpty() && target != page.liveId.value_or(QString())) {
        auto open = page.onOpen;
        tap = [open, target] { open(target); };
    }
    QWidget *host = page.context;
    auto *bar = new Bar(GiftAnnounce::textOf(payload), tap, host);
    const int w = std::min(host->width() - 24, 420);
    bar->setGeometry((host->width() - w) / 2, page.top, w, 36);
    bar->show();
    bar->raise();
    s.bar = bar;
    if (!s.timer) {
        s.timer = new QTimer;
        s.timer->setSingleShot(true);
        QObject::connect(s.timer, &QTimer::timeout, [] {
            if (state().bar)
                state().bar->deleteLater();
            state().bar = nullptr;
            showNext();
        });
    }
    s.timer->start(GiftAnnounce::kShowMs);
}

} // namespace

QString GiftAnnounce::textOf(const QJsonObject &payload)
{
    const QString sender = Format::safeText(Json::map(payload, u"user").value(u"nickname"));
    const QString gift = Format::safeText(Json::map(payload, u"gift").value(u"name"));
    const QString streamer = Format::safeText(Json::map(payload, u"streamer").value(u"nickname"));
    return I18n::t(QStringLiteral("{0} mandou {1} para {2}"), {sender, gift, streamer});
}

void GiftAnnounce::_onAnnounce(const QJsonValue &payload)
{
    const auto map = Json::map(payload);
    if (!map)
        return;
    state().queue << *map;
    while (state().queue.size() > 10)
        state().queue.removeFirst();
    showNext();
}

void GiftAnnounce::attach(QWidget *context, std::optional<QString> liveId, std::function<void(QString)> onOpen, int top)
{
    if (!context)
        return;
    State &s = state();
    prune();
    s.pages.removeIf([&](const Page &p) { return p.context == context; });
    s.pages << Page{context, std::move(liveId), std::move(onOpen), top};
    if (!s.sub)
        s.sub = Realtime::on(QStringLiteral("live:announce"), [](const QJsonValue &p) { _onAnnounce(p); });
}

void GiftAnnounce::detach(QWidget *context)
{
    State &s = state();
    s.pages.removeIf([&](const Page &p) { return !p.context || p.context == context; });
    if (!s.pages.isEmpty())
        return;
    if (s.sub)
        Realtime::off(QStringLiteral("live:announce"), *s.sub);
    s.sub.reset();
    s.queue.clear();
    if (s.timer)
        s.timer->stop();
    if (s.bar)
        s.bar->deleteLater();
    s.bar = nullptr;
}

int GiftAnnounce::pages()
{
    prune();
    return int(state().pages.size());
}

QWidget *GiftAnnounce::bar() { return state().bar; }
