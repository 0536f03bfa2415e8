/*
 * Turns a collection folder's path into a stable name for its remembered state, and into a stamp
 * that changes with the collection's files. IdentifyCollection resolves the path first, then takes
 * the key from the path alone and the build from two files inside, so a rebuild keeps the key and
 * shows only in the build. Nothing here writes to disk.
 */
#include "platform/collectionid.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kMaxNameChars = 40;

// The folder's name as a safe file name: letters, digits, "-", "_" and "." (not first).
QString SafeName(const QString& name) {
    QString safe;
    for (const QChar c : name) {
        if (safe.size() >= kMaxNameChars) break;
        // A dot that comes first turns into "_", later ones stay: ".a b.c" gives "_a_b.c".
        const bool keep = c.isLetterOrNumber() || c == u'-' || c == u'_' || (c == u'.' && !safe.isEmpty());
        safe += keep ? c : QChar(u'_');
    }
    return safe.isEmpty() ? QStringLiteral("collection") : safe;
}

QString FileStamp(const QString& path) {
    const QFileInfo info(path);
    // "none" instead of an empty text: a folder that exists always gets a build that is not empty,
    // if only "none none".
    if (!info.isFile()) return QStringLiteral("none");
    return QStringLiteral("%1@%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

CollectionIdTag IdentifyCollection(const QString& dataDir) {
    CollectionIdTag id;
    const QFileInfo info(dataDir);
    id.folder = info.canonicalFilePath();
    if (id.folder.isEmpty()) id.folder = QDir::cleanPath(info.absoluteFilePath());
    QString hashed = id.folder;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    hashed = hashed.toLower();  // the file systems there ignore case by default
#endif
    const QByteArray hash = QCryptographicHash::hash(hashed.toUtf8(), QCryptographicHash::Sha1);
    // 8 of the 20 SHA-1 bytes make 16 hex digits, so a key has at most 40 + 1 + 16 = 57
    // characters. The hash keeps apart folders whose safe names are equal.
    id.key = SafeName(QFileInfo(id.folder).fileName()) + QLatin1Char('-') +
             QString::fromLatin1(hash.left(8).toHex());
    if (QFileInfo(id.folder).isDir())
        id.build = FileStamp(id.folder + QStringLiteral("/quvo.dir")) + QLatin1Char(' ') +
                   FileStamp(id.folder + QStringLiteral("/Index-fl.h"));
    return id;
}

bool IsCollectionFolder(const QString& dir) {
    return !dir.isEmpty() && QFileInfo(dir + QStringLiteral("/quvo.dir")).isFile() &&
           QFileInfo(dir + QStringLiteral("/Index-fl.h")).isFile();
}

QString DefaultStateRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/collections");
}
