// The small JSON files in which the reader keeps what it remembers: read with
// limits, written atomically, and set aside rather than overwritten when damaged.
#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>

class QLockFile;

// No state file is larger than this; a bigger one is treated as damaged.
inline constexpr qint64 kMaxStateFileBytes = 16 * 1024 * 1024;

struct StateFileReadTag {
    enum Status { kMissing, kRead, kDamaged };
    Status status = kMissing;
    QJsonObject object;  // the file's top-level object when kRead
    QString problem;     // what is wrong, in Japanese, when kDamaged
};

// Reads a state file: a JSON object whose "format" is format and whose "version"
// is at most version. A missing file is kMissing; one that cannot be read, is too
// large, is not JSON, is of another format or of a newer version is kDamaged.
StateFileReadTag ReadStateFile(const QString& path, const QString& format, int version);

// Writes object with "format" and "version" added, through a temporary file that
// replaces path only when complete; makes the folder when it is missing. Returns
// an empty text on success, else a Japanese message naming the file.
QString WriteStateFile(const QString& path, const QString& format, int version, QJsonObject object);

// Renames a damaged file to "<name>.damaged-<date-time>" beside it, so that the
// next write keeps it for the user. Returns the new path, or empty when it could
// not be moved.
QString SetAsideDamagedFile(const QString& path);

// Keeps two readers on one collection from interleaving a read-change-write of
// the same folder. Waits up to two seconds; when the lock cannot be had (a
// read-only folder, a hung peer) the change goes ahead without it.
class CStateFolderLock {
public:
    explicit CStateFolderLock(const QString& folder);
    ~CStateFolderLock();
    CStateFolderLock(const CStateFolderLock&) = delete;
    CStateFolderLock& operator=(const CStateFolderLock&) = delete;

private:
    std::unique_ptr<QLockFile> m_lock;
};
