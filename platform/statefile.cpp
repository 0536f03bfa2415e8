/*
 * Reads and writes JSON state files and guards their folder. ReadStateFile checks a file in steps,
 * from its existence through size, JSON syntax and format to version, and the first check that
 * fails decides the status. WriteStateFile stamps the format and version that reading later asks
 * for. Trouble comes back as a Japanese text, not as an exception.
 */
#include "platform/statefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QSaveFile>

namespace {

StateFileReadTag Damaged(const QString& path, const QString& what) {
    StateFileReadTag result;
    result.status = StateFileReadTag::kDamaged;
    result.problem = QStringLiteral("「%1」は読めません（%2）。").arg(QDir::toNativeSeparators(path), what);
    return result;
}

}  // namespace

StateFileReadTag ReadStateFile(const QString& path, const QString& format, int version) {
    const QFileInfo info(path);
    // A link whose target is gone does not exist for QFileInfo but is still a link; it falls
    // through to the next check and counts as damaged, not missing.
    if (!info.exists() && !info.isSymLink()) return {};
    if (!info.isFile()) return Damaged(path, QStringLiteral("ファイルではありません"));
    if (info.size() > kMaxStateFileBytes)
        return Damaged(path, QStringLiteral("%1 バイトは大きすぎます").arg(info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Damaged(path, file.errorString());
    // Read at most one byte past the limit: the file may have grown since the check.
    const QByteArray bytes = file.read(kMaxStateFileBytes + 1);
    if (bytes.size() > kMaxStateFileBytes) return Damaged(path, QStringLiteral("大きすぎます"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Damaged(path, QStringLiteral("JSON として %1 バイト目に誤り: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject()) return Damaged(path, QStringLiteral("JSON のオブジェクトではありません"));
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("format")).toString() != format)
        return Damaged(path, QStringLiteral("形式が「%1」ではありません").arg(format));
    const QJsonValue fileVersion = object.value(QLatin1String("version"));
    // Only whole numbers from 1 pass: 1.5 differs from int(1.5), which is 1, and a version written
    // as text is not a double.
    if (!fileVersion.isDouble() || fileVersion.toDouble() < 1 || fileVersion.toDouble() != int(fileVersion.toDouble()))
        return Damaged(path, QStringLiteral("版の番号がありません"));
    if (fileVersion.toDouble() > version)
        return Damaged(path, QStringLiteral("新しい版 %1 の形式です").arg(fileVersion.toInt()));
    StateFileReadTag result;
    result.status = StateFileReadTag::kRead;
    result.object = object;
    return result;
}

QString WriteStateFile(const QString& path, const QString& format, int version, QJsonObject object) {
    const QString shown = QDir::toNativeSeparators(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("「%1」のフォルダを作れません。").arg(shown);
    object.insert(QLatin1String("format"), format);
    object.insert(QLatin1String("version"), version);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("「%1」に書き込めません（%2）。").arg(shown, file.errorString());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // commit() is what puts the new file in place of the old; after a short write it is not
    // called, and the old file stays.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("「%1」に書き込めません（%2）。").arg(shown, file.errorString());
    return {};
}

QString SetAsideDamagedFile(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // Two files set aside within the same second would share a stamp, so the second gets -2, the
    // next -3, up to -99.
    for (int n = 2; QFileInfo::exists(target) && n < 100; ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return QDir().rename(path, target) ? target : QString();
}

CStateFolderLock::CStateFolderLock(const QString& folder) {
    if (!QDir().mkpath(folder)) return;
    m_lock = std::make_unique<QLockFile>(folder + QStringLiteral("/.lock"));
    m_lock->setStaleLockTime(10000);
    if (!m_lock->tryLock(2000)) m_lock.reset();
}

// Defined here, where QLockFile is a complete type, as unique_ptr needs in order to delete it;
// deleting it releases a held lock.
CStateFolderLock::~CStateFolderLock() = default;
