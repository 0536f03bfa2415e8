/*
 * Appends chosen Qt messages to a size-limited file and passes every message on to the handler
 * that was there before. InstallAppLog sets the path and limit in one shared LogState and hooks
 * Handle into Qt; from then on Handle filters, rotates and writes for each message. RemoveAppLog
 * puts the earlier handler back.
 */
#include "platform/applog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcQuvo, "quvo")

namespace {

struct LogState {
    QMutex mutex;
    QString path;
    qint64 maxBytes = 0;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

LogState& State() {
    // Built on first use, so it is ready however early a message or a call arrives.
    static LogState state;
    return state;
}

// quvo.log -> quvo.log.1, the older one going.
void Rotate(const QString& path) {
    // QFile::rename does not overwrite an existing file, so the old copy has to go first.
    QFile::remove(path + QStringLiteral(".1"));
    QFile::rename(path, path + QStringLiteral(".1"));
}

const char* LevelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    return "?";
}

bool IsOurs(QtMsgType type, const QMessageLogContext& context) {
    if (type == QtCriticalMsg || type == QtFatalMsg) return true;
    // Only the first four characters count, so "quvo" and "quvo.reader" both pass. The category
    // may be null.
    return context.category && qstrncmp(context.category, "quvo", 4) == 0;
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogState& state = State();
    if (IsOurs(type, context)) {
        // Held over the size test, the rotation and the write, so threads neither rotate twice nor
        // mix their lines. It is released before the previous handler runs.
        QMutexLocker lock(&state.mutex);
        QFile file(state.path);
        // The size is tested before writing, so the last line may carry the file past the limit.
        // The file is not open yet, and after a rotation the open below starts a fresh one.
        if (file.size() >= state.maxBytes) Rotate(state.path);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            const QString line = QStringLiteral("%1 %2 %3\n")
                                     .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                          QLatin1String(LevelName(type)), message);
            file.write(line.toUtf8());
        }
    }
    if (state.previous) state.previous(type, context, message);
}

}  // namespace

QString CacheFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(folder);
    return folder;
}

QString AppLogPath() {
    LogState& state = State();
    // Once installed, the path may lie in a folder the caller chose; otherwise the default is
    // worked out, which also creates the cache folder.
    if (state.installed) return state.path;
    return QDir(CacheFolder()).filePath(QStringLiteral("quvo.log"));
}

QString CatalogListingPath() {
    return QDir(CacheFolder()).filePath(QStringLiteral("quvo.txt"));
}

void InstallAppLog(const QString& folder, qint64 maxBytes) {
    LogState& state = State();
    const QString dir = folder.isEmpty() ? CacheFolder() : folder;
    QDir().mkpath(dir);
    {
        QMutexLocker lock(&state.mutex);
        state.path = QDir(dir).filePath(QStringLiteral("quvo.log"));
        state.maxBytes = maxBytes;
        if (QFile(state.path).size() >= maxBytes) Rotate(state.path);
    }
    // A second call changes only the path and limit. Hooking in again would store Handle as its
    // own predecessor, and it would call itself without end.
    if (!state.installed) {
        state.previous = qInstallMessageHandler(Handle);
        state.installed = true;
    }
}

void RemoveAppLog() {
    LogState& state = State();
    if (!state.installed) return;
    qInstallMessageHandler(state.previous);
    state.previous = nullptr;
    state.installed = false;
}
