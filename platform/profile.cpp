/*
 * Reads and writes strings in the per-user INI store, opening a QSettings afresh for each call.
 * AppName is part of the store's name, so changing it leaves earlier values behind.
 */
#include "platform/profile.h"

#include <QSettings>

#include "platform/messagebox.h"

QSettings OpenProfile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope,
                     QStringLiteral("Local AppWizard-Generated Applications"), AppName());
}

namespace {

QString Key(const QString& section, const QString& entry) {
    return section + QLatin1Char('/') + entry;
}

}  // namespace

QString GetProfileString(const QString& section, const QString& entry, const QString& fallback) {
    return OpenProfile().value(Key(section, entry), fallback).toString();
}

void WriteProfileString(const QString& section, const QString& entry, const QString& value) {
    QSettings settings = OpenProfile();
    settings.setValue(Key(section, entry), value);
    // Writes the value out now instead of at a later sync.
    settings.sync();
}
