// What the reader remembers about one collection: its search history, bookmarks and
// session, kept in a folder of its own under the per-user data folder:
//
//   <AppDataLocation>/collections/<folder name>-<hash of its path>/
//       collection.json      the collection folder and its build (to notice a rebuild)
//       search-history.json  the last 50 searches
//       bookmarks.json       the bookmarks
//       session.json         where the reader was when it closed
//
// Each file stands alone: a damaged one is set aside ("<name>.damaged-<time>"),
// replaced by defaults and reported, and the others are not touched. Every change is
// written at once, atomically; a change first reads the file again, so that two
// readers open on one collection do not undo each other's bookmarks or searches.
//
// Problems are collected as Japanese messages for the window to show (TakeMessages);
// nothing here shows anything itself.
//
// Use, from the window:
//   - a collection opened (at start or ファイル > コレクションを開く…): its catalog
//     read, Open(dataDir, catalog, lookup); CRecentCollections::Add(dataDir);
//     CPageHistory::Clear(); unless --fresh, restore LoadSession(); show TakeMessages().
//   - a page shown (any way): CPageHistory::Visit with MakePageRef(catalog,
//     m_CurRecord, m_CurPageNo, entry), or for a result row RecordOfEntry(catalog,
//     docIndex) and the row's page, with the search as its query.
//   - a search run: AddSearch with the options, keywords and range it used.
//   - a bookmark opened: a page with entry -1 is not in this build (say so); else
//     show record/page as a contents page.
//   - closing or switching: SaveSession (not on every page turn: each save is a
//     synced write).
// CPageHistory, CRecentCollections and CTextZoom are separate: history is for the
// run, the other two live in the profile store.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/bookmarks.h"
#include "platform/collectionid.h"
#include "platform/pageref.h"
#include "platform/searchhistory.h"
#include "platform/session.h"

class CContentsModel;

struct BookmarkImportTag {
    bool ok = false;   // false: the file was not read and nothing changed
    int added = 0;
    int duplicates = 0;  // pages that already had a bookmark
    int missing = 0;     // pages this collection does not have
    QString message;     // what to tell the user, in Japanese, in either case
};

class CCollectionState {
public:
    // stateRoot: the folder holding one state folder per collection.
    explicit CCollectionState(QString stateRoot = DefaultStateRoot());
    ~CCollectionState();
    CCollectionState(const CCollectionState&) = delete;
    CCollectionState& operator=(const CCollectionState&) = delete;

    // Opens the state of the collection in dataDir, closing any other. catalog is the
    // collection's catalog, already read; lookup finds a page's entry in its page
    // store (see EntryLookup). Both must stay valid until Close or the next Open.
    // Reads the search history and bookmarks; after a rebuild each bookmark's page is
    // found again by its names and page number (one that is gone keeps its names
    // with entry -1, and is found again should the page come back).
    void Open(const QString& dataDir, const CContentsModel& catalog, EntryLookup lookup = {});
    void Close();
    bool IsOpen() const { return m_finder != nullptr; }
    const CollectionIdTag& Id() const { return m_id; }
    // The collection's state folder.
    const QString& Folder() const { return m_folder; }
    // The collection was rebuilt (or first seen) since its state was last written.
    bool Rebuilt() const { return !m_sameBuild; }

    // The changes below take their arguments by value: each reads its file again
    // first, which replaces the lists a caller's reference may point into.

    // Search history: read at Open; AddSearch writes at once.
    const CSearchHistory& SearchHistory() const { return m_searches; }
    bool AddSearch(SearchQueryTag query);
    bool RemoveSearch(int i);
    bool ClearSearchHistory();

    // Bookmarks: read at Open; each change is written at once. A failed write keeps
    // the change for this run, reports it and returns false (AddBookmark: the id
    // all the same).
    const CBookmarks& Bookmarks() const { return m_bookmarks; }
    QString AddBookmark(PageRefTag page, QString note, bool* existed = nullptr);
    bool RenameBookmark(QString id, QString note);
    bool DeleteBookmark(QString id);
    // Writes every bookmark to file (the same format as the store, with the
    // collection's name and build); false with a message when it cannot.
    bool ExportBookmarks(const QString& file);
    // Reads file whole first: a damaged or foreign file changes nothing. Then adds
    // the bookmarks whose pages this collection has and no bookmark holds yet.
    BookmarkImportTag ImportBookmarks(const QString& file);

    // The session as last saved, its range and page found again in the collection
    // as it is now: a range that is gone becomes record 1, a page that is gone is
    // dropped. Defaults when missing or damaged (reported) or of another folder.
    SessionTag LoadSession();
    bool SaveSession(const SessionTag& session);

    // Problems since the last call, oldest first, one sentence each.
    QStringList TakeMessages();

    // File names inside the state folder.
    static const QString kCollectionFile, kSearchHistoryFile, kBookmarksFile, kSessionFile;

private:
    QString PathOf(const QString& name) const { return m_folder + u'/' + name; }
    // Reads a state file; a damaged one is set aside and reported. Empty when missing or damaged.
    QJsonObject ReadOrSetAside(const QString& name, const QString& format, const QString& what);
    bool Write(const QString& name, const QString& format, const QJsonObject& object, const QString& what);
    // Some items of a readable file were skipped: the file is set aside for the user
    // and reported; true when it was moved, so that the sound part can be written.
    bool KeepPartial(const QString& name, const QString& what, const QString& problem);
    void ReloadSearches();
    void ReloadBookmarks();
    // Finds every bookmark's page in the collection as it is now; true when one changed.
    bool RefindBookmarks();
    void Report(const QString& message) { m_messages.append(message); }

    QString m_root;
    CollectionIdTag m_id;
    QString m_folder;
    bool m_sameBuild = false;
    std::unique_ptr<CPageFinder> m_finder;
    CSearchHistory m_searches;
    CBookmarks m_bookmarks;
    QStringList m_messages;
};
