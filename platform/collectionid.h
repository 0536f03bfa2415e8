// Which collection the reader has open, and where its remembered state lives.
#pragma once

#include <QString>

struct CollectionIdTag {
    QString folder;  // the collection folder, absolute, links resolved
    QString key;     // name of its state folder: the folder's name and a hash of its path
    // The catalog's and page list's size and modification time. It changes when the
    // collection is rebuilt; stored pages are then found again by their names.
    QString build;
};

// The identity of the collection in dataDir. Two spellings of one folder (a link,
// "..", a trailing slash) give the same key; a folder that does not exist gets a
// key from its absolute path and an empty build.
CollectionIdTag IdentifyCollection(const QString& dataDir);

// Whether dir holds a collection: its catalog "quvo.dir" and page list "Index-fl.h".
bool IsCollectionFolder(const QString& dir);

// The per-user folder under which each collection has a state folder:
// AppDataLocation of QStandardPaths, then "collections".
QString DefaultStateRoot();
