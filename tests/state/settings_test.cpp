// The stores kept in the profile (QSettings): recent collections and text size;
// and where the per-collection state lives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include "platform/collectionid.h"
#include "platform/recentcollections.h"
#include "platform/textzoom.h"
#include "statetest.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The temporary folder belongs to the fixture object, so every test starts without a profile and
// its files vanish afterwards.
class ProfileTest : public ::testing::Test {
protected:
    QString Ini() const { return dir.path() + u"/profile.ini"_s; }
    QTemporaryDir dir;
};

TEST_F(ProfileTest, RecentCollectionsMostRecentFirstFiveAtMost) {
    CRecentCollections recent;
    // Seven folders into five places: c0 and c1 drop out, leaving c6 c5 c4 c3 c2. The three
    // additions below name folders already listed, so each moves its folder to the front instead
    // of adding an entry: c4 first, then c5, then c3, which ends as c3 c5 c4 c6 c2.
    for (int i = 0; i < 7; ++i) {
        QDir().mkpath(dir.path() + u"/c%1"_s.arg(i));
        recent.Add(dir.path() + u"/c%1"_s.arg(i));
    }
    recent.Add(dir.path() + u"/c4/"_s);        // a trailing slash
    // The folder x does not exist, so the path has to be shortened without asking the disk to walk
    // through x.
    recent.Add(dir.path() + u"/x/../c5"_s);    // a detour
    QFile::link(dir.path() + u"/c3"_s, dir.path() + u"/link"_s);
    recent.Add(dir.path() + u"/link"_s);       // a link
    const QStringList expected{dir.path() + u"/c3"_s, dir.path() + u"/c5"_s, dir.path() + u"/c4"_s,
                               dir.path() + u"/c6"_s, dir.path() + u"/c2"_s};
    EXPECT_EQ(recent.Folders(), expected);
    {
        // The block ends the life of this QSettings, which writes its changes to the file before
        // the next object opens it.
        QSettings settings(Ini(), QSettings::IniFormat);
        recent.Save(settings);
    }
    QSettings settings(Ini(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(u"Collections/recent"_s).toStringList(), expected);
    CRecentCollections back;
    back.Load(settings);
    EXPECT_EQ(back.Folders(), expected);
    EXPECT_TRUE(back.Remove(dir.path() + u"/c5"_s));
    // Remove tells whether the folder was listed, so a second removal returns false.
    EXPECT_FALSE(back.Remove(dir.path() + u"/c5"_s));
    EXPECT_EQ(back.Folders().size(), 4);
}

TEST_F(ProfileTest, RecentCollectionsSurviveOddPathsAndDamagedValues) {
    // A comma separates list items in an INI file and quotes, semicolons and equals signs have
    // meanings of their own, so an unescaped path would come back split or cut.
    const QString odd = dir.path() + u"/a, \"quoted\" = 詩;經"_s;
    CRecentCollections recent;
    recent.Add(odd);
    {
        QSettings settings(Ini(), QSettings::IniFormat);
        recent.Save(settings);
    }
    CRecentCollections back;
    back.Load(QSettings(Ini(), QSettings::IniFormat));
    EXPECT_EQ(back.Folders(), QStringList{odd});

    const std::pair<const char*, const char*> cases[] = {
        {"a number", "[Collections]\nrecent=42\n"},
        {"empty", "[Collections]\nrecent=\n"},
        {"repeats and blanks", "[Collections]\nrecent=/a, , /a, /b\n"},
        {"truncated", "[Collections]\nrecent=\"/a"},
        {"binary", "[Collections]\nrecent=@ByteArray(\\0\\x1)\n"},
        {"many", "[Collections]\nrecent=/1,/2,/3,/4,/5,/6,/7\n"},
    };
    // What each damaged value turns into is left open. The checks hold just the rules of the list:
    // no more than kMaxFolders entries, no empty path and no path twice.
    for (const auto& [name, text] : cases) {
        WriteBytes(Ini(), text);
        CRecentCollections damaged;
        damaged.Load(QSettings(Ini(), QSettings::IniFormat));
        EXPECT_LE(damaged.Folders().size(), CRecentCollections::kMaxFolders) << name;
        EXPECT_FALSE(damaged.Folders().contains(QString())) << name;
        // removeDuplicates changes the list it is called on, hence the copy; it returns how many
        // items it took out, so 0 means there were no repeats.
        QStringList folders = damaged.Folders();
        EXPECT_EQ(folders.removeDuplicates(), 0) << name;
    }
}

TEST_F(ProfileTest, FirstCollectionSkipsFoldersThatAreNone) {
    MakeCollectionFolder(dir.path() + u"/real"_s, FirstBuild());
    QDir().mkpath(dir.path() + u"/empty"_s);
    CRecentCollections recent;
    // Added first, so it ends up last in the list. FirstCollection has to pass over the missing
    // folder and then the one without a catalog to reach it. With no collection at all it returns
    // an empty string.
    recent.Add(dir.path() + u"/real"_s);
    recent.Add(dir.path() + u"/empty"_s);
    recent.Add(dir.path() + u"/gone"_s);
    EXPECT_EQ(recent.FirstCollection(), dir.path() + u"/real"_s);
    EXPECT_EQ(CRecentCollections().FirstCollection(), QString());
}

TEST_F(ProfileTest, TextZoomSteps) {
    CTextZoom zoom;
    EXPECT_TRUE(zoom.IsDefault());
    // Reset reports whether anything changed, so at the default it returns false.
    EXPECT_FALSE(zoom.Reset());
    EXPECT_TRUE(zoom.Larger());
    EXPECT_EQ(zoom.Percent(), 110);
    // Counts the step to 110 already taken above. Larger returns false at the top, which ends the
    // loop after 7 steps; after the reset, Smaller adds 5 more down to 50, making 12.
    int steps = 1;
    while (zoom.Larger()) ++steps;
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(zoom.Factor(), CTextZoom::kMax);
    EXPECT_FALSE(zoom.CanGoLarger());
    EXPECT_TRUE(zoom.Reset());
    while (zoom.Smaller()) ++steps;
    EXPECT_EQ(zoom.Percent(), 50);
    EXPECT_FALSE(zoom.CanGoSmaller());
    EXPECT_EQ(steps, 12);
}

TEST_F(ProfileTest, TextZoomRoundTripAndDamagedValues) {
    CTextZoom zoom;
    zoom.Larger();
    zoom.Larger();
    {
        QSettings settings(Ini(), QSettings::IniFormat);
        zoom.Save(settings);
    }
    CTextZoom back;
    back.Load(QSettings(Ini(), QSettings::IniFormat));
    EXPECT_EQ(back.Percent(), 125);
    // Going from 125 back to 110 shows that the loaded value takes its place among the steps
    // again.
    EXPECT_TRUE(back.Smaller());
    EXPECT_EQ(back.Percent(), 110);

    // Text that is no finite number gives the default of 100. A number outside the range moves to
    // the nearer end, so -1 and 0 give 50 and 1e308 gives 300. A value inside the range is kept
    // even between two steps, as 1.2 is.
    const std::pair<const char*, int> cases[] = {
        {"text", 100}, {"", 100}, {"nan", 100}, {"inf", 100}, {"-1", 50},
        {"1e308", 300}, {"0", 50}, {"1.2", 120}, {"0.67000001", 67},
    };
    for (const auto& [value, percent] : cases) {
        WriteBytes(Ini(), QByteArray("[View]\ntextZoom=") + value + "\n");
        CTextZoom damaged;
        damaged.Load(QSettings(Ini(), QSettings::IniFormat));
        EXPECT_EQ(damaged.Percent(), percent) << value;
    }
    // Between steps: the next step either way.
    WriteBytes(Ini(), "[View]\ntextZoom=1.2\n");
    CTextZoom between;
    between.Load(QSettings(Ini(), QSettings::IniFormat));
    EXPECT_TRUE(between.Larger());
    EXPECT_EQ(between.Percent(), 125);
    // Loaded again because Larger has moved the zoom to 125; the step down must start from 120 as
    // well.
    between.Load(QSettings(Ini(), QSettings::IniFormat));
    EXPECT_TRUE(between.Smaller());
    EXPECT_EQ(between.Percent(), 110);
}

TEST(CollectionIdTest, OneFolderOneKey) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/詩 集"_s;
    MakeCollectionFolder(folder, FirstBuild());
    QFile::link(folder, dir.path() + u"/link"_s);
    const CollectionIdTag id = IdentifyCollection(folder);
    EXPECT_EQ(id.folder, folder);
    // The key starts with the folder's name, its space replaced by an underscore. What follows the
    // dash has to tell apart folders of the same name in different places, as the check with the
    // second 詩 集 below shows.
    EXPECT_TRUE(id.key.startsWith(u"詩_集-"_s)) << id.key.toStdString();
    for (const QString& spelling : {folder + u'/', dir.path() + u"/x/../詩 集"_s, dir.path() + u"/link"_s}) {
        const CollectionIdTag other = IdentifyCollection(spelling);
        EXPECT_EQ(other.key, id.key) << spelling.toStdString();
        EXPECT_EQ(other.build, id.build) << spelling.toStdString();
    }
    MakeCollectionFolder(dir.path() + u"/other/詩 集"_s, FirstBuild());
    EXPECT_NE(IdentifyCollection(dir.path() + u"/other/詩 集"_s).key, id.key);
    // A rebuild changes the build, not the key.
    MakeCollectionFolder(folder, SecondBuild());
    EXPECT_EQ(IdentifyCollection(folder).key, id.key);
    EXPECT_NE(IdentifyCollection(folder).build, id.build);
    // A folder that is not there still has a key.
    const CollectionIdTag gone = IdentifyCollection(dir.path() + u"/gone"_s);
    EXPECT_TRUE(gone.key.startsWith(u"gone-"_s));
    // The build is drawn from the folder's contents, so a missing folder has none, while its key
    // still comes from the path.
    EXPECT_TRUE(gone.build.isEmpty());
    EXPECT_TRUE(IsCollectionFolder(folder));
    EXPECT_FALSE(IsCollectionFolder(dir.path()));
}

TEST(CollectionIdTest, KeysAreSafeFileNames) {
    for (const QString& name : {u"..."_s, u"a/b"_s, u".hidden"_s, u"CON"_s, QString(80, u'長')}) {
        const QString key = IdentifyCollection(u"/tmp/quvo-no-such/"_s + name).key;
        EXPECT_FALSE(key.startsWith(u'.')) << key.toStdString();
        EXPECT_FALSE(key.contains(u'/')) << key.toStdString();
        // size() counts UTF-16 units, not bytes. The 80-character name has to be cut to fit; 60
        // such characters take 180 bytes in UTF-8, within the 255 bytes common file systems allow
        // for a name.
        EXPECT_LE(key.size(), 60) << key.toStdString();
    }
}

TEST(CollectionIdTest, StateLivesInTheUsersDataFolder) {
    // Both names are global to the process and stay set for tests that run later. They must be set
    // before DefaultStateRoot is called, since the application name is part of the path.
    QCoreApplication::setOrganizationName(u"Local AppWizard-Generated Applications"_s);
    QCoreApplication::setApplicationName(u"quvo-state-test"_s);
    const QString root = DefaultStateRoot();
    EXPECT_TRUE(root.endsWith(u"/quvo-state-test/collections"_s)) << root.toStdString();
    EXPECT_TRUE(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

}  // namespace
