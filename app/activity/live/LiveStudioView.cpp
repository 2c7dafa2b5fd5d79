#include "activity/live/LiveStudioView.h"
#include "activity/live/LiveRoomView.h"

#include "Navigator.h"
#include "activity/live/LiveStudio.h"
#include "activity/live/LiveStudioState.h"
#include "component/AudioSettings.h"
#include "component/Guests/GuestHostSheet.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LivePills.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveMedia.h"
#include "util/Session.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// Material Icons code points the studio uses beyond the shared set.
namespace Glyph {
constexpr Icon mic = 0xe029;
constexpr Icon micOff = 0xe02b;
constexpr Icon videocam = 0xe04b;
constexpr Icon videocamOff = 0xe04c;
constexpr Icon cameraSwitch = 0xefeb;
constexpr Icon equalizer = 0xe01d;
constexpr Icon sparkles = 0xe65f;
constexpr Icon bolt = 0xea0b;
constexpr Icon people = 0xe7fb;
constexpr Icon flag = 0xe153;
constexpr Icon heart = 0xe87d;
constexpr Icon title = 0xe264;
constexpr Icon broadcast = 0xe51e;
constexpr Icon eye = 0xe8f4;
constexpr Icon send = 0xe163;
} // namespace Glyph

constexpr int kRound = 44;
constexpr int kButtonWidth = 96; // room for the longest label under the circle

// A circular control with its label under it; the live gradient when highlighted; an optional red count.
class RoundButton : public UiView
{
public:
    RoundButton(std::function<void()> onTap, QWidget *parent) : UiView(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    void set(Icon icon, const QString &label, bool highlighted = false, int badge = 0)
    {
        m_icon = icon;
        m_label = label;
        m_highlighted = highlighted;
        m_badge = badge;
        setToolTip(label);
        update();
    }
    QString label() const { return m_label; }
    bool highlighted() const { return m_highlighted; }
    int badge() const { return m_badge; }
    QSize sizeHint() const override { return {kButtonWidth, m_compact ? kRound : kRound + 18}; }
    void setCompact(bool c) { m_compact = c; }
    void setLeftAligned(bool l) { m_leftAligned = l; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(m_leftAligned ? 4 : width() - kRound - 4, 0, kRound, kRound);
        if (m_highlighted)
            p.setBrush(ZomlyPalette::liveGradient.over(circle));
        else
            p.setBrush(QColor(0, 0, 0, 110));
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.drawEllipse(circle);
        Ui::paintIcon(p, circle, m_icon, Qt::white, 22);
        if (m_badge > 0) {
            const QRectF b(circle.right() - 14, circle.top() - 2, 18, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE5, 0x39, 0x35));
            p.drawEllipse(b);
            Ui::paintText(p, b, QString::number(m_badge), ZomlyTheme::font(11, 800), Qt::white, Qt::AlignCenter);
        }
        if (!m_compact) {
            // Centred under the circle, moved inwards where the window edge would cut it.
            const QFont f = ZomlyTheme::font(10, 600);
            const double tw = std::min<double>(QFontMetricsF(f).horizontalAdvance(m_label) + 2, width());
            const double left = std::clamp(circle.center().x() - tw / 2, 0.0, width() - tw);
            const QRectF box(left, kRound + 2, tw, 16);
            Ui::paintText(p, box.translated(0, 1), m_label, f, QColor(0, 0, 0, 170), Qt::AlignCenter);
            Ui::paintText(p, box, m_label, f, QColor(255, 255, 255, 235), Qt::AlignCenter);
        }
    }

private:
    std::function<void()> m_onTap;
    Icon m_icon = Icons::none;
    QString m_label;
    bool m_highlighted = false;
    bool m_compact = false;
    bool m_leftAligned = false;
    int m_badge = 0;
};

// The streamer's own camera, cover-fit and mirrored like a mirror for the front camera.
class StageVideo : public QWidget
{
public:
    explicit StageVideo(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_timer.start(40);
    }
    LivePublisher *publisher = nullptr;
    bool background = false; // the decorative background in place of the picture
    bool talk = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x0B, 0x07, 0x10));
        if (background || !publisher) {
            paintGlows(p);
            return;
        }
        QImage img = publisher->renderer->lastFrame();
        if (img.isNull())
            return;
        if (publisher->frontCamera)
            img = img.mirrored(true, false);
        const QSize s = img.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), img);
    }

private:
    void glow(QPainter &p, QPointF at, double r, QColor c)
    {
        QRadialGradient g(at, r);
        g.setColorAt(0, c);
        c.setAlpha(0);
        g.setColorAt(1, c);
        p.fillRect(rect(), g);
    }
    void paintGlows(QPainter &p)
    {
        const double w = width(), h = height(), r = std::max(w, h) * 0.6;
        if (talk) {
            glow(p, {w * 0.5, h * 0.2}, r, QColor(0xFF, 0x3D, 0x8B, 90));
            glow(p, {0, h}, r, QColor(0x3D, 0x7B, 0xFF, 80));
            glow(p, {w, h * 0.55}, r, QColor(0xFF, 0xB3, 0x00, 70));
        } else {
            glow(p, {0, 0}, r, QColor(0xFF, 0x3D, 0x8B, 90));
            glow(p, {w, h}, r, QColor(0xFF, 0x8A, 0x00, 80));
        }
    }
    QTimer m_timer;
};

// 60 % black at the top to clear at 18 %, clear to 55 %, then to 70 % black at the bottom.
class Shade : public QWidget
{
public:
    explicit Shade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 153));
        g.setColorAt(0.18, QColor(0, 0, 0, 0));
        g.setColorAt(0.55, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 178));
        p.fillRect(rect(), g);
    }
};

class CameraCover : public QWidget
{
public:
    explicit CameraCover(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        Ui::paintIcon(p, QRectF(rect()), Glyph::videocamOff, QColor(255, 255, 255, 120), 72);
    }
};

// A dark rounded pill with an optional coloured icon before its text.
class StudioPill : public QWidget
{
public:
    StudioPill(Icon icon, QColor iconColor, QWidget *parent, std::function<void()> onTap = {})
        : QWidget(parent), m_icon(icon), m_color(iconColor), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, !m_onTap);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    void setText(const QString &t)
    {
        m_text = t;
        update();
    }
    QString text() const { return m_text; }
    int widthFor(int max) const
    {
        const QFontMetrics fm(ZomlyTheme::font(12.5, 600));
        return std::min(max, fm.horizontalAdvance(m_text) + (m_icon ? 44 : 28));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->pos()))
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        double x = 14;
        if (m_icon) {
            Ui::paintIcon(p, QRectF(10, 0, 18, height()), m_icon, m_color, 16);
            x = 30;
        }
        Ui::paintText(p, QRectF(x, 0, width() - x - 12, height()), m_text, ZomlyTheme::font(12.5, 600), Qt::white);
    }

private:
    Icon m_icon;
    QColor m_color;
    std::function<void()> m_onTap;
    QString m_text;
};

// The chat of the live, newest at the bottom; a long press (or a right click) opens a line's options.
class ChatList : public QWidget
{
public:
    explicit ChatList(LiveStudioState *state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        setObjectName(QStringLiteral("chatList"));
        m_hold.setSingleShot(true);
        m_hold.setInterval(500);
        connect(&m_hold, &QTimer::timeout, this, [this] { openAt(m_pressAt); });
    }
    void detach() { m_state = nullptr; }
    LiveEventPtr lineAt(QPoint pos) const
    {
        for (const auto &[box, line] : m_boxes)
            if (box.contains(pos))
                return line;
        return nullptr;
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        m_pressAt = e->pos();
        if (e->button() == Qt::RightButton)
            openAt(e->pos());
        else
            m_hold.start();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A short press is a tap: the author's profile.
        const bool tap = m_hold.isActive() && e->button() == Qt::LeftButton;
        m_hold.stop();
        if (tap && m_state)
            if (LiveEventPtr line = lineAt(e->pos()); line && !line->isSystem() && !line->user.isEmpty())
                m_state->openMini(line->user);
    }
    void paintEvent(QPaintEvent *) override
    {
        m_boxes.clear();
        if (!m_state)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont nameFont = ZomlyTheme::font(13, 800), textFont = ZomlyTheme::font(13, 500);
        const QFontMetrics nfm(nameFont), tfm(textFont);
        double y = height();
        const auto &lines = m_state->lines;
        for (int i = int(lines.size()) - 1; i >= 0 && y > 0; --i) {
            const LiveEventPtr &l = lines.at(i);
            const QString name = l->isSystem() ? QString() : l->nickname();
            QString text = Format::safeText(l->text);
            if (l->isGift())
                text = I18n::t(QStringLiteral("enviou")) + u' ' + l->giftName() +
                       (l->count > 1 ? QStringLiteral(" x%1").arg(l->count) : QString());
            const double nameW = name.isEmpty() ? 0 : nfm.horizontalAdvance(name) + 6;
            const double maxText = std::max(40.0, width() - 20 - nameW);
            const QRect tr = tfm.boundingRect(QRect(0, 0, int(maxText), 2000), Qt::TextWordWrap, text);
            const double h = std::max(tr.height(), nfm.height()) + 10;
            const double w = std::min<double>(width(), nameW + tr.width() + 20);
            y -= h;
            const QRectF box(0, y, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(l->isSystem() ? QColor(255, 179, 0, 40) : QColor(0, 0, 0, 90));
            p.drawRoundedRect(box, 12, 12);
            if (!name.isEmpty()) {
                p.setFont(nameFont);
                p.setPen(l->isGift() ? QColor(0xFF, 0xC1, 0x07) : QColor(0xFF, 0xB0, 0xD0));
                p.drawText(QRectF(10, y + 5, nameW, nfm.height()), Qt::AlignLeft | Qt::AlignTop, name);
            }
            p.setFont(textFont);
            p.setPen(l->isSystem() ? QColor(0xFF, 0xD5, 0x80) : QColor(255, 255, 255, 235));
            p.drawText(QRectF(10 + nameW, y + 5, maxText, tr.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            m_boxes.append({box.toRect(), l});
            y -= 4;
        }
    }

private:
    void openAt(QPoint pos)
    {
        if (m_state)
            if (LiveEventPtr line = lineAt(pos))
                m_state->chatOptions(line);
    }
    LiveStudioState *m_state;
    QTimer m_hold;
    QPoint m_pressAt;
    QList<QPair<QRect, LiveEventPtr>> m_boxes;
};

} // namespace

StudioView::StudioView(LiveStudioState *state, QWidget *parent) : UiView(parent), m_state(state)
{
    setObjectName(QStringLiteral("StudioView"));
    const ZomlyPalette &pal = ZomlyPalette::dark();

    auto *stage = new StageVideo(this);
    stage->publisher = state->publisher;
    m_stage = stage;
    m_cover = new CameraCover(this);
    m_shade = new Shade(this);

    m_waiting = new QWidget(this);
    m_errorTitle = new SafeText(I18n::t(QStringLiteral("Câmera indisponível")), ZomlyTheme::display(18, Qt::white), m_waiting);
    m_errorTitle->setAlignment(Qt::AlignCenter);
    m_errorText = new SafeText({}, ZomlyTheme::body(13.5, 400, pal.muted), m_waiting);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_retry = new GhostButton({I18n::t(QStringLiteral("Tentar de novo")), [this] {
                                   if (!m_state)
                                       return;
                                   m_state->cameraError.reset();
                                   m_state->openCamera();
                                   refresh();
                               }},
                              m_waiting);
    m_retry->setObjectName(QStringLiteral("retryButton"));

    // Preview panel.
    m_panel = new QWidget(this);
    m_readyTitle = new SafeText(I18n::t(QStringLiteral("Pronto para entrar ao vivo?")), ZomlyTheme::display(24, Qt::white), m_panel);
    m_readyTitle->setAlignment(Qt::AlignCenter);
    m_readyTitle->setWordWrap(true);
    m_readyTitle->setMaxLines(2);
    m_titleText = new TextController(QString(), this);
    connect(m_titleText, &TextController::changed, this, [this](const QString &t) {
        if (m_state)
            m_state->title = t;
    });
    m_titleField = new Field({.controller = m_titleText, .hint = I18n::t(QStringLiteral("Título da live (opcional)")),
                              .icon = Glyph::title, .maxLength = 100},
                             m_panel);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_start = new GradientButton({.label = I18n::t(QStringLiteral("Iniciar live")), .icon = Glyph::broadcast,
                                  .gradient = ZomlyPalette::liveGradient},
                                 m_panel);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_status = new SafeText({}, ZomlyTheme::body(12.5, 500, QColor(255, 255, 255, 200)), m_panel);
    m_status->setAlignment(Qt::AlignCenter);

    // On air.
    m_topBar = new QWidget(this);
    m_avatar = new Avatar({.size = 38}, m_topBar);
    m_nickname = new SafeText({}, ZomlyTheme::body(14, 800, Qt::white), m_topBar);
    m_badge = new LiveBadge(m_topBar);
    m_clock = new SafeText({}, ZomlyTheme::body(12, 700, QColor(255, 255, 255, 220)), m_topBar);
    m_viewersPill = new StudioPill(Glyph::eye, Qt::white, m_topBar, [this] {
        if (m_state)
            m_state->openViewers();
    });
    m_viewersPill->setObjectName(QStringLiteral("viewersPill"));
    m_reconnecting = new StudioPill(Icons::none, Qt::white, this);
    static_cast<StudioPill *>(m_reconnecting)->setText(I18n::t(QStringLiteral("Reconectando o vídeo...")));
    m_invite = new StudioPill(Glyph::bolt, QColor(0xFF, 0xB3, 0x00), this);
    m_chat = new ChatList(state, this);
    m_giftBanner = new GiftBanner(this);
    m_entryBanner = new EntryBanner(this);
    m_chatInput = new QLineEdit(this);
    m_chatInput->setObjectName(QStringLiteral("chatInput"));
    m_chatInput->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(0,0,0,0.45);color:white;border:1px solid "
                                              "rgba(255,255,255,0.15);border-radius:20px;padding:0 16px;font-size:14px;}"));
    connect(m_chatInput, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_chatInput->text().trimmed();
        if (text.isEmpty() || !m_state)
            return;
        QPointer<QLineEdit> input(m_chatInput);
        [](LiveStudioState *s, QString text, QPointer<QLineEdit> input) -> QCoro::Task<void> {
            QPointer<LiveStudioState> alive(s);
            const bool ok = co_await s->sendChat(text);
            if (ok && input && input->text().trimmed() == text)
                input->clear();
        }(m_state, text, input);
    });
    m_hint = new SafeText(I18n::t(QStringLiteral(
                              "Toque e segure numa mensagem para fixar, silenciar, tirar da live ou escolher moderador.")),
                          ZomlyTheme::body(11.5, 500, QColor(255, 255, 255, 150)), this);
    m_hint->setWordWrap(true);
    m_hint->setMaxLines(2);

    for (const QString &key : {QStringLiteral("close"), QStringLiteral("end"), QStringLiteral("guests"),
                               QStringLiteral("battle"), QStringLiteral("goals"), QStringLiteral("members"),
                               QStringLiteral("effects"), QStringLiteral("flip"), QStringLiteral("mic"),
                               QStringLiteral("sound"), QStringLiteral("camera")})
        m_buttons.insert(key, _button(key));
    refresh();
}

StudioView::~StudioView() { detachState(); }

void StudioView::detachState()
{
    static_cast<ChatList *>(m_chat)->detach();
    static_cast<StageVideo *>(m_stage)->publisher = nullptr;
    m_state = nullptr;
}

QWidget *StudioView::_button(const QString &key)
{
    auto *b = new RoundButton(
        [this, key] {
            LiveStudioState *s = m_state;
            if (!s)
                return;
            if (key == u"close") {
                Navigator::close(s->studio);
            } else if (key == u"end") {
                s->end();
            } else if (key == u"flip") {
                [](QPointer<LiveStudioState> s) -> QCoro::Task<void> {
                    LivePublisher *pub = s->publisher;
                    QPointer<LivePublisher> alive(pub);
                    co_await pub->switchCamera();
                    if (s && alive)
                        s->changed();
                }(s);
            } else if (key == u"mic") {
                s->setMedia(!s->publisher->mic, std::nullopt);
            } else if (key == u"camera") {
                s->setMedia(std::nullopt, !s->publisher->video);
            } else if (key == u"sound") {
                QPointer<LiveStudioState> alive(s);
                showAudioSettings(s->studio, [alive]() -> QCoro::Task<void> {
                    if (alive && alive->publisher)
                        co_await alive->publisher->changeInput();
                });
            } else if (key == u"guests") {
                s->openGuests();
            } else if (key == u"battle") {
                s->openBattle();
            } else if (key == u"goals") {
                s->openGoals();
            } else if (key == u"members") {
                s->openMembers();
            } else if (key == u"effects") {
                s->openEffects();
            }
        },
        this);
    b->setObjectName(key + QStringLiteral("Button"));
    return b;
}

QStringList StudioView::_controlKeys(bool onAir) const
{
    if (onAir)
        return {"guests", "battle", "goals", "members", "effects", "flip", "mic", "sound", "camera"};
    return {"effects", "flip", "mic", "sound", "camera"};
}

QString StudioView::statusText() const { return m_status->text(); }
bool StudioView::cameraCoverShown() const { return m_cover->isVisible(); }
QString StudioView::chatHint() const { return m_hint->text(); }

void StudioView::refresh()
{
    LiveStudioState *s = m_state;
    if (!s)
        return;
    const bool onAir = s->onAir();
    LivePublisher *pub = s->publisher;
    const bool fullHost = !s->battle && (!s->guests || s->guests->fullScreenHost());
    auto *stage = static_cast<StageVideo *>(m_stage);
    stage->publisher = pub;
    stage->background = !s->cameraReady || !fullHost;
    stage->talk = !s->battle && s->guests && s->guests->talk();
    m_cover->setVisible(s->cameraReady && fullHost && pub && !pub->video);
    m_waiting->setVisible(!s->cameraReady);
    const bool failed = s->cameraError.has_value();
    m_errorTitle->setVisible(failed);
    m_errorText->setVisible(failed);
    m_retry->setVisible(failed);
    m_errorText->setText(s->cameraError.value_or(QString()));

    // Preview.
    m_panel->setVisible(!onAir);
    m_start->setParams({.label = I18n::t(QStringLiteral("Iniciar live")),
                        .onTap = s->cameraReady ? std::function<void()>([this] {
                            if (m_state)
                                m_state->start();
                        })
                                                : std::function<void()>(),
                        .busy = s->starting,
                        .icon = Glyph::broadcast,
                        .gradient = ZomlyPalette::liveGradient});
    m_status->setText(s->starting ? s->status.value_or(QString())
                                  : I18n::t(QStringLiteral("Seus seguidores recebem um aviso quando a live começar.")));

    // On air.
    m_topBar->setVisible(onAir);
    m_chat->setVisible(onAir);
    m_chatInput->setVisible(onAir);
    m_hint->setVisible(onAir);
    m_giftBanner->set(s->giftBanner, s->giftBanner ? s->gifts().comboOf(s->giftBanner) : 1, s->myId(), s->myNickname());
    m_giftBanner->setVisible(onAir && s->giftBanner);
    m_entryBanner->set(s->entryBanner);
    m_entryBanner->setVisible(onAir && s->entryBanner.has_value());
    m_reconnecting->setVisible(onAir && s->reconnecting);
    m_invite->setVisible(onAir && s->invite().has_value());
    if (s->invite())
        static_cast<StudioPill *>(m_invite)->setText(s->inviteText(*s->invite()));
    if (onAir) {
        m_avatar->setParams({.nickname = s->myNickname(),
                             .pictureUrl = Session::instance().user ? Json::str(*Session::instance().user, u"pictureUrl") : QString(),
                             .size = 38});
        m_nickname->setText(s->myNickname());
        QString line = LiveStudioState::durationText(s->onAirSeconds());
        if (s->likes > 0)
            line += QStringLiteral("  ♥ ") + Format::compact(s->likes);
        m_clock->setText(line);
        static_cast<StudioPill *>(m_viewersPill)->setText(Format::compact(s->viewers));
    }

    // Controls.
    const QStringList keys = _controlKeys(onAir);
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        auto *b = static_cast<RoundButton *>(it.value());
        const QString &k = it.key();
        bool visible = keys.contains(k) && s->cameraReady;
        if (k == u"close")
            visible = !onAir;
        if (k == u"end")
            visible = onAir;
        b->setVisible(visible);
        b->setCompact(k == u"end");
        b->setLeftAligned(k == u"close");
        if (k == u"close")
            b->set(Icons::close, I18n::t(QStringLiteral("Fechar")));
        else if (k == u"end")
            b->set(Icons::close, I18n::t(QStringLiteral("Encerrar live")), true);
        else if (k == u"guests")
            b->set(Icons::groups, I18n::t(QStringLiteral("Convidados")),
                   !s->guestRequests.isEmpty() || (s->guests && !s->guests->guests.isEmpty()),
                   int(s->guestRequests.size()));
        else if (k == u"battle") {
            const QString st = s->battle ? Json::str(*s->battle, u"status") : QString();
            const bool scoring = st == u"ACTIVE" || st == u"RESULT";
            b->set(s->battle && !scoring ? Glyph::people : Glyph::bolt, s->battleLabel(), s->battle || s->invite());
        } else if (k == u"goals")
            b->set(Glyph::flag, I18n::t(QStringLiteral("Metas de presentes")), !s->goals.isEmpty());
        else if (k == u"members")
            b->set(Glyph::heart, I18n::t(QStringLiteral("Membros")));
        else if (k == u"effects")
            b->set(Glyph::sparkles, I18n::t(QStringLiteral("Efeitos")), LiveLook::instance().any());
        else if (k == u"flip")
            b->set(Glyph::cameraSwitch, I18n::t(QStringLiteral("Virar câmera")));
        else if (k == u"mic")
            b->set(pub && pub->mic ? Glyph::mic : Glyph::micOff,
                   pub && pub->mic ? I18n::t(QStringLiteral("Desligar microfone")) : I18n::t(QStringLiteral("Ligar microfone")));
        else if (k == u"sound")
            b->set(Glyph::equalizer, I18n::t(QStringLiteral("Som da live")));
        else if (k == u"camera")
            b->set(pub && pub->video ? Glyph::videocam : Glyph::videocamOff,
                   pub && pub->video ? I18n::t(QStringLiteral("Desligar câmera")) : I18n::t(QStringLiteral("Ligar câmera")));
    }
    _layout();
    m_chat->update();
    update();
}

void StudioView::resizeEvent(QResizeEvent *) { _layout(); }

void StudioView::_layout()
{
    if (!m_state)
        return;
    const LiveStudioState *s = m_state;
    const QRect r = rect();
    const int W = r.width(), H = r.height();
    m_stage->setGeometry(r);
    m_cover->setGeometry(r);
    m_shade->setGeometry(r);
    m_stage->lower();

    // Opening the camera / failed.
    m_waiting->setGeometry(r);
    const int ew = std::min(W - 48, 360);
    m_errorTitle->setGeometry((W - ew) / 2, H / 2 - 70, ew, 28);
    m_errorText->setGeometry((W - ew) / 2, H / 2 - 36, ew, 54);
    m_retry->setGeometry((W - 200) / 2, H / 2 + 26, 200, GhostButton::kHeight);

    const int pad = 16;
    const bool onAir = s->onAir();
    const QStringList keys = _controlKeys(onAir);
    const int step = onAir ? 58 : 64;

    if (!onAir) {
        m_buttons.value("close")->setGeometry(pad - 4, pad, kButtonWidth, kRound + 18);
        int y = pad;
        for (const QString &k : keys) {
            m_buttons.value(k)->setGeometry(W - pad + 4 - kButtonWidth, y, kButtonWidth, kRound + 18);
            y += step;
        }
        const int pw = std::min(W - 2 * pad, 460);
        const int th = std::max(34, m_readyTitle->heightForWidth(pw));
        const int ph = th + 12 + 56 + 12 + GradientButton::kHeight + 8 + 36;
        m_panel->setGeometry((W - pw) / 2, H - ph - 24, pw, ph);
        m_readyTitle->setGeometry(0, 0, pw, th);
        m_titleField->setGeometry(0, th + 12, pw, 56);
        m_start->setGeometry(0, th + 12 + 56 + 12, pw, GradientButton::kHeight);
        m_status->setGeometry(0, th + 12 + 56 + 12 + GradientButton::kHeight + 8, pw, 36);
        update();
        return;
    }

    // Top bar.
    m_topBar->setGeometry(pad, pad, W - 2 * pad, 48);
    m_avatar->setGeometry(0, 2, 44, 44);
    const int nameW = std::max(80, std::min(220, W - 2 * pad - 44 - 8 - 150));
    m_nickname->setGeometry(52, 2, nameW, 22);
    m_badge->setGeometry(52, 26, m_badge->sizeHint().width(), 18);
    m_clock->setGeometry(52 + m_badge->sizeHint().width() + 6, 25, nameW, 20);
    const int vw = static_cast<StudioPill *>(m_viewersPill)->widthFor(90);
    m_viewersPill->setGeometry(W - 2 * pad - 44 - 10 - vw, 9, vw, 30);
    m_buttons.value("end")->setGeometry(W - pad + 4 - kButtonWidth, pad + 2, kButtonWidth, kRound);
    int y = pad + 56;
    if (m_reconnecting->isVisible()) {
        auto *pill = static_cast<StudioPill *>(m_reconnecting);
        const int pw = pill->widthFor(W - 2 * pad);
        pill->setGeometry((W - pw) / 2, y, pw, 30);
        y += 36;
    }
    if (m_invite->isVisible()) {
        auto *pill = static_cast<StudioPill *>(m_invite);
        const int pw = pill->widthFor(W - 2 * pad);
        pill->setGeometry((W - pw) / 2, y, pw, 30);
    }

    // Bottom: chat and controls side by side, the input and the hint below.
    const int hintH = std::max(20, m_hint->heightForWidth(W - 2 * pad)), inputH = 40;
    const int bottom = H - pad;
    m_hint->setGeometry(pad, bottom - hintH, W - 2 * pad, hintH);
    m_chatInput->raise();
    m_chatInput->setGeometry(pad, bottom - hintH - inputH - 4, W - 2 * pad, inputH);
    const int areaBottom = bottom - hintH - inputH - 12;
    int cy = areaBottom;
    for (int i = int(keys.size()) - 1; i >= 0; --i) {
        cy -= step;
        m_buttons.value(keys.at(i))->setGeometry(W - pad + 4 - kButtonWidth, cy, kButtonWidth, kRound + 18);
    }
    const double share = LiveRoomView::chatShare(s->battle.has_value(), s->guests && !s->guests->fullScreenHost());
    const int chatH = int(H * share);
    const int chatW = std::min(W - 2 * pad - 44 - 26 - 10, 420);
    m_chat->setGeometry(pad, areaBottom - chatH, chatW, chatH);
    // Banners stack above the chat, the entry nearest to it.
    int by = areaBottom - chatH - 6;
    if (m_entryBanner->isVisible()) {
        m_entryBanner->setGeometry(pad, by - 30, std::min(chatW, m_entryBanner->sizeHint().width()), 30);
        by -= 36;
    }
    if (m_giftBanner->isVisible())
        m_giftBanner->setGeometry(pad, by - 52, std::min(chatW, 300), 52);
    update();
}
