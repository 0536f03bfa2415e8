/*
 * Joins the catalogs of a library's parts into one tree and answers lookups on it by number, path
 * or entry. Build adds the parts in library order through AddChildren, which extends a node of an
 * earlier part or makes a new one, and Number then lists the nodes. Because parts come in
 * ascending order, each node's spans are sorted by part. Building again frees the earlier nodes,
 * so pointers to them must not be kept.
 */
#include "library/librarytree.h"

#include <algorithm>
#include <ostream>

#include "catalog/contentsmodel.h"
#include "library/library.h"
#include "text/codeconverter.h"

namespace {

// Branches, classes and categories hold nodes that hold nodes; texts and
// books hold only their juan or volumes.
template <typename Node>
bool IsGrouping(const Node& node) {
    // In class > text > juan the class is a grouping because the text has children; the text is
    // not, because its juan have none.
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const auto& child) { return !child->children.empty(); });
}

LibrarySpan SpanOfNode(uint32_t part, const ContentsNodeTag& node) {
    // docID counts from 1, spans from 0: docID 5 with docNo 3 gives first 4 and count 3, entries 4
    // to 6.
    const uint32_t first = node.docID > 0 ? uint32_t(node.docID) - 1 : 0;
    const uint32_t count = node.docNo > 0 ? uint32_t(node.docNo) : 0;
    return {part, first, count, &node};
}

// Adds the part's children of source below target. continuing: target is a
// node of earlier parts that this part continues, so that the part's first
// child may continue target's last one.
void AddChildren(LibraryNode& target, const ContentsNodeTag& source, uint32_t part, bool continuing) {
    bool first = true;
    for (const auto& child : source.children) {
        LibraryNode* node = nullptr;
        // If part 0 ends inside class A and part 1 opens with A, both share one node; a later A in
        // part 1 gets its own.
        if (first && continuing && !target.children.empty()) {
            LibraryNode& last = *target.children.back();
            // The comparison of parts keeps a node's spans strictly ascending, which the binary
            // search in SpanOf needs.
            if (last.name == child->name && last.level == child->level && !last.spans.empty() &&
                last.spans.back().part < part && IsGrouping(last) && IsGrouping(*child)) {
                node = &last;
            }
        }
        const bool merged = node != nullptr;
        if (!node) {
            auto made = std::make_unique<LibraryNode>();
            made->name = child->name;
            made->level = child->level;
            made->parent = &target;
            node = made.get();
            target.children.push_back(std::move(made));
        }
        node->spans.push_back(SpanOfNode(part, *child));
        // Below a new node nothing can be continued, so merging goes deeper only under a merged
        // one.
        AddChildren(*node, *child, part, merged);
        first = false;
    }
}

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> names;
    constexpr std::string_view kArrow = " › ";
    while (!path.empty()) {
        size_t slash = path.find('/');
        size_t arrow = path.find(kArrow);
        // npos is the largest size_t, so min picks the nearer separator found, or npos when there
        // is neither.
        size_t cut = std::min(slash, arrow);
        names.push_back(path.substr(0, cut));
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + (cut == arrow ? kArrow.size() : 1));
    }
    // Drops the empty names left by doubled or outer separators: "/a//b/" gives a and b.
    names.erase(std::remove(names.begin(), names.end(), std::string_view()), names.end());
    return names;
}

}  // namespace

const LibrarySpan* LibraryNode::SpanOf(uint32_t part) const {
    auto it = std::lower_bound(spans.begin(), spans.end(), part,
                               [](const LibrarySpan& span, uint32_t p) { return span.part < p; });
    return it != spans.end() && it->part == part ? &*it : nullptr;
}

uint64_t LibraryNode::EntryCount() const {
    // 64 bits, since the top's spans count UINT32_MAX each and two of them already pass 32 bits.
    uint64_t count = 0;
    for (const LibrarySpan& span : spans) count += span.count;
    return count;
}

CLibraryTree::CLibraryTree() : m_root(std::make_unique<LibraryNode>()) {}
CLibraryTree::~CLibraryTree() = default;

void CLibraryTree::Build(CLibrary& library) {
    m_root = std::make_unique<LibraryNode>();
    m_root->name = Utf8ToUtf16(library.Name());
    for (uint32_t part = 0; part < library.PartCount(); ++part) {
        // Added before the catalog is tried, so that a part without one can still be searched
        // through the top.
        m_root->spans.push_back({part, 0, UINT32_MAX, nullptr});
        if (const CContentsModel* catalog = library.Catalog(part))
            AddChildren(*m_root, *catalog->Root(), part, true);
    }
    m_nodes.clear();
    Number(*m_root);
}

void CLibraryTree::Number(LibraryNode& node) {
    // A node is numbered before its children, and its number is its index in m_nodes: the top 0,
    // its first child 1, that child's first child 2.
    node.number = uint32_t(m_nodes.size());
    m_nodes.push_back(&node);
    for (auto& child : node.children) Number(*child);
}

const LibraryNode* CLibraryTree::Node(uint32_t number) const {
    return number < m_nodes.size() ? m_nodes[number] : nullptr;
}

const LibraryNode* CLibraryTree::Find(std::string_view path) const {
    const LibraryNode* node = m_root.get();
    for (std::string_view name : SplitPath(path)) {
        const std::u16string wanted = Utf8ToUtf16(name);
        // Among siblings of the same name the first one wins.
        auto it = std::find_if(node->children.begin(), node->children.end(),
                               [&](const auto& child) { return child->name == wanted; });
        if (it == node->children.end()) return nullptr;
        node = it->get();
    }
    return node;
}

const LibraryNode& CLibraryTree::Locate(uint32_t part, uint32_t entry) const {
    const LibraryNode* node = m_root.get();
    for (;;) {
        const LibraryNode* next = nullptr;
        for (const auto& child : node->children) {
            const LibrarySpan* span = child->SpanOf(part);
            if (span && span->Contains(entry)) {
                next = child.get();
                break;
            }
        }
        if (!next) return *node;
        node = next;
    }
}

void CLibraryTree::WriteListing(const CLibrary& library, std::ostream& out) const {
    std::string line;
    for (size_t number = 1; number < m_nodes.size(); ++number) {
        const LibraryNode& node = *m_nodes[number];
        line.assign(size_t(std::max(node.level - 1, 0)), '\t');
        line += "name=" + NameUtf8(node.name) + "\tnode=" + std::to_string(number) +
                "\tpages=" + std::to_string(node.EntryCount()) + "\tentries=";
        for (size_t i = 0; i < node.spans.size(); ++i) {
            const LibrarySpan& span = node.spans[i];
            if (i) line += ',';
            // first 4 and count 3 print as 4-6. The signed 64-bit sum lets an empty span at 0 end
            // at -1 instead of wrapping.
            line += library.Part(span.part).folder + ":" + std::to_string(span.first) + "-" +
                    std::to_string(int64_t(span.first) + span.count - 1);
        }
        line += '\n';
        out << line;
    }
}
