// Qt's own dialogs and buttons (print, page setup, file and message boxes) in Japanese,
// like the rest of the program, whatever the system's language.
#pragma once

#include <QString>

class QCoreApplication;

// Loads Qt's Japanese translations (Debian: qt6-translations-l10n) and makes Japanese
// the default locale; false when the translation file is missing (Qt's texts stay English).
bool InstallQtTranslations(QCoreApplication& app);

// The Japanese of a text of Qt's dialogs that Qt's translation leaves in English;
// empty for any other text.
QString MissingQtTranslation(const char* context, const char* sourceText);
