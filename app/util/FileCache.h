#pragma once
// Pictures of the service: sized URLs, a disk cache kept under a size cap by last use, loads shared by
// concurrent requests, decoded images kept in memory, and single local files.
#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace FileUrl {
// The URL of a service picture scaled to the smallest listed size covering pixels; others unchanged.
QString sized(const QString &url, double pixels);
} // namespace FileUrl

// A failure of a picture load, with the text to show.
class PictureError : public std::runtime_error
{
public:
    explicit PictureError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// A decoded picture: its image (the first frame of an animated one) and, for an animated one, the bytes
// its frames are read from while a view shows it.
struct Picture
{
    QImage image;
    QByteArray animation;
};

// The image source of one URL; equal URLs share one decoded still image.
class CachedImage
{
public:
    explicit CachedImage(QString url = {}) : m_url(std::move(url)) {}
    const QString &url() const { return m_url; }
    bool operator==(const CachedImage &o) const { return m_url == o.m_url; }
    // The decoded picture; fails with "Imagem vazia: <url>" on an empty body.
    QCoro::Task<QImage> load() const;
    // The same with the frames of an animated picture, which stay out of the memory cache.
    QCoro::Task<Picture> picture() const;
    // The decoded still picture when it is already in memory.
    std::optional<QImage> peek() const;
    // Decodes bytes at their natural size; fails with "Imagem inválida: <url>".
    static Picture decode(const QByteArray &bytes, const QString &url);

private:
    QString m_url;
};

size_t qHash(const CachedImage &image, size_t seed = 0);

namespace FileCache {
CachedImage cachedImage(const QString &url, std::optional<double> pixels = std::nullopt);
} // namespace FileCache

class PictureCache
{
public:
    static constexpr qint64 capBytes = 157286400;    // 150 MiB of pictures start a trim
    static constexpr qint64 keepBytes = 125829120;   // which leaves at most 120 MiB
    static constexpr qint64 maxPictureBytes = 32 << 20; // a larger body is refused

    // The picture's bytes from disk or the network; none for an empty body.
    static QCoro::Task<std::optional<QByteArray>> bytes(QString url);
    static QCoro::Task<std::optional<QString>> folder();
    static QString fileName(const QString &url);
    // Only the service's schemes are fetched: https, or http on the loopback host.
    static bool allowed(const QUrl &url);
    // Deletes the least recently used pictures while the folder holds more than the cap.
    static void trim(const QString &folder);
    // Files being written now; nothing deletes them.
    static bool writing(const QString &path);
    static int downloads(); // network loads started, for tests
    static QNetworkAccessManager &client();
};

class MemoryImages
{
public:
    static std::optional<QImage> get(const QString &url);
    static void put(const QString &url, const QImage &image);
    static void clear();
};

class LocalFile
{
public:
    static QCoro::Task<std::optional<QByteArray>> read(QString path);
    // Creates missing folders; replaces the file through a temporary file.
    static QCoro::Task<void> write(QString path, QByteArray bytes);
};
