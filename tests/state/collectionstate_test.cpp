/*
 * Exercises CCollectionState, the store for one collection's bookmarks, search history and
 * session, against real files in a temporary folder. The usual path is to open a state on a
 * collection folder and a catalog, change it, then open another state on the same root, so that
 * what is compared has been through the disk. Two catalogs of one collection, before and after a
 * rebuild, show how stored page references follow pages that moved or vanished. Further tests
 * break the files, take away write access or run two states side by side. TakeMessages empties the
 * list it returns, so each call covers the problems since the one before.
 */
#include "platform/collectionstate.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/statefile.h"
#include "statetest.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Folder and catalog have to match: a test that opens with second calls Rebuild() first, so that
// the folder on disk belongs to the same build. GoogleTest makes a new fixture for each test, so
// no state passes from one test to another.
class CollectionStateTest : public ::testing::Test {
protected:
    // The state root is only named here, not created; the first save has to make it.
    void SetUp() override {
        collection = temp.path() + u"/詩經"_s;
        root = temp.path() + u"/state"_s;
        MakeCollectionFolder(collection, FirstBuild());
        LoadCatalog(first, FirstBuild());
        LoadCatalog(second, SecondBuild());
    }
    // The collection rebuilt with SecondBuild's catalog.
    void Rebuild() { MakeCollectionFolder(collection, SecondBuild()); }
    // Follows the present values of collection and root, so a test that reassigns root gets paths
    // in the new place. An empty name gives the folder itself with its trailing slash, ready for a
    // file name to be appended.
    QString StateFile(const QString& name) const {
        return root + u'/' + IdentifyCollection(collection).key + u'/' + name;
    }
    // The range is held twice, as a record number of the first build and as a path of names. The
    // number goes stale in a rebuild; the path is what leads from record 4 to record 5 there.
    SearchQueryTag Search(const QString& words) const {
        SearchQueryTag query;
        query.keywords = words;
        query.rangeRecord = 4;
        query.rangePath = u"詩經\\國風\\召南"_s;
        return query;
    }
    // Leaves session.collection unset because the store fills it in. A test that compares whole
    // sessions must set it in the expected value first.
    SessionTag ASession() const {
        SessionTag session;
        session.search = Search(u"淑女"_s);
        session.search.andOr = 1;
        session.resultsShown = true;
        session.resultPage = 2;
        session.tab = 1;
        PageVisitTag visit;
        // The arguments are record, page and entry, while PageRefTag itself starts with the entry.
        // This page, 召南 p. 6, is record 4, entry 4 in the first build and record 5, entry 6 in the
        // second.
        visit.page = MakePageRef(first, 4, 6, 4);
        visit.result = true;
        visit.query = session.search;
        visit.hit = 1;
        session.page = visit;
        return session;
    }

    // QTemporaryDir deletes the folder with its contents when the fixture goes, which needs the
    // folders inside to be writable by then.
    QTemporaryDir temp;
    QString collection, root;
    CContentsModel first, second;
};

// The inner block ends the first state's life, so whatever the second one knows was read from the
// files.
TEST_F(CollectionStateTest, EverythingComesBackAfterARestart) {
    QString kept;
    {
        CCollectionState state(root);
        state.Open(collection, first);
        EXPECT_TRUE(state.IsOpen());
        EXPECT_TRUE(state.Rebuilt());  // first seen
        EXPECT_TRUE(state.AddSearch(Search(u"天下"_s)));
        EXPECT_TRUE(state.AddSearch(Search(u"淑女"_s)));
        kept = state.AddBookmark(MakePageRef(first, 4, 6, 4), u"摽有梅"_s);
        // Added and deleted again, so that the restart also proves a deletion reaches the file.
        const QString gone = state.AddBookmark(MakePageRef(first, 3, 1, 0), {});
        EXPECT_TRUE(state.RenameBookmark(kept, u"摽有梅 其實七兮"_s));
        EXPECT_TRUE(state.DeleteBookmark(gone));
        EXPECT_TRUE(state.SaveSession(ASession()));
        EXPECT_EQ(state.TakeMessages(), QStringList());
    }
    CCollectionState state(root);
    // The trailing slash must not make this another collection. If it did, the key would differ,
    // an empty state folder would be opened and Rebuilt() would be true.
    state.Open(collection + u'/', first);
    EXPECT_FALSE(state.Rebuilt());
    ASSERT_EQ(state.SearchHistory().Searches().size(), 2u);
    EXPECT_EQ(state.SearchHistory().Searches()[0], Search(u"淑女"_s));
    ASSERT_EQ(state.Bookmarks().Items().size(), 1u);
    const BookmarkTag& bookmark = state.Bookmarks().Items()[0];
    EXPECT_EQ(bookmark.id, kept);
    EXPECT_EQ(bookmark.note, u"摽有梅 其實七兮"_s);
    EXPECT_EQ(bookmark.page, MakePageRef(first, 4, 6, 4));
    SessionTag expected = ASession();
    // ASession() has no collection folder; the store supplied it when saving or loading, so the
    // expected value needs it too.
    expected.collection = state.Id().folder;
    EXPECT_EQ(state.LoadSession(), expected);
    EXPECT_EQ(state.TakeMessages(), QStringList());
    for (const QString& name : {CCollectionState::kCollectionFile, CCollectionState::kSearchHistoryFile,
                                CCollectionState::kBookmarksFile, CCollectionState::kSessionFile})
        EXPECT_TRUE(QFileInfo::exists(StateFile(name))) << name.toStdString();
}

// One bookmark and the session point to a page that moves in the rebuild, the other bookmark to a
// page that vanishes. Opening with the new catalog must move the first two and keep the third as
// lost.
TEST_F(CollectionStateTest, AfterARebuildBookmarksAndTheSessionFindTheirPages) {
    {
        CCollectionState state(root);
        state.Open(collection, first);
        state.AddBookmark(MakePageRef(first, 4, 6, 4), u"召南"_s);
        state.AddBookmark(MakePageRef(first, 9, 2, 11), u"卷一の二"_s);  // gone in the rebuild
        state.SaveSession(ASession());
    }
    Rebuild();
    {
        CCollectionState state(root);
        state.Open(collection, second);
        EXPECT_TRUE(state.Rebuilt());
        ASSERT_EQ(state.Bookmarks().Items().size(), 2u);
        EXPECT_EQ(state.Bookmarks().Items()[0].page, MakePageRef(second, 5, 6, 6));
        // A lost bookmark is not dropped. Entry -1 says that it has no page in this catalog, while
        // its page number and names stay, which lets a later build find it again.
        const PageRefTag lost = state.Bookmarks().Items()[1].page;
        EXPECT_EQ(lost.entry, -1);
        EXPECT_EQ(lost.page, 2);
        EXPECT_EQ(lost.Volume(), u"卷一"_s);
        const SessionTag session = state.LoadSession();
        EXPECT_EQ(session.search.rangeRecord, 5u);
        ASSERT_TRUE(session.page);
        EXPECT_EQ(session.page->page.entry, 6);
        EXPECT_EQ(session.page->query.keywords, u"淑女"_s);
    }
    // Written back: the next start needs no finding.
    CCollectionState state(root);
    state.Open(collection, second);
    EXPECT_FALSE(state.Rebuilt());
    EXPECT_EQ(state.Bookmarks().Items()[0].page.entry, 6);
    // Back to the first build: the lost page is found again by its names.
    MakeCollectionFolder(collection, FirstBuild());
    // The same object is opened again without Close(). It must match its bookmarks against the
    // catalog passed now, not the one from the earlier Open.
    state.Open(collection, first);
    EXPECT_EQ(state.Bookmarks().Items()[1].page, MakePageRef(first, 9, 2, 11));
}

// Range and page are settled separately: a range whose path no longer exists goes back to record
// 1, a page that is gone empties the optional, and neither takes the keywords or the shown results
// with it.
TEST_F(CollectionStateTest, ASessionWhosePagesAreGoneStartsPlain) {
    {
        CCollectionState state(root);
        state.Open(collection, first);
        SessionTag session = ASession();
        session.search.rangeRecord = 9;
        // Number and path are both set to something the rebuild lacks, so neither can rescue the
        // range.
        session.search.rangePath = u"楚辭\\離騷\\卷二"_s;  // no such volume
        session.page->page = MakePageRef(first, 9, 2, 11);
        state.SaveSession(session);
    }
    Rebuild();
    CCollectionState state(root);
    state.Open(collection, second);
    const SessionTag session = state.LoadSession();
    EXPECT_EQ(session.search.rangeRecord, 1u);
    EXPECT_FALSE(session.page);
    EXPECT_EQ(session.search.keywords, u"淑女"_s);  // the rest stays
    EXPECT_TRUE(session.resultsShown);
}

TEST_F(CollectionStateTest, EachCollectionHasItsOwnState) {
    const QString other = temp.path() + u"/楚辭"_s;
    MakeCollectionFolder(other, FirstBuild());
    CCollectionState state(root);
    state.Open(collection, first);
    state.AddSearch(Search(u"天下"_s));
    state.AddBookmark(MakePageRef(first, 3, 1, 0), {});
    state.SaveSession(ASession());
    // Switching collections needs no Close() in between. Nothing of the first collection may show
    // through, and its own files must still be there when it is opened again below.
    state.Open(other, first);
    EXPECT_TRUE(state.SearchHistory().Searches().empty());
    EXPECT_TRUE(state.Bookmarks().Items().empty());
    EXPECT_FALSE(state.LoadSession().page);
    EXPECT_EQ(state.LoadSession().collection, IdentifyCollection(other).folder);
    state.Open(collection, first);
    EXPECT_EQ(state.SearchHistory().Searches().size(), 1u);
    state.Close();
    EXPECT_FALSE(state.IsOpen());
    // A closed state refuses changes and reports empty lists instead of the last collection's
    // data.
    EXPECT_FALSE(state.AddSearch(Search(u"x"_s)));
    EXPECT_TRUE(state.Bookmarks().Items().empty());
}

// Damage done to one file of a state folder that holds all four.
struct Damage {
    const char* name;
    QByteArray bytes;
};

// The length 13 is given because the bytes hold a NUL: 3 for the byte order mark, 2 control bytes,
// 7 letters and the final 0xff. Without it the array would end before the NUL. The last item is 10
// bytes over the size limit.
std::vector<Damage> Damages() {
    return {
        {"truncated JSON", QByteArray(R"({"format":"quvo-bookmarks","version":1,"bookmarks":[{"id":")")},
        {"empty file", QByteArray()},
        {"not JSON", QByteArray("\xef\xbb\xbf\x00\x01garbage\xff", 13)},
        {"wrong top type", QByteArray(R"("a string")")},
        {"huge file", QByteArray(kMaxStateFileBytes + 10, '[')},
    };
}

// Four files times five kinds of damage make 20 runs. In each, only the damaged file may lose its
// content, one message must name that file, and its bytes must survive in a copy.
TEST_F(CollectionStateTest, ADamagedFileFallsBackToDefaultsAndSparesTheOthers) {
    const QString files[] = {CCollectionState::kBookmarksFile, CCollectionState::kSearchHistoryFile,
                             CCollectionState::kSessionFile, CCollectionState::kCollectionFile};
    for (const QString& damagedFile : files) {
        for (const Damage& damage : Damages()) {
            const std::string what = damagedFile.toStdString() + ", " + damage.name;
            // A new root for each run, since copies and messages are counted and leftovers of the
            // run before would spoil the counts. StateFile() follows because root is reassigned.
            QTemporaryDir fresh;
            root = fresh.path();
            {
                CCollectionState state(root);
                state.Open(collection, first);
                state.AddSearch(Search(u"天下"_s));
                state.AddBookmark(MakePageRef(first, 4, 6, 4), u"召南"_s);
                state.SaveSession(ASession());
            }
            WriteBytes(StateFile(damagedFile), damage.bytes);
            CCollectionState state(root);
            state.Open(collection, first);
            // Loaded before the messages are taken, so that a problem met while reading the
            // session is among them.
            const SessionTag session = state.LoadSession();
            // When the collection file is the damaged one, all three flags are false: the
            // bookmark, the search and the session page are all expected back.
            const bool bookmarks = damagedFile == CCollectionState::kBookmarksFile;
            const bool searches = damagedFile == CCollectionState::kSearchHistoryFile;
            const bool sessionFile = damagedFile == CCollectionState::kSessionFile;
            EXPECT_EQ(state.Bookmarks().Items().size(), bookmarks ? 0u : 1u) << what;
            EXPECT_EQ(state.SearchHistory().Searches().size(), searches ? 0u : 1u) << what;
            EXPECT_EQ(session.page.has_value(), !sessionFile) << what;
            const QStringList messages = state.TakeMessages();
            ASSERT_EQ(messages.size(), 1) << what;
            EXPECT_TRUE(messages[0].contains(damagedFile)) << what << ": " << messages[0].toStdString();
            // The damaged bytes are kept for the user, and the store works on.
            const QStringList copies = DamagedCopies(StateFile(damagedFile));
            ASSERT_EQ(copies.size(), 1) << what;
            const QString folder = StateFile({});
            EXPECT_EQ(ReadBytes(folder + copies[0]), damage.bytes) << what;
            // Changes must succeed and stay silent after the damage; a message here would mean
            // that the store still stumbles over the broken file.
            EXPECT_FALSE(state.AddBookmark(MakePageRef(first, 3, 2, 1), {}).isEmpty()) << what;
            EXPECT_TRUE(state.AddSearch(Search(u"君子"_s))) << what;
            EXPECT_TRUE(state.SaveSession(ASession())) << what;
            EXPECT_EQ(state.TakeMessages(), QStringList()) << what;
        }
    }
}

// These files are well-formed JSON with wrong contents. In lists the sound items are kept and the
// bad ones dropped, and the file as it was is set aside as one copy.
TEST_F(CollectionStateTest, WrongTypesAndHugeValuesInsideAFile) {
    struct Case {
        QString file;
        QByteArray json;
        // What must be left after reading the changed file. The files not touched by a case keep
        // their one bookmark, one search and session page.
        size_t bookmarks, searches;
        bool page;
    };
    // In the first case only bookmark "a" is sound: "b" has an entry of 1e300, "c" a record of
    // 99999 and "d" an array as its id, so 1 of 4 remains. Of the three searches, the range -5 and
    // the numeric keywords are refused, which also leaves 1. None of the session cases ends with a
    // page, not even the one whose page object has a plain entry beside the huge resultPage.
    const Case cases[] = {
        {CCollectionState::kBookmarksFile,
         R"({"format":"quvo-bookmarks","version":1,"bookmarks":[
              {"id":"a","page":{"entry":4,"record":4,"page":6,"path":["詩經","國風","召南"]},"created":"2026-11-01T09:00:00Z"},
              {"id":"b","page":{"entry":1e300},"created":"2026-11-01T09:00:00Z"},
              {"id":"c","page":{"entry":2,"record":99999},"created":"2026-11-01T09:00:00Z"},
              {"id":["d"],"page":{"entry":2},"created":"2026-11-01T09:00:00Z"}]})",
         1, 1, true},
        {CCollectionState::kBookmarksFile, R"({"format":"quvo-bookmarks","version":1,"bookmarks":{"a":1}})", 0, 1, true},
        {CCollectionState::kSearchHistoryFile,
         R"({"format":"quvo-search-history","version":1,"searches":[{"keywords":"天下","range":-5},
              {"keywords":"淑女","method":"or","target":"notes","variants":false},{"keywords":7}]})",
         1, 1, true},
        {CCollectionState::kSessionFile,
         R"({"format":"quvo-session","version":1,"resultPage":1e18,"page":{"page":{"entry":4}}})", 1, 1, false},
        {CCollectionState::kSessionFile, R"({"format":"quvo-session","version":1,"tab":"検索"})", 1, 1, false},
        {CCollectionState::kSessionFile, R"({"format":"quvo-session","version":1,"page":[]})", 1, 1, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.json.left(120).toStdString();
        QTemporaryDir fresh;
        root = fresh.path();
        {
            CCollectionState state(root);
            state.Open(collection, first);
            state.AddSearch(Search(u"天下"_s));
            state.AddBookmark(MakePageRef(first, 4, 6, 4), u"召南"_s);
            state.SaveSession(ASession());
        }
        WriteBytes(StateFile(c.file), c.json);
        CCollectionState state(root);
        state.Open(collection, first);
        EXPECT_EQ(state.Bookmarks().Items().size(), c.bookmarks) << what;
        EXPECT_EQ(state.SearchHistory().Searches().size(), c.searches) << what;
        EXPECT_EQ(state.LoadSession().page.has_value(), c.page) << what;
        // One message and one copy for each file, however many items in it are bad; the first case
        // has three.
        EXPECT_EQ(state.TakeMessages().size(), 1) << what;
        EXPECT_EQ(DamagedCopies(StateFile(c.file)).size(), 1) << what;
        // The sound part was written back: a second start finds nothing wrong.
        CCollectionState again(root);
        again.Open(collection, first);
        // Needed before TakeMessages, or a session file that is still bad could go unnoticed.
        again.LoadSession();
        EXPECT_EQ(again.TakeMessages(), QStringList()) << what;
        EXPECT_EQ(again.Bookmarks().Items().size(), c.bookmarks) << what;
    }
}

// None of the three folder levels exists. Opening must treat that as an empty state without a
// message, and the first change must create the whole path.
TEST_F(CollectionStateTest, AMissingStateFolderIsMadeOnFirstChange) {
    root = temp.path() + u"/not/yet/there"_s;
    CCollectionState state(root);
    state.Open(collection, first);
    EXPECT_TRUE(state.Bookmarks().Items().empty());
    EXPECT_EQ(state.LoadSession().search, SearchQueryTag());
    EXPECT_FALSE(state.AddBookmark(MakePageRef(first, 3, 1, 0), {}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(StateFile(CCollectionState::kBookmarksFile)));
    EXPECT_EQ(state.TakeMessages(), QStringList());
}

TEST_F(CollectionStateTest, AnUnwritableStateFolderKeepsChangesForTheRunAndSaysSo) {
    // A plain file stands where the root folder belongs, so no folder can be made below it and
    // each save fails, whatever rights the user has.
    WriteBytes(temp.path() + u"/plain"_s, "a file where the state root should be");
    root = temp.path() + u"/plain"_s;
    CCollectionState state(root);
    state.Open(collection, first);
    // Drops whatever Open had to say, so that the three messages counted below belong to the three
    // changes.
    state.TakeMessages();
    bool existed = true;
    // AddBookmark returns an id although the save fails, because the bookmark is kept in memory.
    // AddSearch and SaveSession return false in the same situation, so their result tells whether
    // the change was stored. existed starts as true to prove that the call sets it.
    const QString id = state.AddBookmark(MakePageRef(first, 3, 1, 0), u"仁"_s, &existed);
    EXPECT_FALSE(id.isEmpty());
    EXPECT_FALSE(existed);
    EXPECT_EQ(state.Bookmarks().Items().size(), 1u);
    EXPECT_FALSE(state.AddSearch(Search(u"天下"_s)));
    EXPECT_FALSE(state.SaveSession(ASession()));
    const QStringList messages = state.TakeMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].startsWith(u"しおりを保存できませんでした"_s)) << messages[0].toStdString();
}

TEST_F(CollectionStateTest, AReadOnlyStateFolderKeepsItsFiles) {
    CCollectionState state(root);
    state.Open(collection, first);
    state.AddBookmark(MakePageRef(first, 3, 1, 0), u"仁"_s);
    const QString folder = StateFile({});
    const QByteArray before = ReadBytes(StateFile(CCollectionState::kBookmarksFile));
    // Without write permission on the folder no file can be created or replaced in it, while the
    // bookmarks already there can still be read.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Permission bits do not stop root, so the test tries a write instead of asking who runs it.
    // The rights are put back before GTEST_SKIP, which returns at once.
    if (QFile probe(folder + u"probe"_s); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "this user writes into read-only folders (root)";
    }
    state.AddBookmark(MakePageRef(first, 3, 2, 1), u"義"_s);
    EXPECT_EQ(state.Bookmarks().Items().size(), 2u);
    EXPECT_EQ(ReadBytes(StateFile(CCollectionState::kBookmarksFile)), before);
    EXPECT_EQ(state.TakeMessages().size(), 1);
    // The first state has two bookmarks in memory, but a new reader finds the one that was saved
    // before the folder was locked.
    CCollectionState reader(root);
    reader.Open(collection, first);
    EXPECT_EQ(reader.Bookmarks().Items().size(), 1u);
    // Without this the temporary folder could not be deleted at the end.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Neither state is reopened between the changes. Each change must therefore take in what the other
// one has written before it saves, or the later writer would wipe out the earlier one's work.
TEST_F(CollectionStateTest, TwoReadersOnOneCollectionKeepEachOthersChanges) {
    CCollectionState a(root), b(root);
    a.Open(collection, first);
    b.Open(collection, first);
    const QString fromA = a.AddBookmark(MakePageRef(first, 3, 1, 0), u"A"_s);
    const QString fromB = b.AddBookmark(MakePageRef(first, 3, 2, 1), u"B"_s);
    a.AddSearch(Search(u"天下"_s));
    b.AddSearch(Search(u"淑女"_s));
    // State a renames a bookmark that only b added, and b then deletes one that a added, so both
    // must know of the other's items by id.
    EXPECT_TRUE(a.RenameBookmark(fromB, u"B by A"_s));
    EXPECT_TRUE(b.DeleteBookmark(fromA));
    CCollectionState c(root);
    c.Open(collection, first);
    ASSERT_EQ(c.Bookmarks().Items().size(), 1u);
    EXPECT_EQ(c.Bookmarks().Items()[0].note, u"B by A"_s);
    EXPECT_EQ(c.SearchHistory().Searches().size(), 2u);
}

TEST_F(CollectionStateTest, ExportAndImport) {
    // The exports folder does not exist yet; exporting has to create it.
    const QString exported = temp.path() + u"/exports/しおり.json"_s;
    {
        CCollectionState state(root);
        state.Open(collection, first);
        state.AddBookmark(MakePageRef(first, 4, 6, 4), u"召南"_s);
        state.AddBookmark(MakePageRef(first, 9, 2, 11), u"卷一"_s);
        ASSERT_TRUE(state.ExportBookmarks(exported));
    }
    // Into the same collection rebuilt, kept in another state folder.
    Rebuild();
    // A separate state root, so that the import is the only way for the exported bookmarks to get
    // here.
    CCollectionState state(temp.path() + u"/elsewhere"_s);
    state.Open(collection, second);
    state.AddBookmark(MakePageRef(second, 5, 6, 6), u"mine"_s);
    const BookmarkImportTag result = state.ImportBookmarks(exported);
    EXPECT_TRUE(result.ok);
    // Duplicates are judged by page, after the page has been looked up in the present catalog. The
    // exported 召南 at entry 4 becomes entry 6, where "mine" already is, so it is counted and the
    // existing note wins. Unlike Open, which keeps a lost bookmark at entry -1, an import counts
    // it as missing and leaves it out.
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.duplicates, 1);  // 召南 p.6, found at its new entry
    EXPECT_EQ(result.missing, 1);     // 卷一 p.2 is gone
    EXPECT_TRUE(result.message.startsWith(u"0 件のしおりを読み込みました。"_s)) << result.message.toStdString();
    ASSERT_EQ(state.Bookmarks().Items().size(), 1u);
    EXPECT_EQ(state.Bookmarks().Items()[0].note, u"mine"_s);

    // With "mine" gone the page is free, and the same file now adds its 召南 bookmark with its own
    // note.
    state.DeleteBookmark(state.Bookmarks().Items()[0].id);
    const BookmarkImportTag again = state.ImportBookmarks(exported);
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(state.Bookmarks().Items()[0].note, u"召南"_s);
    EXPECT_EQ(state.Bookmarks().Items()[0].page.entry, 6);
    CCollectionState reread(temp.path() + u"/elsewhere"_s);
    reread.Open(collection, second);
    EXPECT_EQ(reread.Bookmarks().Items().size(), 1u);
}

// An import is all or nothing. Opening a damaged state file saves the sound items, but here a
// single bad item refuses the whole file, and neither the list in memory nor the stored bytes may
// change.
TEST_F(CollectionStateTest, ADamagedOrForeignImportChangesNothing) {
    CCollectionState state(root);
    state.Open(collection, first);
    state.AddBookmark(MakePageRef(first, 4, 6, 4), u"召南"_s);
    const QByteArray before = ReadBytes(StateFile(CCollectionState::kBookmarksFile));
    // The cases go from unreadable text to valid JSON of another format, a higher version number,
    // and a list in which one entry is the string "1" instead of a number.
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated", R"({"format":"quvo-bookmarks","version":1,"bookmarks":[{"id":"x")"},
        {"foreign JSON", R"({"name":"my bookmarks","items":[]})"},
        {"search history", R"({"format":"quvo-search-history","version":1,"searches":[]})"},
        {"newer", R"({"format":"quvo-bookmarks","version":9,"bookmarks":[]})"},
        {"bad item", R"({"format":"quvo-bookmarks","version":1,"bookmarks":[
            {"id":"a","page":{"entry":0},"created":"2026-11-01T09:00:00Z"},
            {"id":"b","page":{"entry":"1"},"created":"2026-11-01T09:00:00Z"}]})"},
        {"HTML", "<html><body>bookmarks</body></html>"},
    };
    for (const auto& [name, bytes] : cases) {
        const QString file = temp.path() + u"/import.json"_s;
        WriteBytes(file, bytes);
        const BookmarkImportTag result = state.ImportBookmarks(file);
        EXPECT_FALSE(result.ok) << name;
        EXPECT_TRUE(result.message.endsWith(u"しおりは何も変えていません。"_s)) << name << ": " << result.message.toStdString();
        EXPECT_EQ(state.Bookmarks().Items().size(), 1u) << name;
        EXPECT_EQ(ReadBytes(StateFile(CCollectionState::kBookmarksFile)), before) << name;
        EXPECT_EQ(ReadBytes(file), bytes) << name;  // the user's file is left alone
        EXPECT_TRUE(DamagedCopies(file).isEmpty()) << name;
    }
    // A file that cannot be found is also a failed import, and the message has to name it.
    const BookmarkImportTag missing = state.ImportBookmarks(temp.path() + u"/none.json"_s);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains(u"none.json"_s));
}

}  // namespace
