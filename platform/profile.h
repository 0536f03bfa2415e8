// The per-user profile store (INI under the XDG config folder on Linux).
#pragma once

#include <QSettings>
#include <QString>

// The store itself, for the classes that keep their values there (recent
// collections, text size). Organisation "Local AppWizard-Generated Applications",
// application = the application name.
QSettings OpenProfile();

QString GetProfileString(const QString& section, const QString& entry, const QString& fallback);
void WriteProfileString(const QString& section, const QString& entry, const QString& value);
