// Qt's own dialogs and buttons (print, page setup, file and message boxes) in Japanese,
// like the rest of the program, whatever the system's language.
#pragma once

class QCoreApplication;

// Loads Qt's Japanese translations (Debian: qt6-translations-l10n) and makes Japanese
// the default locale; false when the translation file is missing (Qt's texts stay English).
bool InstallQtTranslations(QCoreApplication& app);
