#include "component/StickerArt.h"

namespace {

// The look bridge reaches the drawings through the sticker catalogue, which sits below this layer.
const bool registered = [] {
    LiveStickers::setArt({&StickerArt::canvas, &StickerArt::rgba});
    return true;
}();

} // namespace

const QList<QPair<QString, QSize>> &StickerArt::sprites()
{
    static const QList<QPair<QString, QSize>> all{
        {"heart", {128, 128}},        {"sparkle", {128, 128}},     {"star", {128, 128}},
        {"butterfly", {160, 128}},    {"petal", {96, 96}},         {"crown", {256, 192}},
        {"sunglasses", {512, 192}},   {"heartGlasses", {512, 200}}, {"catEars", {512, 200}},
        {"catNose", {320, 160}},      {"bunnyEars", {512, 300}},   {"bunnyNose", {96, 80}},
        {"dogEarL", {180, 256}},      {"dogEarR", {180, 256}},     {"dogNose", {160, 120}},
        {"devilHorns", {512, 170}},   {"halo", {384, 120}},        {"flowerCrown", {512, 200}},
        {"bow", {256, 160}},          {"clownNose", {128, 128}},
    };
    return all;
}

std::optional<QSize> StickerArt::canvas(const QString &id)
{
    for (const auto &[key, size] : sprites())
        if (key == id)
            return size;
    return std::nullopt;
}

QCoro::Task<std::optional<SpriteImage>> StickerArt::rgba(QString id)
{
    Q_UNUSED(id);
    co_return std::nullopt;
}
