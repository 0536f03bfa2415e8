// Where the program finds its collection and keeps its files for this run.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QTemporaryDir;

struct AppConfig {
    QString dataDir;               // the collection: --data DIR, else QUVO_DATA, else DefaultDataDir()
    uint8_t storeMask = 0x5A;      // page-store scrambling byte: --mask HEX, else QUVO_MASK
    QString programDir;            // the program folder, for its own files: ProgramFilesDir()
    QString tempDir;               // private folder (mode 0700) for the page files of this run
    bool splash = true;            // false with -Embedding, -Automation or --no-splash
    QString demoSearch;            // --demo-search WORD: search WORD once the window is up
    QString screenshot;            // --screenshot FILE: save the main window there and quit
    int screenshotDelayMs = 3000;  // --screenshot-delay MS
};

// The configuration of this run; empty fields until an AppConfigScope exists.
const AppConfig& GetAppConfig();

// Reads the command line (and QUVO_DATA, QUVO_MASK), makes the private temporary
// folder and publishes the result through GetAppConfig(); the destructor removes the
// folder. One scope at a time.
class AppConfigScope {
public:
    explicit AppConfigScope(const QStringList& arguments);
    ~AppConfigScope();
    AppConfigScope(const AppConfigScope&) = delete;
    AppConfigScope& operator=(const AppConfigScope&) = delete;

    // Empty when the command line was understood and the folder made; else a message.
    QString Error() const { return m_error; }

private:
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_error;
};

// Parsing alone, for tests: no folder is made.
AppConfig ParseAppConfig(const QStringList& arguments, QString* error = nullptr);

// An installed program lives in <prefix>/bin beside <prefix>/share/quvo, which then
// holds its own files and the sample collection; a build tree keeps everything beside
// the executable. Returns <prefix>/share/quvo, or empty for a build tree.
QString InstalledFilesDir(const QString& executableDir);

// The program folder, where its own files are (the splash animation and its player, the
// companion program): the installed files, else the executable's folder.
QString ProgramFilesDir(const QString& executableDir);

// A folder that holds a collection (its catalog and its page store).
bool IsCollectionDir(const QString& dir);

// The collection when neither --data nor QUVO_DATA names one: for a build tree the
// executable's folder; installed, the first of the recent collections that still is
// one, else <prefix>/share/quvo/sample (even when the sample is not installed: the reader
// then says that it cannot open the collection).
QString DefaultDataDir(const QString& executableDir, const QStringList& recentCollections);

// The collections opened lately, most recent first, as the reader keeps them.
QStringList RecentCollections();
