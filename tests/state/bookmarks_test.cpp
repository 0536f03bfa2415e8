/*
 * Exercises the bookmark list by itself: changes by id and by page, the way through JSON, and the
 * merging of a foreign list. One set of damaged items serves two readers with opposite rules:
 * FromJson drops the bad item and keeps the rest, while ParseImport refuses the whole list. Both
 * report the place of the bad item, counted from one. Merge then takes over items whose page is
 * not yet marked.
 */
#include "platform/bookmarks.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// Equal entries give equal references. An entry of -1 makes a page that Add refuses and Merge
// skips.
PageRefTag Page(qint64 entry) {
    return {entry, 3, int32_t(entry + 1), {u"詩經"_s, u"國風"_s, u"周南"_s}};
}

TEST(BookmarksTest, AddRenameRemove) {
    CBookmarks bookmarks;
    // Starts as true so that the first Add must really write false.
    bool existed = true;
    const QString a = bookmarks.Add(Page(0), u"關雎"_s, &existed);
    EXPECT_FALSE(existed);
    const QString b = bookmarks.Add(Page(1), {});
    ASSERT_FALSE(a.isEmpty());
    ASSERT_NE(a, b);
    // The same page again: no second bookmark.
    EXPECT_EQ(bookmarks.Add(Page(0), u"また"_s, &existed), a);
    EXPECT_TRUE(existed);
    EXPECT_EQ(bookmarks.Items().size(), 2u);
    // The second Add for this page returned the old id and left its note as it was.
    EXPECT_EQ(bookmarks.Find(a)->note, u"關雎"_s);
    EXPECT_TRUE(bookmarks.Find(a)->created.isValid());

    EXPECT_TRUE(bookmarks.Rename(b, u"葛覃"_s));
    EXPECT_FALSE(bookmarks.Rename(u"no-such-id"_s, u"x"_s));
    EXPECT_EQ(bookmarks.FindPage(Page(1))->note, u"葛覃"_s);
    EXPECT_TRUE(bookmarks.Remove(a));
    EXPECT_FALSE(bookmarks.Remove(a));
    EXPECT_EQ(bookmarks.Items().size(), 1u);
    // Not a page of this build, and an over-long note.
    EXPECT_TRUE(bookmarks.Add(Page(-1), {}).isEmpty());
    // Add shortens a long note to the limit, whereas the JSON readers refuse an item whose note is
    // too long.
    const QString c = bookmarks.Add(Page(2), QString(5000, u'字'));
    EXPECT_EQ(bookmarks.Find(c)->note.size(), CBookmarks::kMaxNoteChars);
}

TEST(BookmarksTest, JsonRoundTrip) {
    CBookmarks bookmarks;
    bookmarks.Add(Page(0), u"關雎 \"引用\"\n二行目"_s);
    bookmarks.Add(Page(2), {});
    // Goes through the written bytes, not just the object, so that the quotes and the line break
    // in the note are escaped and read back.
    const QJsonObject object = QJsonDocument::fromJson(QJsonDocument(bookmarks.ToJson()).toJson()).object();
    QString problem;
    const CBookmarks back = CBookmarks::FromJson(object, &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(back.Items().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Items()[i].id, bookmarks.Items()[i].id);
        EXPECT_EQ(back.Items()[i].page, bookmarks.Items()[i].page);
        EXPECT_EQ(back.Items()[i].note, bookmarks.Items()[i].note);
        // Compared exactly: the written time must keep whatever precision the bookmark holds.
        EXPECT_EQ(back.Items()[i].created, bookmarks.Items()[i].created);
    }
}

// The smallest sound item: it has no note, and its page gives only the entry.
QJsonObject Item(const QString& id, qint64 entry) {
    return QJsonObject{{u"id"_s, id},
                       {u"page"_s, QJsonObject{{u"entry"_s, entry}}},
                       {u"created"_s, u"2026-11-01T09:30:00Z"_s}};
}

// Damaged items, each placed second after a sound one.
const std::vector<std::pair<const char*, QJsonValue>>& BadItems() {
    // Each item has a single defect, so it is refused for that reason alone. "repeated id" is
    // sound by itself and clashes only with the "a" placed before it; the huge entry, 2^40, does
    // not fit in 32 bits. Being static, the list outlives the call that returns a reference to it.
    static const std::vector<std::pair<const char*, QJsonValue>> items = {
        {"not an object", QJsonValue(3)},
        {"no id", QJsonObject{{u"page"_s, QJsonObject{{u"entry"_s, 1}}}, {u"created"_s, u"2026-11-01T09:30:00Z"_s}}},
        {"empty id", Item({}, 1)},
        {"entry as text", QJsonObject{{u"id"_s, u"b"_s}, {u"page"_s, QJsonObject{{u"entry"_s, u"1"_s}}},
                                      {u"created"_s, u"2026-11-01T09:30:00Z"_s}}},
        {"huge entry", Item(u"b"_s, qint64(1) << 40)},
        {"bad time", QJsonObject{{u"id"_s, u"b"_s}, {u"page"_s, QJsonObject{{u"entry"_s, 1}}},
                                 {u"created"_s, u"yesterday"_s}}},
        {"note as number", QJsonObject{{u"id"_s, u"b"_s}, {u"page"_s, QJsonObject{{u"entry"_s, 1}}},
                                       {u"note"_s, 5}, {u"created"_s, u"2026-11-01T09:30:00Z"_s}}},
        {"long note", QJsonObject{{u"id"_s, u"b"_s}, {u"page"_s, QJsonObject{{u"entry"_s, 1}}},
                                  {u"note"_s, QString(3000, u'x')}, {u"created"_s, u"2026-11-01T09:30:00Z"_s}}},
        {"repeated id", Item(u"a"_s, 1)},
    };
    return items;
}

TEST(BookmarksTest, TheStoreKeepsTheSoundBookmarksOfADamagedList) {
    for (const auto& [name, bad] : BadItems()) {
        const QJsonObject object{{u"bookmarks"_s, QJsonArray{Item(u"a"_s, 0), bad, Item(u"c"_s, 2)}}};
        QString problem;
        const CBookmarks bookmarks = CBookmarks::FromJson(object, &problem);
        ASSERT_EQ(bookmarks.Items().size(), 2u) << name;
        // The item after the bad one is kept, so reading goes on past the damage.
        EXPECT_EQ(bookmarks.Items()[1].id, u"c"_s) << name;
        EXPECT_TRUE(problem.startsWith(u"2 番目"_s)) << name << ": " << problem.toStdString();
    }
}

TEST(BookmarksTest, AnImportIsAllOrNothing) {
    for (const auto& [name, bad] : BadItems()) {
        // Compared as a string_view because == on two char pointers would compare addresses.
        if (std::string_view(name) == "repeated id") continue;  // merged under a new id instead
        const QJsonObject object{{u"bookmarks"_s, QJsonArray{Item(u"a"_s, 0), bad}}};
        QString problem;
        EXPECT_FALSE(CBookmarks::ParseImport(object, &problem)) << name;
        EXPECT_TRUE(problem.startsWith(u"2 番目のしおり"_s)) << name << ": " << problem.toStdString();
    }
    QString problem;
    EXPECT_FALSE(CBookmarks::ParseImport(QJsonObject{{u"bookmarks"_s, u"x"_s}}, &problem));
    EXPECT_FALSE(CBookmarks::ParseImport(QJsonObject{}, &problem));
    QJsonArray many;
    // The <= makes one item more than the limit. Ids and entries all differ, so the count is the
    // only thing wrong.
    for (int i = 0; i <= CBookmarks::kMaxBookmarks; ++i) many.append(Item(QString::number(i), i));
    EXPECT_FALSE(CBookmarks::ParseImport(QJsonObject{{u"bookmarks"_s, many}}, &problem));
    EXPECT_TRUE(problem.contains(u"10000"_s));
}

TEST(BookmarksTest, MergeSkipsPagesAlreadyMarked) {
    CBookmarks bookmarks;
    const QString a = bookmarks.Add(Page(0), u"mine"_s);
    // One item per outcome: a known id with a new page is added, a known page is skipped although
    // its id is new, a wholly new item is added, and a page outside this build is skipped. That
    // makes 2 added and 2 skipped.
    std::vector<BookmarkTag> incoming = {
        {a, Page(5), u"same id, other page"_s, QDateTime::currentDateTimeUtc()},
        {u"x"_s, Page(0), u"same page"_s, QDateTime::currentDateTimeUtc()},
        {u"y"_s, Page(6), u"new"_s, QDateTime::currentDateTimeUtc()},
        {u"z"_s, Page(-1), u"not in this build"_s, QDateTime::currentDateTimeUtc()},
    };
    int skipped = 0;
    EXPECT_EQ(bookmarks.Merge(incoming, &skipped), 2);
    EXPECT_EQ(skipped, 2);
    ASSERT_EQ(bookmarks.Items().size(), 3u);
    EXPECT_EQ(bookmarks.Find(a)->note, u"mine"_s);
    // Merged items go after the existing one in their incoming order, so this is the item that
    // came in with the id of a.
    EXPECT_NE(bookmarks.Items()[1].id, a);  // given an id of its own
    EXPECT_EQ(bookmarks.FindPage(Page(0))->note, u"mine"_s);
}

}  // namespace
