/*
 * Shows one live as a black page with a single body widget that is swapped as the state changes: a
 * spinner, a message with a button back, or the room. The constructor draws at once from the
 * record it is given; without one it starts load(), which fetches the record and ends in _show().
 * The body is decided in _show() alone, from m_live and m_error, so a new state is reached by
 * setting those two and calling it.
 */
#include "activity/live/LivePage.h"

#include "Navigator.h"
#include "Routes.h"
#include "activity/live/LiveRoom.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/I18n.h"

#include <QJsonValue>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A black page body with a centred spinner.
class Loading : public QWidget
{
public:
    explicit Loading(QWidget *parent) : QWidget(parent)
    {
        // At 40 ms a tick there are about 25 ticks a second, so the phase grows by roughly 25 *
        // 0.08 = 2 each second.
        m_tick.setInterval(40);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_phase += 0.08;
            update();
        });
        m_tick.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintSpinner(p, QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), Qt::white, 3, m_phase);
    }

private:
    QTimer m_tick;
    double m_phase = 0;
};

class BlackBody : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// Other lives are opened from inside a room, which stands below this page.
[[maybe_unused]] const bool g_livePageRoute =
    (Routes::defineLive([](const QString &liveId) { return new LivePage(liveId, std::nullopt, false); }), true);

} // namespace

LivePage::LivePage(const QString &liveId, std::optional<QVariantMap> live, bool ghost, QWidget *parent)
    : UiView(parent), m_liveId(liveId), m_ghost(ghost)
{
    // The cover must be counted before _show(), because a LiveRoom built there takes the current
    // count as its own level. The destructor takes this cover back.
    LiveFocus::cover();
    LiveFocus::raiseLiveOpened();
    if (live)
        m_live = QJsonObject::fromVariantMap(*live);
    m_inner = new BlackBody;
    auto *innerCol = new QVBoxLayout(m_inner);
    innerCol->setContentsMargins(0, 0, 0, 0);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new DarkWorld(m_inner, this));
    _show();
    if (!m_live) {
        // The page is handed over as a parameter, which the coroutine copies into its own frame; a
        // capture would die with the temporary lambda at the first wait.
        [](QPointer<LivePage> self) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->load();
            } catch (...) {
            }
        }(this);
    }
}

LivePage::~LivePage() { LiveFocus::uncover(); }

LiveRoom *LivePage::room() const { return static_cast<LiveRoom *>(m_room.data()); }

QCoro::Task<void> LivePage::load()
{
    QPointer<LivePage> self(this);
    try {
        const QJsonValue reply = co_await Api::get(QStringLiteral("/live/%1").arg(Api::seg(m_liveId)));
        // The page may be closed while the request is pending, so no member is touched after the
        // wait until this check has passed.
        if (!self)
            co_return;
        m_live = reply.toObject();
        if (!reply.isObject()) {
            m_live.reset();
            m_error = Api::defaultMessage();
        }
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_error = e.message;
    } catch (...) {
        // Any other failure would leave the spinner forever: show the generic error with "Voltar".
        if (!self)
            co_return;
        m_error = Api::defaultMessage();
    }
    _show();
}

void LivePage::_rebuild() {}

void LivePage::_show()
{
    Shown want = Shown::loading;
    if (m_live)
        want = m_live->value(u"status").toString() == u"ENDED" ? Shown::ended : Shown::room;
    else if (m_error)
        want = Shown::error;
    // Keeping the body when the state is the same avoids tearing down a running room and joining
    // it again.
    if (want == m_shown)
        return;
    m_shown = want;
    delete m_body;
    m_body = nullptr;
    auto back = [this] { Navigator::close(this); };
    switch (want) {
    case Shown::none:
    case Shown::loading:
        m_body = new Loading(m_inner);
        break;
    case Shown::error:
    case Shown::ended: {
        // The error branch is reached only when m_error holds a value, so reading it here is
        // valid.
        const QString text = want == Shown::ended ? I18n::t(QStringLiteral("Esta live terminou")) : *m_error;
        auto *button = new GhostButton({I18n::t(QStringLiteral("Voltar")), back});
        m_body = new EmptyState({LiveIcons::liveOff, text, {}, button}, m_inner);
        break;
    }
    case Shown::room: {
        LiveRoomParams params;
        params.live = *m_live;
        // Active and not a preview: the room enters in its own constructor instead of waiting for
        // a join().
        params.active = true;
        params.preview = false;
        params.onClose = back;
        params.ghost = m_ghost;
        m_body = new LiveRoom(std::move(params), m_inner);
        m_room = m_body;
        break;
    }
    }
    m_inner->layout()->addWidget(m_body);
    m_body->show();
}
