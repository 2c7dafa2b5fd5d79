/*
 * Runs the posting flow and draws the home screen's video tab. postVideo asks the service for the
 * length limit, lets the member pick a file and opens the page for it, ending quietly once its
 * widget is gone. HomeFeed shows two centred texts and goes back to its start when homeAgain
 * counts up. That step and becoming active both end in _rebuild, which also resets the shared
 * video state.
 */
#include "activity/homeFeed/HomeFeed.h"

#include "Navigator.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

QCoro::Task<void> postVideo(QWidget *context)
{
    // The widget may be destroyed during any co_await below, so it is held weakly and tested again
    // after each one.
    QPointer<QWidget> ctx(context);
    int maxSeconds = 60;
    try {
        const QJsonValue limits = co_await Api::get(QStringLiteral("/video/limits"));
        // A reply that is no object keeps the 60 seconds set above.
        if (limits.isObject())
            maxSeconds = int(Json::integer(limits.toObject(), u"maxSeconds", 60));
    } catch (...) {
        if (ctx)
            Message::error(ctx, std::current_exception());
        co_return;
    }
    if (!ctx || !VideoPicker::pick)
        co_return;
    std::optional<QString> file;
    try {
        file = co_await VideoPicker::pick(ctx, maxSeconds);
    } catch (...) {
        if (ctx)
            Message::show(ctx, I18n::t(QStringLiteral(
                                   "Não conseguimos abrir os vídeos. Libere o acesso nas configurações do aparelho.")),
                          true);
        co_return;
    }
    // No file means nothing was picked, which ends the flow without a message.
    if (!file || !ctx || !VideoPicker::newVideoPage)
        co_return;
    if (Navigator *nav = Navigator::ofOrRoot(ctx))
        co_await nav->pushForResult(VideoPicker::newVideoPage(*file, maxSeconds));
}

HomeFeed::HomeFeed(bool active, QWidget *parent) : UiView(parent), m_active(active)
{
    setObjectName(QStringLiteral("HomeFeed"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(32, 32, 32, 32);
    col->setSpacing(10);
    col->addStretch(1);
    m_title = new SafeText;
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    col->addWidget(m_title);
    m_text = new SafeText;
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    col->addWidget(m_text);
    col->addStretch(1);
    connect(&homeAgain(), &Counter::changed, this, &HomeFeed::_again);
    // The labels are created empty; this first call gives them their text and style.
    _rebuild();
}

void HomeFeed::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    _rebuild();
}

void HomeFeed::_again()
{
    // Back to the first page, out of theatre mode.
    videoTheater().set(false);
    ++m_reloads;
    _rebuild();
}

void HomeFeed::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Vídeos curtos")));
    m_title->setStyle(ZomlyTheme::display(22, pal.text));
    m_text->setText(I18n::t(QStringLiteral("Os vídeos da comunidade aparecem aqui.")));
    m_text->setStyle(ZomlyTheme::body(14, 500, pal.muted));
    // No video item is on screen, so no clean mode either.
    if (m_active)
        videoCleanShown().set(false);
}

void HomeFeed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
