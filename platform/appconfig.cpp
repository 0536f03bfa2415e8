/*
 * Turns the command line and the environment into one AppConfig and publishes it for the whole
 * process. AppConfigScope runs ParseAppConfig, adds the temporary folder and copies the result
 * into g_config, which GetAppConfig() hands out by reference, so what callers see changes when a
 * scope begins or ends. Parsing alone leaves g_config as it is. The collection folder comes from
 * the option, then the environment, then a default that depends on whether the executable sits in
 * an installed tree.
 */
#include "platform/appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

AppConfig g_config;

// Takes hex with or without 0x: "0x5A" and "5a" both give 90, while "100" is 256 and refused. On
// failure mask is left untouched, so the caller keeps the value it had.
bool ParseMask(const QString& text, uint8_t& mask) {
    bool ok = false;
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
    const uint value = digits.toUInt(&ok, 16);
    if (!ok || value > 0xFF || digits.isEmpty()) return false;
    mask = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

const AppConfig& GetAppConfig() {
    return g_config;
}

// For /usr/bin this gives /usr/share/quvo, provided that folder exists. cleanPath resolves the
// ".." in the text of the path alone, without following links.
QString InstalledFilesDir(const QString& executableDir) {
    const QDir bin(executableDir);
    if (bin.dirName() != QLatin1String("bin")) return QString();
    const QString files = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/quvo")));
    return QFileInfo(files).isDir() ? files : QString();
}

QString ProgramFilesDir(const QString& executableDir) {
    const QString installed = InstalledFilesDir(executableDir);
    return installed.isEmpty() ? executableDir : installed;
}

bool IsCollectionDir(const QString& dir) {
    const QDir folder(dir);
    // An empty name must be ruled out first, because QDir takes it as the current directory.
    return !dir.isEmpty() && folder.exists(QStringLiteral("quvo.dir")) &&
           folder.exists(QStringLiteral("Index-fl.h"));
}

QString DefaultDataDir(const QString& executableDir, const QStringList& recentCollections) {
    const QString installed = InstalledFilesDir(executableDir);
    if (installed.isEmpty()) return executableDir;
    // The first match wins, so the order of the list matters; folders deleted or moved since are
    // passed over.
    for (const QString& dir : recentCollections) {
        if (IsCollectionDir(dir)) return dir;
    }
    return installed + QStringLiteral("/sample");
}

QStringList RecentCollections() {
    // The application's settings, and the profile store's INI file beside them.
    const QString key = QStringLiteral("Collections/recent");
    // A default QSettings finds its store through the organization and application names, so those
    // must be set on QCoreApplication before this runs. The two lists are simply joined and a
    // folder may appear twice.
    QStringList recent = QSettings().value(key).toStringList();
    recent += QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                        QCoreApplication::applicationName())
                  .value(key)
                  .toStringList();
    return recent;
}

AppConfig ParseAppConfig(const QStringList& arguments, QString* error) {
    AppConfig config;
    const QString executableDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    config.programDir = ProgramFilesDir(executableDir);
    config.dataDir = qEnvironmentVariable("QUVO_DATA");
    // Holds one message: a bad value does not stop the loop, so a later problem replaces an
    // earlier one.
    QString problem;
    // A variable that is set but empty is reported too, since ParseMask refuses empty text; only
    // an unset one silently keeps the default.
    if (qEnvironmentVariableIsSet("QUVO_MASK") &&
        !ParseMask(qEnvironmentVariable("QUVO_MASK"), config.storeMask))
        problem = QStringLiteral("QUVO_MASK は 00 から FF までの16進数で指定して下さい。");

    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Tested before the branches below step i forward, which keeps arguments[++i] in range.
        // The next argument is taken as the value whatever it looks like: "--data --mask" names a
        // folder "--mask".
        const bool hasValue = i + 1 < arguments.size();
        if ((arg == QLatin1String("--data") || arg == QLatin1String("--mask") ||
             arg == QLatin1String("--demo-search") || arg == QLatin1String("--screenshot") ||
             arg == QLatin1String("--screenshot-delay")) &&
            !hasValue) {
            problem = QStringLiteral("%1 の後に値を指定して下さい。").arg(arg);
            break;
        }
        if (arg == QLatin1String("--data")) {
            config.dataDir = arguments[++i];
        } else if (arg == QLatin1String("--mask")) {
            if (!ParseMask(arguments[++i], config.storeMask))
                problem = QStringLiteral("--mask は 00 から FF までの16進数で指定して下さい。");
        } else if (arg == QLatin1String("--demo-search")) {
            config.demoSearch = arguments[++i];
        } else if (arg == QLatin1String("--screenshot")) {
            config.screenshot = arguments[++i];
        } else if (arg == QLatin1String("--screenshot-delay")) {
            config.screenshotDelayMs = arguments[++i].toInt();
        } else if (arg == QLatin1String("--no-splash") ||
                   arg.compare(QLatin1String("-Embedding"), Qt::CaseInsensitive) == 0 ||
                   arg.compare(QLatin1String("/Embedding"), Qt::CaseInsensitive) == 0 ||
                   arg.compare(QLatin1String("-Automation"), Qt::CaseInsensitive) == 0 ||
                   arg.compare(QLatin1String("/Automation"), Qt::CaseInsensitive) == 0) {
            config.splash = false;
        }
        // Other arguments (a file name, the platform's own flags) have no meaning here.
    }
    // An empty --data or QUVO_DATA counts as not given.
    if (config.dataDir.isEmpty()) {
        // The recent list matters only to an installed program.
        const bool installed = !InstalledFilesDir(executableDir).isEmpty();
        config.dataDir = DefaultDataDir(executableDir, installed ? RecentCollections() : QStringList());
    }
    // Fixes a relative path against the working directory of this moment, so a later change of
    // directory does not move the collection.
    config.dataDir = QDir(config.dataDir).absolutePath();
    if (error) *error = problem;
    return config;
}

AppConfigScope::AppConfigScope(const QStringList& arguments) {
    AppConfig config = ParseAppConfig(arguments, &m_error);
    // Page files of this run live in a folder only this user can read; it goes at exit.
    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quvo-XXXXXX"));
    if (m_tempDir->isValid()) {
        QFile::setPermissions(m_tempDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        config.tempDir = m_tempDir->path();
    } else if (m_error.isEmpty()) {
        // A command-line message already noted is kept; tempDir then stays empty with nothing else
        // to show for it.
        m_error = QStringLiteral("一時フォルダを作れませんでした。");
    }
    // Published even when m_error is set, so the owner of the scope has to ask Error().
    g_config = config;
}

// Deletes the folder with its contents, so page files must be out of use by now. The configuration
// goes back to its defaults and no longer names the removed folder.
AppConfigScope::~AppConfigScope() {
    m_tempDir.reset();
    g_config = AppConfig();
}
