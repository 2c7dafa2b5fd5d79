#pragma once
// The rules every disk cache of downloads keeps: files named by the SHA-1 of their URL, written as
// "<file>.part" and renamed when whole, files being written left alone, and a trim by last use.
#include <QString>
#include <optional>

class QNetworkReply;

// `name` in the cache directory, made when missing; none when it cannot be made.
std::optional<QString> cacheFolder(const QString &name);

namespace DiskCache {

// The lowercase hex SHA-1 of the URL's UTF-8 bytes followed by the extension (".img", ".mp4").
QString fileName(const QString &url, const QString &extension);
// Where a download of target is written until it is whole.
QString partOf(const QString &target);

// Marks a file as being written while it lives: trims and clears never delete it.
class Writing
{
public:
    explicit Writing(QString path);
    ~Writing();
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};
bool writing(const QString &path);

// Puts a whole partial file in place of target; on failure removes the partial file and answers false.
bool commit(const QString &part, const QString &target);
// Removes a partial file after a failed download; a failed delete is ignored.
void discard(const QString &part);

struct TrimRule
{
    QString extension; // only files ending so count
    qint64 capBytes;   // a total above this starts deleting
    qint64 keepBytes;  // deleting stops once the total is at most this
};
// Deletes the least recently used counted files (by last-modified time) while the total is above the
// cap, down to the keep size. A file whose delete fails still counts as removed, so a stuck file cannot
// make the trim delete everything else. Answers the number of files it tried to delete.
int trim(const QString &folder, const TrimRule &rule);

// Aborts the reply when the server says nothing (not even a status) within ms.
void abortIfSilent(QNetworkReply *reply, int ms);

} // namespace DiskCache
