// The bookmarks (しおり) of one collection: pages with an optional note and the
// time they were added, and their export / import as a small JSON file.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pageref.h"

struct BookmarkTag {
    QString id;         // stable while the bookmark lives; names it to Rename and Remove
    PageRefTag page;
    QString note;       // may be empty
    QDateTime created;  // UTC
};

class CBookmarks {
public:
    static constexpr int kMaxBookmarks = 10000;
    static constexpr qsizetype kMaxNoteChars = 2000;

    // Adds page with note (cut to kMaxNoteChars) at the end and returns its id. A page
    // that already has a bookmark is not added twice: its id is returned and *existed
    // set. Empty when page is not valid or the list is full.
    QString Add(const PageRefTag& page, const QString& note, bool* existed = nullptr);
    // Changes the note; false when no bookmark has the id.
    bool Rename(const QString& id, const QString& note);
    bool Remove(const QString& id);
    // The bookmark with the id, or null; the bookmark of a page (same entry), or null.
    const BookmarkTag* Find(const QString& id) const;
    const BookmarkTag* FindPage(const PageRefTag& page) const;
    // In the order they were added.
    const std::vector<BookmarkTag>& Items() const { return m_items; }
    // Replaces the page of a bookmark (the same page found again after a rebuild).
    bool SetPage(const QString& id, const PageRefTag& page);
    // Replaces every bookmark's page by update(page); true when one changed.
    bool UpdatePages(const std::function<PageRefTag(const PageRefTag&)>& update);

    // The JSON form of the store and of an export file: {"bookmarks": [...]}.
    QJsonObject ToJson() const;
    // Lenient, for the store's own file: keeps every bookmark it can read and notes
    // in problem the first it had to skip.
    static CBookmarks FromJson(const QJsonObject& object, QString* problem = nullptr);
    // Strict, for an import: every bookmark must be sound, else problem names the
    // first that is not and nothing is returned.
    static std::optional<std::vector<BookmarkTag>> ParseImport(const QJsonObject& object, QString* problem);

    // Merges bookmarks read from an import: those whose page (same entry) or id is
    // already here are skipped, the others added with their notes and times.
    // Returns the number added; *skipped counts the rest.
    int Merge(const std::vector<BookmarkTag>& incoming, int* skipped = nullptr);

private:
    std::vector<BookmarkTag> m_items;
};

// The bookmark's JSON form and its reader (strict: fields notes the first bad field).
QJsonObject BookmarkToJson(const BookmarkTag& bookmark);
BookmarkTag BookmarkFromJson(const QJsonObject& object, CJsonFields& fields);
