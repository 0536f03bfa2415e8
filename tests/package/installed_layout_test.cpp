// Where the reader finds its own files and its collection, in a build tree and once
// installed under a prefix; offscreen, on folders made for each case.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/appconfig.h"

namespace {

// Builds small folder trees under one temporary root and checks which folder the lookup functions
// name for each. The trees are laid out once before the first case, and later cases only read
// them, naming folders relative to the root. A usable collection here is a folder holding two
// empty files, so presence alone is tested, not content. The recent-collections case writes real
// settings, which main first redirects into a second temporary folder.
void MakeCollection(const QString& dir) {
    QDir().mkpath(dir);
    for (const char* name : {"quvo.dir", "Index-fl.h"}) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

}  // namespace

class InstalledLayoutTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;
    QString Path(const QString& relative) const { return m_root.filePath(relative); }

private slots:
    // Qt Test runs this once before the other slots, so every data row below can count on these
    // folders.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        QDir().mkpath(Path("build/bin"));            // a build tree
        QDir().mkpath(Path("usr/bin"));              // installed, with the sample
        MakeCollection(Path("usr/share/quvo/sample"));
        QDir().mkpath(Path("bare/bin"));             // installed, without the sample
        QDir().mkpath(Path("bare/share/quvo"));
        // Has a share folder beside bin but no share/quvo in it, so the name "bin" alone must not
        // pass for an installation.
        QDir().mkpath(Path("other/bin"));            // a "bin" that is no installation
        QDir().mkpath(Path("other/share/elsewhere"));
        MakeCollection(Path("c1"));
        MakeCollection(Path("c2"));
        QDir().mkpath(Path("half"));                 // a catalog without its page store
        QFile half(Path("half/quvo.dir"));
        QVERIFY(half.open(QIODevice::WriteOnly));
    }

    void programFilesLieBesideABuildAndUnderShareInstalled_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("files");
        QTest::newRow("build tree") << "build/bin" << "build/bin";
        QTest::newRow("installed") << "usr/bin" << "usr/share/quvo";
        QTest::newRow("installed, no sample") << "bare/bin" << "bare/share/quvo";
        QTest::newRow("bin without share/quvo") << "other/bin" << "other/bin";
    }
    void programFilesLieBesideABuildAndUnderShareInstalled() {
        QFETCH(QString, exe);
        QFETCH(QString, files);
        QCOMPARE(ProgramFilesDir(Path(exe)), Path(files));
        // A row that expects the program's own folder back is one that is not installed, so
        // InstalledFilesDir must be empty exactly there: build/bin gives build/bin and empty,
        // usr/bin gives usr/share/quvo and a non-empty path.
        QCOMPARE(InstalledFilesDir(Path(exe)).isEmpty(), files == exe);
    }

    void theCollectionIsLookedUpInOrder_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("data");
        // c1 exists and is complete, yet the build tree must ignore it.
        QTest::newRow("build tree: the program's folder, recent or not")
            << "build/bin" << QStringList{"c1"} << "build/bin";
        QTest::newRow("installed: the most recent collection") << "usr/bin" << QStringList{"c2", "c1"} << "c2";
        QTest::newRow("installed: gone and half collections are passed over")
            << "usr/bin" << QStringList{"gone", "half", "", "c1"} << "c1";
        QTest::newRow("installed: no recent collection, the sample")
            << "usr/bin" << QStringList{} << "usr/share/quvo/sample";
        QTest::newRow("installed: no recent one left, the sample")
            << "usr/bin" << QStringList{"gone"} << "usr/share/quvo/sample";
        // The expected folder was not created; the path is still returned rather than an empty
        // string.
        QTest::newRow("installed without the sample: named all the same")
            << "bare/bin" << QStringList{} << "bare/share/quvo/sample";
        QTest::newRow("installed without the sample: a recent collection")
            << "bare/bin" << QStringList{"c1"} << "c1";
    }
    void theCollectionIsLookedUpInOrder() {
        QFETCH(QString, exe);
        QFETCH(QStringList, recent);
        QFETCH(QString, data);
        QStringList absolute;
        // An empty entry stays empty, because Path would turn it into a non-empty path and the row
        // would no longer test it.
        for (const QString& dir : recent) absolute << (dir.isEmpty() ? dir : Path(dir));
        QCOMPARE(DefaultDataDir(Path(exe), absolute), Path(data));
    }

    void recentCollectionsComeFromTheSettingsAndTheProfile() {
        const QString key = QStringLiteral("Collections/recent");
        // Holds only while nothing has been written to the redirected settings, so it must come
        // before the setValue calls.
        QCOMPARE(RecentCollections(), QStringList());
        QSettings().setValue(key, QStringList{Path("c2")});
        QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                  QCoreApplication::applicationName())
            .setValue(key, QStringList{Path("c1"), Path("gone")});
        // The settings' entries come before the profile's, and "gone" is kept: missing folders are
        // dropped by DefaultDataDir, not here.
        QCOMPARE(RecentCollections(), (QStringList{Path("c2"), Path("c1"), Path("gone")}));
    }
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before any QSettings object exists, so that the test neither reads nor changes the
    // user's own settings.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quvo-test"));
    QCoreApplication::setApplicationName(QStringLiteral("installed-layout"));
    InstalledLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "installed_layout_test.moc"
