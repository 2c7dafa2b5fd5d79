#pragma once
// The picture of one gift: its own picture, the product logo, the club icon or an icon by price.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QWidget>
#include <optional>

namespace LiveParts {

// The Material icon of the highest price tier at most `coins`; the flower below 1.
QString giftIcon(qint64 coins);
// The gift's name, trimmed and lower-cased, starts with the product word.
bool isZomlyGift(const std::optional<QJsonObject> &gift);

} // namespace LiveParts

class GiftImage : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Picture, Logo, Member, Tier };

    explicit GiftImage(std::optional<QJsonObject> gift = std::nullopt, int size = 40, QWidget *parent = nullptr);

    void setGift(std::optional<QJsonObject> gift);
    void setPictureSize(int size);

    // Which rule draws the gift; a picture that failed to load draws the tier icon.
    static Kind kindOf(const std::optional<QJsonObject> &gift);
    Kind shownKind() const;
    // The coins that choose the tier icon: 1 when absent or without a gift.
    static qint64 tierCoins(const std::optional<QJsonObject> &gift);

    QSize sizeHint() const override { return {m_size, m_size}; }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    QCoro::Task<void> _load(QString url);

    std::optional<QJsonObject> m_gift;
    int m_size;
    QString m_url;
    QImage m_picture;
    QImage m_logo;
    bool m_pictureFailed = false;
};
