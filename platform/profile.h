// The per-user profile store (INI under the XDG config folder on Linux).
#pragma once

#include <QString>

// Organisation "Local AppWizard-Generated Applications", application = the application name.
QString GetProfileString(const QString& section, const QString& entry, const QString& fallback);
void WriteProfileString(const QString& section, const QString& entry, const QString& value);
