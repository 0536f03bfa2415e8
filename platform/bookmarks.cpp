/*
 * Keeps an ordered list of page bookmarks and converts it to and from JSON. Bookmarks enter
 * through Add, through FromJson for the store, or through ParseImport followed by Merge for an
 * import. Both readers share BookmarkFromJson and differ in what they do with a bad element:
 * FromJson skips it, ParseImport gives up. Lookups are linear searches by id or by page entry.
 */
#include "platform/bookmarks.h"

#include <QJsonArray>
#include <QSet>
#include <QUuid>
#include <algorithm>

#include "platform/jsonfields.h"

namespace {

constexpr qsizetype kMaxIdChars = 64;

QString NewId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Only the entry is compared, so references that differ in other fields still mean the same page.
// An invalid a matches nothing.
bool SamePage(const PageRefTag& a, const PageRefTag& b) {
    return a.IsValid() && a.entry == b.entry;
}

}  // namespace

QString CBookmarks::Add(const PageRefTag& page, const QString& note, bool* existed) {
    if (existed) *existed = false;
    if (!page.IsValid()) return {};
    // Looked up before the limit is tested, so a page already marked gets its id back even when
    // the list is full. The old note stays and the new one is dropped.
    if (const BookmarkTag* old = FindPage(page)) {
        if (existed) *existed = true;
        return old->id;
    }
    if (m_items.size() >= size_t(kMaxBookmarks)) return {};
    BookmarkTag bookmark{NewId(), page, note.left(kMaxNoteChars), QDateTime::currentDateTimeUtc()};
    // Whole seconds: the stored form keeps no more, and a round trip stays equal.
    bookmark.created.setTime(QTime(bookmark.created.time().hour(), bookmark.created.time().minute(),
                                   bookmark.created.time().second()));
    m_items.push_back(bookmark);
    return m_items.back().id;
}

bool CBookmarks::Rename(const QString& id, const QString& note) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const BookmarkTag& b) { return b.id == id; });
    if (it == m_items.end()) return false;
    it->note = note.left(kMaxNoteChars);
    return true;
}

bool CBookmarks::Remove(const QString& id) {
    // The rest keep their order. Pointers from Find or FindPage do not survive this.
    return std::erase_if(m_items, [&](const BookmarkTag& b) { return b.id == id; }) != 0;
}

// The result points into m_items: use it at once, since Add, Merge and Remove can move or destroy
// the elements.
const BookmarkTag* CBookmarks::Find(const QString& id) const {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const BookmarkTag& b) { return b.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

const BookmarkTag* CBookmarks::FindPage(const PageRefTag& page) const {
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const BookmarkTag& b) { return SamePage(b.page, page); });
    return it == m_items.end() ? nullptr : &*it;
}

// Takes the page as given, without the checks Add makes for validity or for another bookmark of
// the same entry.
bool CBookmarks::SetPage(const QString& id, const PageRefTag& page) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const BookmarkTag& b) { return b.id == id; });
    if (it == m_items.end()) return false;
    it->page = page;
    return true;
}

// update runs once for each bookmark while m_items is being walked, so it must not add or remove
// bookmarks.
bool CBookmarks::UpdatePages(const std::function<PageRefTag(const PageRefTag&)>& update) {
    bool changed = false;
    for (BookmarkTag& bookmark : m_items) {
        PageRefTag page = update(bookmark.page);
        // Uses the comparison of PageRefTag, not the entry-only test of SamePage.
        if (page == bookmark.page) continue;
        bookmark.page = std::move(page);
        changed = true;
    }
    return changed;
}

QJsonObject BookmarkToJson(const BookmarkTag& bookmark) {
    return QJsonObject{{QStringLiteral("id"), bookmark.id},
                       {QStringLiteral("page"), PageRefToJson(bookmark.page)},
                       {QStringLiteral("note"), bookmark.note},
                       {QStringLiteral("created"), bookmark.created.toUTC().toString(Qt::ISODate)}};
}

// Returns a bookmark in every case; it is usable only while fields.Ok() holds, which both callers
// test.
BookmarkTag BookmarkFromJson(const QJsonObject& object, CJsonFields& fields) {
    BookmarkTag bookmark;
    bookmark.id = fields.Text("id", kMaxIdChars, {}, true);
    // Asked only while nothing has failed, so an id already reported as bad does not get a second
    // message.
    if (fields.Ok() && bookmark.id.isEmpty()) fields.Fail(QStringLiteral("「id」が空です"));
    bookmark.page = PageRefFromJson(fields.Object("page", true), fields);
    bookmark.note = fields.Text("note", CBookmarks::kMaxNoteChars);
    const QString created = fields.Text("created", 64, {}, true);
    bookmark.created = QDateTime::fromString(created, Qt::ISODate);
    if (fields.Ok() && !bookmark.created.isValid()) fields.Fail(QStringLiteral("「created」が日時ではありません"));
    // A time with an offset is brought to UTC: 09:00:00+09:00 becomes 00:00:00Z. One without an
    // offset is read as local time first.
    bookmark.created = bookmark.created.toUTC();
    return bookmark;
}

QJsonObject CBookmarks::ToJson() const {
    QJsonArray array;
    for (const BookmarkTag& bookmark : m_items) array.append(BookmarkToJson(bookmark));
    return QJsonObject{{QStringLiteral("bookmarks"), array}};
}

CBookmarks CBookmarks::FromJson(const QJsonObject& object, QString* problem) {
    CBookmarks bookmarks;
    QString first;
    // A problem with the list itself lands in first, and then no later one replaces it.
    const QJsonArray array = CJsonFields::List(object, "bookmarks", first);
    QSet<QString> ids;
    for (qsizetype i = 0; i < array.size(); ++i) {
        CJsonFields fields = CJsonFields::Element(array[i]);
        const BookmarkTag bookmark = BookmarkFromJson(array[i].toObject(), fields);
        const bool full = bookmarks.m_items.size() >= size_t(kMaxBookmarks);
        // Of several elements with the same id the first is kept. Pages are not compared here.
        if (fields.Ok() && !full && !ids.contains(bookmark.id)) {
            ids.insert(bookmark.id);
            bookmarks.m_items.push_back(bookmark);
            continue;
        }
        // The limit is named before anything else, then the field that failed, and a repeated id
        // only when the fields were sound. Positions are shown from 1, so i = 0 reads as the first
        // bookmark.
        if (first.isEmpty())
            first = full ? QStringLiteral("%1 件を超えるしおり").arg(kMaxBookmarks)
                         : QStringLiteral("%1 番目のしおり: %2")
                               .arg(i + 1)
                               .arg(fields.Ok() ? QStringLiteral("「id」が重複しています") : fields.Problem());
    }
    if (problem) *problem = first;
    return bookmarks;
}

std::optional<std::vector<BookmarkTag>> CBookmarks::ParseImport(const QJsonObject& object, QString* problem) {
    const QJsonValue items = object.value(QLatin1String("bookmarks"));
    // A missing key gives an undefined value, which is not an array either and ends here.
    if (!items.isArray()) {
        if (problem) *problem = QStringLiteral("「bookmarks」の配列がありません");
        return std::nullopt;
    }
    const QJsonArray array = items.toArray();
    // Refused before any element is read. Repeated ids inside the file are not refused; Merge
    // deals with them.
    if (array.size() > kMaxBookmarks) {
        if (problem) *problem = QStringLiteral("しおりが %1 件を超えています").arg(kMaxBookmarks);
        return std::nullopt;
    }
    std::vector<BookmarkTag> result;
    for (qsizetype i = 0; i < array.size(); ++i) {
        CJsonFields fields = CJsonFields::Element(array[i]);
        result.push_back(BookmarkFromJson(array[i].toObject(), fields));
        if (!fields.Ok()) {
            if (problem) *problem = QStringLiteral("%1 番目のしおり: %2").arg(i + 1).arg(fields.Problem());
            return std::nullopt;
        }
    }
    return result;
}

// The page decides what is skipped; an id clash alone only earns a new id. With id A on entry 5 in
// the list, incoming A on entry 5 is skipped, A on entry 9 is added under a fresh id, and another
// bookmark on entry 9 is skipped: 1 added, 2 skipped.
int CBookmarks::Merge(const std::vector<BookmarkTag>& incoming, int* skipped) {
    QSet<qint64> entries;
    QSet<QString> ids;
    for (const BookmarkTag& bookmark : m_items) {
        // Invalid pages are left out, so their entry numbers block nothing.
        if (bookmark.page.IsValid()) entries.insert(bookmark.page.entry);
        ids.insert(bookmark.id);
    }
    int added = 0;
    int passed = 0;
    for (const BookmarkTag& bookmark : incoming) {
        if (!bookmark.page.IsValid() || entries.contains(bookmark.page.entry) ||
            m_items.size() >= size_t(kMaxBookmarks)) {
            ++passed;
            continue;
        }
        m_items.push_back(bookmark);
        if (ids.contains(bookmark.id)) m_items.back().id = NewId();
        m_items.back().note = bookmark.note.left(kMaxNoteChars);
        entries.insert(bookmark.page.entry);
        // Records the id actually stored, which may be the new one, so later elements are checked
        // against it.
        ids.insert(m_items.back().id);
        ++added;
    }
    if (skipped) *skipped = passed;
    return added;
}
