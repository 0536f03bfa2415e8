// The collection folders opened last, most recent first, kept in the profile store
// (QSettings) under group "Collections", key "recent", as a list of paths. In the
// INI file: "recent=/one" for one folder, "recent=/one, /two" for more, a path
// with a comma in double quotes.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QSettings;

class CRecentCollections {
public:
    static constexpr int kMaxFolders = 5;

    // Reads the list: empty entries and repeats are dropped, at most kMaxFolders
    // kept; anything that is not a list of paths reads as empty.
    void Load(const QSettings& settings);
    void Save(QSettings& settings) const;

    // Puts folder first (made absolute and cleaned, links resolved when it exists);
    // an earlier mention of the same folder is removed.
    void Add(const QString& folder);
    // Removes the folder (a folder that is no longer a collection); false when absent.
    bool Remove(const QString& folder);
    const QStringList& Folders() const { return m_folders; }
    // The first folder that is a collection (IsCollectionFolder), or empty.
    QString FirstCollection() const;

private:
    QStringList m_folders;
};

// The profile key of the list.
inline constexpr const char* kRecentCollectionsKey = "Collections/recent";
