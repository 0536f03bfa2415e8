// Starting programs and opening documents without going through a shell.
#pragma once

#include <QString>

// Starts the program at path with no arguments, detached; false if it could not start.
bool StartProgram(const QString& path);
// Opens a document with the desktop's application for its type; false if none took it.
bool OpenDocument(const QString& path);
// The executable name of a companion program on this platform ("end" on Linux, "end.exe" on Windows).
QString ExecutableName(const QString& baseName);
