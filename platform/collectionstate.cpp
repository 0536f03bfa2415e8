/*
 * Keeps one collection's searches, bookmarks and session in step with JSON files in its state
 * folder. Open sets the folder, the page finder and m_sameBuild, on which the later calls rely;
 * until then the changing calls do nothing. Adding, renaming or removing an item takes the folder
 * lock, reloads the list from disk, changes it and writes it back, all under the one lock.
 * Problems gather in m_messages until TakeMessages, while ImportBookmarks puts the outcome of its
 * own file into its result.
 */
#include "platform/collectionstate.h"

#include <QDir>
#include <QFileInfo>

#include "platform/statefile.h"

namespace {

constexpr int kVersion = 1;
const QString kCollectionFormat = QStringLiteral("quvo-collection");
const QString kSearchHistoryFormat = QStringLiteral("quvo-search-history");
const QString kBookmarksFormat = QStringLiteral("quvo-bookmarks");
const QString kSessionFormat = QStringLiteral("quvo-session");

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

const QString CCollectionState::kCollectionFile = QStringLiteral("collection.json");
const QString CCollectionState::kSearchHistoryFile = QStringLiteral("search-history.json");
const QString CCollectionState::kBookmarksFile = QStringLiteral("bookmarks.json");
const QString CCollectionState::kSessionFile = QStringLiteral("session.json");

CCollectionState::CCollectionState(QString stateRoot) : m_root(std::move(stateRoot)) {}

CCollectionState::~CCollectionState() = default;

void CCollectionState::Open(const QString& dataDir, const CContentsModel& catalog, EntryLookup lookup) {
    Close();
    m_id = IdentifyCollection(dataDir);
    // Folder and finder must be set before the reads below: PathOf builds on m_folder, and
    // RefindBookmarks asks m_finder.
    m_folder = m_root + u'/' + m_id.key;
    m_finder = std::make_unique<CPageFinder>(catalog, std::move(lookup));
    // Held to the end of Open, since the reads may move damaged files away and the refound
    // bookmarks are written back.
    CStateFolderLock lock(m_folder);
    const QJsonObject info = ReadOrSetAside(kCollectionFile, kCollectionFormat, QStringLiteral("コレクションの情報"));
    // A missing build entry reads as an empty string. Without the isEmpty test it would equal the
    // empty build of a folder that does not exist, and old page positions would count as current.
    m_sameBuild = !m_id.build.isEmpty() && info.value(QLatin1String("build")).toString() == m_id.build;
    ReloadSearches();
    ReloadBookmarks();
    // The bookmarks are written before collection.json takes the new build. Should the program end
    // between the two writes, the old build is still on disk and the next Open looks the pages up
    // as after a rebuild.
    if (RefindBookmarks())
        Write(kBookmarksFile, kBookmarksFormat, m_bookmarks.ToJson(), QStringLiteral("しおり"));
    // This also holds when collection.json was missing or damaged, because the empty object
    // matches no build.
    if (!m_sameBuild || info.value(QLatin1String("folder")).toString() != m_id.folder) {
        const QJsonObject current{{QStringLiteral("folder"), m_id.folder}, {QStringLiteral("build"), m_id.build}};
        Write(kCollectionFile, kCollectionFormat, current, QStringLiteral("コレクションの情報"));
    }
}

// Resetting m_finder is what makes IsOpen false. m_messages stays, so problems of the collection
// just closed can still be shown. The session is not saved here: SaveSession must come first, as
// it does nothing once the state is closed.
void CCollectionState::Close() {
    m_finder.reset();
    m_id = {};
    m_folder.clear();
    m_sameBuild = false;
    m_searches.Clear();
    m_bookmarks = {};
}

QJsonObject CCollectionState::ReadOrSetAside(const QString& name, const QString& format, const QString& what) {
    const QString path = PathOf(name);
    const StateFileReadTag read = ReadStateFile(path, format, kVersion);
    if (read.status != StateFileReadTag::kDamaged) return read.object;
    const QString aside = SetAsideDamagedFile(path);
    if (aside.isEmpty())
        Report(QStringLiteral("%1のファイルが壊れているため、初めの状態で続けます。%2").arg(what, read.problem));
    else
        Report(QStringLiteral("%1のファイルが壊れているため、初めの状態で続けます。%2 元のファイルは「%3」として残しました。")
                   .arg(what, read.problem, Shown(aside)));
    return {};
}

bool CCollectionState::Write(const QString& name, const QString& format, const QJsonObject& object,
                             const QString& what) {
    const QString error = WriteStateFile(PathOf(name), format, kVersion, object);
    if (error.isEmpty()) return true;
    // Both texts go into a single arg call. With chained calls, a "%1" inside an error text or a
    // path would be taken for a place marker by the next call.
    Report(QStringLiteral("%1を保存できませんでした。%2").arg(what, error));
    return false;
}

// False tells the caller not to write: the unreadable items then exist only in the file still in
// place, and writing the sound part would destroy them.
bool CCollectionState::KeepPartial(const QString& name, const QString& what, const QString& problem) {
    const QString aside = SetAsideDamagedFile(PathOf(name));
    if (aside.isEmpty()) {
        Report(QStringLiteral("%1の一部が読めないため、読めた分だけで続けます（%2）。").arg(what, problem));
        return false;
    }
    Report(QStringLiteral("%1の一部が読めないため、読めた分だけで続けます（%2）。元のファイルは「%3」として残しました。")
               .arg(what, problem, Shown(aside)));
    return true;
}

// May move the file and write it anew, so each caller takes the folder lock first; the same goes
// for ReloadBookmarks.
void CCollectionState::ReloadSearches() {
    const QString what = QStringLiteral("検索履歴");
    QString problem;
    m_searches = CSearchHistory::FromJson(ReadOrSetAside(kSearchHistoryFile, kSearchHistoryFormat, what), &problem);
    if (problem.isEmpty()) return;
    // Keep the file as it was for the user, and the searches that could be read.
    if (KeepPartial(kSearchHistoryFile, what, problem))
        Write(kSearchHistoryFile, kSearchHistoryFormat, m_searches.ToJson(), what);
}

void CCollectionState::ReloadBookmarks() {
    const QString what = QStringLiteral("しおり");
    QString problem;
    m_bookmarks = CBookmarks::FromJson(ReadOrSetAside(kBookmarksFile, kBookmarksFormat, what), &problem);
    if (problem.isEmpty()) return;
    if (KeepPartial(kBookmarksFile, what, problem)) Write(kBookmarksFile, kBookmarksFormat, m_bookmarks.ToJson(), what);
}

bool CCollectionState::RefindBookmarks() {
    return m_bookmarks.UpdatePages([&](const PageRefTag& page) {
        if (std::optional<PageRefTag> found = m_finder->Find(page, m_sameBuild)) return *found;
        // A bookmark whose page is gone stays in the list, whereas LoadSession and ImportBookmarks
        // leave such a page out.
        PageRefTag gone = page;
        gone.entry = -1;
        return gone;
    });
}

bool CCollectionState::AddSearch(SearchQueryTag query) {
    if (!IsOpen()) return false;
    CStateFolderLock lock(m_folder);
    ReloadSearches();
    m_searches.Add(query);
    return Write(kSearchHistoryFile, kSearchHistoryFormat, m_searches.ToJson(), QStringLiteral("検索履歴"));
}

bool CCollectionState::RemoveSearch(int i) {
    if (!IsOpen() || i < 0 || i >= int(m_searches.Searches().size())) return false;
    // The list shown may be older than the file: remove the search the user saw.
    const SearchQueryTag shown = m_searches.Searches()[size_t(i)];
    CStateFolderLock lock(m_folder);
    ReloadSearches();
    const std::vector<SearchQueryTag>& now = m_searches.Searches();
    for (size_t k = 0; k < now.size(); ++k) {
        if (now[k] == shown) {
            m_searches.Remove(int(k));
            // now refers to the live list, which Remove has just changed, so the loop must not go
            // on.
            break;
        }
    }
    // Reached as well when the search was already gone from the file; true then means only that
    // the unchanged list was written.
    return Write(kSearchHistoryFile, kSearchHistoryFormat, m_searches.ToJson(), QStringLiteral("検索履歴"));
}

bool CCollectionState::ClearSearchHistory() {
    if (!IsOpen()) return false;
    CStateFolderLock lock(m_folder);
    // No reload is needed before this: the whole list goes, including searches that another reader
    // has added since.
    m_searches.Clear();
    return Write(kSearchHistoryFile, kSearchHistoryFormat, m_searches.ToJson(), QStringLiteral("検索履歴"));
}

QString CCollectionState::AddBookmark(PageRefTag page, QString note, bool* existed) {
    // Set before the first return, so that the caller finds a defined value on every path.
    if (existed) *existed = false;
    if (!IsOpen()) return {};
    CStateFolderLock lock(m_folder);
    ReloadBookmarks();
    bool already = false;
    const QString id = m_bookmarks.Add(page, note, &already);
    if (existed) *existed = already;
    // Nothing is written when no bookmark was made or the page already had one, as the list is
    // then the same as in the file.
    if (!id.isEmpty() && !already) Write(kBookmarksFile, kBookmarksFormat, m_bookmarks.ToJson(), QStringLiteral("しおり"));
    return id;
}

bool CCollectionState::RenameBookmark(QString id, QString note) {
    if (!IsOpen()) return false;
    CStateFolderLock lock(m_folder);
    ReloadBookmarks();
    // False from this method has three causes: nothing is open, the list refused the change, or
    // the write failed. Only the failed write adds a message of its own. DeleteBookmark works the
    // same way.
    if (!m_bookmarks.Rename(id, note)) return false;
    return Write(kBookmarksFile, kBookmarksFormat, m_bookmarks.ToJson(), QStringLiteral("しおり"));
}

bool CCollectionState::DeleteBookmark(QString id) {
    if (!IsOpen()) return false;
    CStateFolderLock lock(m_folder);
    ReloadBookmarks();
    if (!m_bookmarks.Remove(id)) return false;
    return Write(kBookmarksFile, kBookmarksFormat, m_bookmarks.ToJson(), QStringLiteral("しおり"));
}

bool CCollectionState::ExportBookmarks(const QString& file) {
    if (!IsOpen()) return false;
    // Takes the list as this reader holds it, without reading the store again. The build added
    // below lets ImportBookmarks tell whether the pages come from the build it has open.
    QJsonObject object = m_bookmarks.ToJson();
    object.insert(QStringLiteral("collection"), QFileInfo(m_id.folder).fileName());
    object.insert(QStringLiteral("build"), m_id.build);
    const QString error = WriteStateFile(file, kBookmarksFormat, kVersion, object);
    if (error.isEmpty()) return true;
    Report(QStringLiteral("しおりを書き出せませんでした。%1").arg(error));
    return false;
}

// Every test that can refuse the file comes before the lock and the reload, so a refused file
// leaves both the list and the store as they were. With nothing open, the result has ok false and
// an empty message.
BookmarkImportTag CCollectionState::ImportBookmarks(const QString& file) {
    BookmarkImportTag result;
    const QString unchanged = QStringLiteral("しおりは何も変えていません。");
    if (!IsOpen()) return result;
    const StateFileReadTag read = ReadStateFile(file, kBookmarksFormat, kVersion);
    if (read.status == StateFileReadTag::kMissing) {
        result.message = QStringLiteral("「%1」が見つかりません。%2").arg(Shown(file), unchanged);
        return result;
    }
    if (read.status == StateFileReadTag::kDamaged) {
        result.message = QStringLiteral("しおりのファイルとして読めません。%1%2").arg(read.problem, unchanged);
        return result;
    }
    QString problem;
    std::optional<std::vector<BookmarkTag>> incoming = CBookmarks::ParseImport(read.object, &problem);
    if (!incoming) {
        result.message = QStringLiteral("「%1」のしおりが読めません（%2）。%3").arg(Shown(file), problem, unchanged);
        return result;
    }
    const bool sameBuild = !m_id.build.isEmpty() && read.object.value(QLatin1String("build")).toString() == m_id.build;
    std::vector<BookmarkTag> present;
    for (BookmarkTag& bookmark : *incoming) {
        // Pages are brought up to this build before Merge, so that duplicates are judged by where
        // a page is now. Of 10 bookmarks with 2 pages missing here and 3 already marked, Merge
        // gets 8 and adds 5.
        if (const std::optional<PageRefTag> found = m_finder->Find(bookmark.page, sameBuild)) {
            bookmark.page = *found;
            present.push_back(bookmark);
        } else {
            ++result.missing;
        }
    }
    CStateFolderLock lock(m_folder);
    ReloadBookmarks();
    result.added = m_bookmarks.Merge(present, &result.duplicates);
    // Stays true even if the write below fails: the bookmarks are in the list by then, and the
    // message says that they were not saved.
    result.ok = true;
    result.message = QStringLiteral("%1 件のしおりを読み込みました。").arg(result.added);
    if (result.duplicates) result.message += QStringLiteral("%1 件は既にある頁でした。").arg(result.duplicates);
    if (result.missing)
        result.message += QStringLiteral("%1 件はこのコレクションにない頁のため読み込みませんでした。").arg(result.missing);
    if (result.added) {
        // Calls WriteStateFile itself, not Write, so that the error goes into result.message and
        // is not also queued for TakeMessages.
        const QString error = WriteStateFile(PathOf(kBookmarksFile), kBookmarksFormat, kVersion, m_bookmarks.ToJson());
        if (!error.isEmpty()) result.message += QStringLiteral("ただし保存できませんでした。%1").arg(error);
    }
    return result;
}

SessionTag CCollectionState::LoadSession() {
    SessionTag defaults;
    defaults.collection = m_id.folder;
    if (!IsOpen()) return defaults;
    const QJsonObject object = ReadOrSetAside(kSessionFile, kSessionFormat, QStringLiteral("前回の状態"));
    // Empty for a missing file and for a damaged one, which ReadOrSetAside has already reported;
    // returning here avoids a second message.
    if (object.isEmpty()) return defaults;
    QString problem;
    SessionTag session = SessionFromJson(object, &problem);
    // One bad field discards the whole session, unlike the lists, which keep the items that could
    // be read.
    if (!problem.isEmpty()) {
        const QString aside = SetAsideDamagedFile(PathOf(kSessionFile));
        QString message = QStringLiteral("前回の状態が読めないため、初めの状態で始めます（%1）。").arg(problem);
        if (!aside.isEmpty()) message += QStringLiteral("元のファイルは「%1」として残しました。").arg(Shown(aside));
        Report(message);
        return defaults;
    }
    if (session.collection != m_id.folder) return defaults;
    if (const std::optional<uint32_t> range = m_finder->FindRange(session.search.rangeRecord, session.search.rangePath)) {
        session.search.rangeRecord = *range;
    } else {
        // Record and path describe one range and are reset together, or the old path would stand
        // beside record 1.
        session.search.rangeRecord = 1;
        session.search.rangePath.clear();
    }
    if (session.page) {
        // m_sameBuild keeps the answer from Open even though collection.json has the new build by
        // now. The session was saved under the earlier build, so its page must be looked up as
        // after a rebuild.
        if (const std::optional<PageRefTag> found = m_finder->Find(session.page->page, m_sameBuild))
            session.page->page = *found;
        else
            session.page.reset();
    }
    return session;
}

bool CCollectionState::SaveSession(const SessionTag& session) {
    if (!IsOpen()) return false;
    SessionTag own = session;
    // LoadSession drops a session whose collection is not the open folder, so the caller's value
    // is replaced here. The file is written whole without a reload: of two readers, the last to
    // save wins.
    own.collection = m_id.folder;
    return Write(kSessionFile, kSessionFormat, SessionToJson(own), QStringLiteral("前回の状態"));
}

QStringList CCollectionState::TakeMessages() {
    QStringList messages;
    // The swap leaves m_messages empty, so each message is handed out once.
    messages.swap(m_messages);
    return messages;
}
