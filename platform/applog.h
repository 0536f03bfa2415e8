// The reader's log: its own warnings (what message boxes said, what went wrong
// on the way), one line each with the time, in the per-user cache folder, for bug
// reports. The web engine's own messages stay out of it.
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcQuvo)

// The per-user cache folder (QStandardPaths::CacheLocation), made when missing.
QString CacheFolder();
// Where the log is written: CacheFolder()/quvo.log; the one before it is quvo.log.1.
QString AppLogPath();
// The catalog's diagnostic listing: CacheFolder()/quvo.txt.
QString CatalogListingPath();

// From now on messages of the categories "quvo…", and any critical or fatal
// message, are also appended to the log (in folder, default CacheFolder()). A log
// that has reached maxBytes is renamed to quvo.log.1 first (the older one goes).
void InstallAppLog(const QString& folder = QString(), qint64 maxBytes = 512 * 1024);
// The handler is removed and the log closed (tests).
void RemoveAppLog();
