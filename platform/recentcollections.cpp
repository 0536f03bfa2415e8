/*
 * Keeps a short list of folder paths without repeats, newest first, and loads and saves it through
 * QSettings. Add normalises a path before comparing it, while Load only trims, which is why Remove
 * tries both spellings.
 */
#include "platform/recentcollections.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/collectionid.h"

namespace {

constexpr qsizetype kMaxPathChars = 4096;

QString Clean(const QString& folder) {
    if (folder.isEmpty()) return {};
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the absolute path is then tidied
    // without resolving links.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

void CRecentCollections::Load(const QSettings& settings) {
    m_folders.clear();
    const QVariant value = settings.value(QLatin1String(kRecentCollectionsKey));
    // A single path in the INI file reads back as a plain string, which toStringList turns into a
    // list of one.
    const bool listLike = value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QString ||
                          value.typeId() == QMetaType::QVariantList;
    if (!listLike) return;
    for (const QString& folder : value.toStringList()) {
        // The stored paths are kept as written: a folder on a disk not mounted now
        // still belongs in the list.
        const QString path = folder.trimmed();
        if (path.isEmpty() || path.size() > kMaxPathChars || m_folders.contains(path)) continue;
        m_folders.append(path);
        if (m_folders.size() == kMaxFolders) break;
    }
}

void CRecentCollections::Save(QSettings& settings) const {
    settings.setValue(QLatin1String(kRecentCollectionsKey), m_folders);
}

void CRecentCollections::Add(const QString& folder) {
    const QString path = Clean(folder);
    if (path.isEmpty()) return;
    // Removing first moves a known folder to the front without pushing out the oldest.
    m_folders.removeAll(path);
    m_folders.prepend(path);
    while (m_folders.size() > kMaxFolders) m_folders.removeLast();
}

bool CRecentCollections::Remove(const QString& folder) {
    const qsizetype before = m_folders.size();
    m_folders.removeAll(folder);
    m_folders.removeAll(Clean(folder));
    return m_folders.size() != before;
}

QString CRecentCollections::FirstCollection() const {
    for (const QString& folder : m_folders)
        if (IsCollectionFolder(folder)) return folder;
    return {};
}
