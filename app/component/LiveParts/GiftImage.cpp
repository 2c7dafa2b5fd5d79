/*
 * Chooses and paints one picture for a gift. `setGift` stores the gift and runs `refresh`, which
 * picks a kind, clears a picture belonging to another URL, takes the new one from the image cache
 * or starts `_load`, and schedules a repaint. `paintEvent` decides again through `shownKind`, so a
 * failed download turns into the price icon without the gift changing. `m_url` ties the three
 * together: it names the picture that is wanted now, and a download for another URL is dropped.
 */
#include "component/LiveParts/GiftImage.h"

#include "component/Glyphs.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Member/MemberBadge.h"
#include "component/Ui/Chrome.h"
#include "util/FileCache.h"
#include "util/Json.h"

#include <QPainter>
#include <QPointer>
#include <array>
#include <utility>

QString LiveParts::giftIcon(qint64 coins)
{
    // The rows must stay in ascending order of coins, because the loop below does not stop at a
    // match and the last row reached wins. For 120 coins the rows up to 99 match and 150 does not,
    // so the result is "whatshot"; 0 matches nothing and keeps the first icon.
    static const std::array<std::pair<qint64, const char *>, 30> tiers{{
        {1, "local_florist"},       {5, "favorite"},          {8, "local_cafe"},
        {10, "cookie"},             {15, "thumb_up"},         {20, "spa"},
        {30, "bakery_dining"},      {49, "icecream"},         {88, "filter_vintage"},
        {99, "whatshot"},           {150, "emoji_nature"},    {199, "diamond"},
        {299, "mic"},               {399, "music_note"},      {499, "toys"},
        {699, "headphones"},        {999, "workspace_premium"}, {1499, "emoji_events"},
        {1999, "looks"},            {2999, "auto_fix_high"},  {3999, "directions_car"},
        {5000, "rocket_launch"},    {7499, "sailing"},        {9999, "flight"},
        {14999, "castle"},          {19999, "waves"},         {24999, "local_fire_department"},
        {29999, "pets"},            {34999, "public"},        {39999, "cyclone"},
    }};
    const char *icon = tiers.front().second;
    for (const auto &[from, name] : tiers)
        if (coins >= from)
            icon = name;
    return QString::fromLatin1(icon);
}

bool LiveParts::isZomlyGift(const std::optional<QJsonObject> &gift)
{
    if (!gift)
        return false;
    return LiveParts::textOf(gift->value(u"name")).value_or(QString()).trimmed().toLower().startsWith(u"zomly");
}

GiftImage::GiftImage(std::optional<QJsonObject> gift, int size, QWidget *parent)
    : QWidget(parent), m_gift(std::move(gift)), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
    refresh();
}

void GiftImage::setGift(std::optional<QJsonObject> gift)
{
    m_gift = std::move(gift);
    refresh();
}

void GiftImage::refresh()
{
    const Kind kind = kindOf(m_gift);
    const QString url = kind == Kind::Picture ? LiveParts::textOf(m_gift->value(u"imageUrl")).value_or(QString()) : QString();
    // The picture and the failure flag are reset only when the URL changes. Setting a gift with
    // the same URL keeps the loaded picture, and does not ask again for one that failed.
    if (url != m_url) {
        m_url = url;
        m_picture = QImage();
        m_pictureFailed = false;
        if (!url.isEmpty()) {
            if (const auto hit = CachedImage(url).peek())
                m_picture = *hit;
            else
                _load(url);
        }
    }
    if (kind == Kind::Logo && m_logo.isNull())
        m_logo = ZomlyLogo(m_size, false).rendered();
    update();
}

QCoro::Task<void> GiftImage::_load(QString url)
{
    QPointer<GiftImage> self(this);
    QImage picture;
    try {
        picture = co_await CachedImage(url).load();
    } catch (...) {
        // Any failure (refused scheme, no connection, not a picture) draws the tier icon.
    }
    // The widget can be deleted or given another gift during the download. `self` is tested first,
    // because `m_url` can be read only while the widget exists.
    if (!self || self->m_url != url)
        co_return;
    if (picture.isNull())
        self->m_pictureFailed = true;
    else
        self->m_picture = picture;
    self->update();
}

void GiftImage::setPictureSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    update();
}

GiftImage::Kind GiftImage::kindOf(const std::optional<QJsonObject> &gift)
{
    // The order of the tests is the priority: a gift with its own picture shows it even when its
    // name or its member flag would match a later rule.
    if (gift && !LiveParts::textOf(gift->value(u"imageUrl")).value_or(QString()).isEmpty())
        return Kind::Picture;
    if (LiveParts::isZomlyGift(gift))
        return Kind::Logo;
    if (gift && Json::isTrue(*gift, u"member"))
        return Kind::Member;
    return Kind::Tier;
}

GiftImage::Kind GiftImage::shownKind() const
{
    const Kind kind = kindOf(m_gift);
    return kind == Kind::Picture && m_pictureFailed ? Kind::Tier : kind;
}

qint64 GiftImage::tierCoins(const std::optional<QJsonObject> &gift)
{
    return gift ? Json::integer(*gift, u"coins", 1) : 1;
}

void GiftImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    switch (shownKind()) {
    case Kind::Member:
        MemberGiftIcon::paintIn(p, box);
        break;
    case Kind::Picture:
        if (!m_picture.isNull()) {
            // Fits the picture inside the square without distortion and centres it: an 80x40
            // picture in a 40 box becomes 40x20, drawn from y = 10.
            const QSizeF fit = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), m_picture);
        }
        break; // nothing while it loads
    case Kind::Logo:
        if (!m_logo.isNull()) {
            const QSizeF fit = QSizeF(m_logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), m_logo);
            break;
        }
        // A logo that rendered to nothing falls through to the price icon, so the square is not
        // left blank.
        [[fallthrough]];
    case Kind::Tier:
        Glyphs::paint(p, LiveParts::giftIcon(tierCoins(m_gift)), m_size, box, Glyphs::primaryGradient());
        break;
    }
}
