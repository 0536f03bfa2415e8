// Small catalogs and folders for the state tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "catalog/contentsmodel.h"
#include "tests/catalog/catalogbytes.h"

// 詩經 › 國風 › 周南 (pages 1-3) and 召南 (pages 5-7), 詩經 › 小雅 › 鹿鳴 (1-4),
// 楚辭 › 離騷 › 卷一 (1-2): entries 0-11.
inline std::vector<RecordSpec> FirstBuild() {
    return {
        {u"詩經", 1, 1, 10, 1}, {u"國風", 2, 1, 6, 1}, {u"周南", 3, 1, 3, 1}, {u"召南", 3, 4, 3, 5},
        {u"小雅", 2, 7, 4, 1},  {u"鹿鳴", 3, 7, 4, 1}, {u"楚辭", 1, 11, 2, 1}, {u"離騷", 2, 11, 2, 1},
        {u"卷一", 3, 11, 2, 1},
    };
}

// The same texts rebuilt with a new volume 新 (two pages) before 召南: records and
// entries after it move; 卷一 lost its second page.
inline std::vector<RecordSpec> SecondBuild() {
    return {
        {u"詩經", 1, 1, 12, 1}, {u"國風", 2, 1, 8, 1},  {u"周南", 3, 1, 3, 1}, {u"新", 3, 4, 2, 1},
        {u"召南", 3, 6, 3, 5},  {u"小雅", 2, 9, 4, 1},  {u"鹿鳴", 3, 9, 4, 1}, {u"楚辭", 1, 13, 1, 1},
        {u"離騷", 2, 13, 1, 1}, {u"卷一", 3, 13, 1, 1},
    };
}

inline void LoadCatalog(CContentsModel& model, const std::vector<RecordSpec>& specs) {
    model.LoadBytes(CatalogBytes(specs));
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder that looks like a collection to IdentifyCollection: its catalog and page list.
inline void MakeCollectionFolder(const QString& dir, const std::vector<RecordSpec>& specs) {
    const std::string catalog = CatalogBytes(specs);
    WriteBytes(dir + QStringLiteral("/quvo.dir"), QByteArray(catalog.data(), qsizetype(catalog.size())));
    WriteBytes(dir + QStringLiteral("/Index-fl.h"), QByteArray(16, '\0'));
}

// Files beside path whose names start with path's name and ".damaged-".
inline QStringList DamagedCopies(const QString& path) {
    const int slash = int(path.lastIndexOf(u'/'));
    return QDir(path.left(slash)).entryList({path.mid(slash + 1) + QStringLiteral(".damaged-*")},
                                            QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden);
}
