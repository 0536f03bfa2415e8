#include "platform/launch.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool StartProgram(const QString& path) {
    // Started directly: the path is never handed to a shell to interpret.
    if (!QFileInfo(path).isExecutable()) return false;
    return QProcess::startDetached(path, {});
}

bool OpenDocument(const QString& path) {
    if (!QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString ExecutableName(const QString& baseName) {
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".exe");
#else
    return baseName;
#endif
}
