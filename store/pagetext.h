// What a reader sees of a result page: the visible text of the rendered
// document, the characters the hit markup encloses, and every hit with the
// anchor that opens the page there. Concordance lines are cut from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFileList;

// One full match of a keyword: its pieces and, for "*", the text between them.
struct PageHit {
    uint32_t begin = 0;  // first character in the page text
    uint32_t end = 0;    // just past the last character
    int32_t anchor = 0;  // the hit's first anchor: the view opens the page at "#%04d" of it
};

// The keywords of a search as the renderer marks them, with how many anchors
// one full match of each writes, so that a page's anchors can be told apart
// hit by hit.
class RenderKeywords {
public:
    RenderKeywords() = default;
    // keywordText: what RenderPage gets (with variants: every written form).
    explicit RenderKeywords(std::u16string_view keywordText);

    const std::vector<std::string>& Keywords() const { return m_keywords; }
    bool IsEmpty() const { return m_keywords.empty(); }

private:
    friend class CPageText;
    struct Shape {
        int32_t anchorsPerHit = 0;    // one per piece and one per "?" gap; 0 matches nothing
        uint32_t lastPieceChars = 0;  // characters of the last piece
        bool near = false;            // the pass of the near pairs: one anchor a place, places of any length
    };
    std::vector<std::string> m_keywords;
    std::vector<Shape> m_shapes;
};

class CPageText {
public:
    // Renders the entry exactly as CFileList::RenderPage does and reads the
    // result. False, with an empty text, when the entry cannot be read.
    bool Render(CFileList& store, uint32_t entry, const RenderKeywords& keywords, int target);
    // The same for a stored page's bytes and the page number its name carries.
    void Render(std::string page, int32_t pageNumber, const RenderKeywords& keywords, int target);

    // Reads the visible text of a rendered document: its body (what follows
    // the title), tags dropped, entities decoded, white space collapsed to one
    // blank (line, paragraph and cell breaks count as white space) and trimmed.
    // Records where each of the anchors 0 .. anchors - 1 stands; no hits.
    void ReadDocument(std::string_view html, int32_t anchors);

    std::string_view Text() const { return m_text; }
    // The document's title as written (UTF-8, blanks around it dropped): where a
    // collection keeps the printed page label, it ends the title ("孟子 卷1 1a (SBCK)").
    const std::string& Title() const { return m_title; }
    size_t CharCount() const { return m_marked.size(); }
    // Characters begin .. end - 1 as UTF-8; the range is clamped to the text.
    std::string_view Chars(size_t begin, size_t end) const;
    // Whether the character lies inside hit markup (a piece or a "?" gap).
    bool IsMarked(size_t c) const { return m_marked[c] != 0; }
    // In text order; a hit whose anchors do not all stand in the body (the
    // keyword was found inside a tag or in the title) is left out.
    const std::vector<PageHit>& Hits() const { return m_hits; }
    int32_t AnchorCount() const { return int32_t(m_anchorAt.size()); }
    // The character the anchor stands before; -1 when the body lacks it.
    int64_t AnchorPosition(int32_t anchor) const;

private:
    void Clear();
    void AddChar(std::string_view c, uint8_t mark);
    void FindHits(const RenderKeywords& keywords);
    void FindNearHits(int32_t first, int32_t stop);

    std::string m_text;
    std::string m_title;
    std::vector<uint32_t> m_charStart;  // byte offset of each character in m_text
    std::vector<uint8_t> m_marked;      // by character: 1 hit markup, 3 a near pair's
    std::vector<int32_t> m_anchorAt;    // by anchor number: its character, or -1
    std::vector<PageHit> m_hits;
    // Kept from page to page so that a long run allocates once.
    std::string m_html;
    std::string m_page;
    std::string m_name;
    std::vector<int32_t> m_passEnds;
    std::vector<uint8_t> m_bold;  // open <b> elements: 1 for hit markup, 2 for a near pair's
};
