// The contents of a whole library as one tree: the library at the top, then
// the repository's branches (or our categories), classes, texts and juan (or
// books and volumes) as the parts' catalogs hold them. A branch or class that
// was cut into several parts shows once: a grouping node (one whose children
// hold nodes of their own) continues the same-named node of the part before
// it. Texts and books are never cut, so they are never merged. Each node
// knows which parts and which page-store entries of each it covers.
//
// Usage:
//   CLibraryTree tree;
//   tree.Build(library);               // loads every part's catalog
//   const LibraryNode& root = tree.Root();
//   for (const LibrarySpan& span : node.spans) ...;   // span.part, span.first, span.count
//   const LibraryNode* node = tree.Node(number);      // as the listing numbers it
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CLibrary;
struct ContentsNodeTag;

// The entries of one part a node covers: first .. first + count - 1 (from 0),
// and the part's own catalog node they come from (null for the library's top,
// which covers every part whole, catalog or not).
struct LibrarySpan {
    uint32_t part = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    const ContentsNodeTag* node = nullptr;

    bool Contains(uint32_t entry) const { return entry - first < count; }
};

struct LibraryNode {
    std::u16string name;
    int32_t level = 0;    // 0 the library, then the catalogs' levels (1 branch or category, ...)
    uint32_t number = 0;  // place in the listing: 0 the library, then 1, 2, ... in tree order
    LibraryNode* parent = nullptr;
    std::vector<std::unique_ptr<LibraryNode>> children;
    std::vector<LibrarySpan> spans;  // in library order, at most one per part

    // The span of the part, or null when the node covers none of it.
    const LibrarySpan* SpanOf(uint32_t part) const;
    uint64_t EntryCount() const;
};

class CLibraryTree {
public:
    CLibraryTree();
    ~CLibraryTree();
    CLibraryTree(const CLibraryTree&) = delete;
    CLibraryTree& operator=(const CLibraryTree&) = delete;

    // Builds the tree from the catalogs of every part, loading each (the
    // library must outlive the tree: spans point into its catalogs). A part
    // whose catalog cannot be loaded adds nothing below the top (its
    // Problem says why); the top still covers it whole.
    void Build(CLibrary& library);

    const LibraryNode& Root() const { return *m_root; }
    // Nodes of the tree, the library being 0.
    uint32_t NodeCount() const { return uint32_t(m_nodes.size()); }
    const LibraryNode* Node(uint32_t number) const;
    // The node at a path of names below the top ("經部/易類/周易"; "/" or " › "
    // between names); null when there is none.
    const LibraryNode* Find(std::string_view path) const;
    // The deepest node that holds the part's entry; the top when none below does.
    const LibraryNode& Locate(uint32_t part, uint32_t entry) const;

    // The listing of the tree, one line per node below the top in tree order,
    // UTF-8: one tab per level below the branches, then
    //   name=NAME<TAB>node=N<TAB>pages=P<TAB>entries=PART:FIRST-LAST[,PART:FIRST-LAST...]
    // with each part's folder and entry range.
    void WriteListing(const CLibrary& library, std::ostream& out) const;

private:
    void Number(LibraryNode& node);

    std::unique_ptr<LibraryNode> m_root;
    std::vector<const LibraryNode*> m_nodes;  // by number
};
