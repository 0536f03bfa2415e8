// The parts of a stored page the renderer works on: the title and the two
// table cells (HTMLNode), and a cell's main-text and annotation runs (Seg).
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kAnnotationOpen = "<font size=-1 color=\"#993366\">";
inline constexpr std::string_view kAnnotationClose = "</font>";

// Node order in a parsed page.
enum PageNode { kTitleNode = 0, kFirstCellNode = 1, kSecondCellNode = 2 };

class HTMLNode {
public:
    HTMLNode() = default;
    explicit HTMLNode(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }

private:
    std::string m_text;
};

enum SegType { kMainText = 0, kAnnotation = 1 };

struct Seg {
    std::string text;
    int type = kMainText;
};

// Appends exactly three nodes to nodes: title, first cell, second cell.
void ParsePage(std::string_view page, std::vector<HTMLNode>& nodes);

// Appends the segments of the node's text in order; the first is always main text.
void SplitSegments(const HTMLNode& node, std::vector<Seg>& segments);

// The same segments as views into the text: each one is a contiguous run of it,
// since only the annotation tags between them are dropped.
struct SegView {
    std::string_view text;
    int type = kMainText;
};
void SplitSegmentViews(std::string_view text, std::vector<SegView>& segments);
