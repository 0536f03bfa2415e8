// One keyword's pass over a stored page: the document rebuilt from the
// renderer's template with the keyword marked in the chosen part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/pagemodel.h"

// What a search looked at; the renderer marks only that kind of segment.
enum SearchTarget { kTargetWhole = 0, kTargetMain = 1, kTargetNotes = 2 };

inline constexpr std::string_view kPageHead =
    "<html><head>\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><title>";
inline constexpr std::string_view kPageAfterTitle =
    "</title></head><div align=\"center\"><center><BODY>\t\t<TABLE border=1 cellPadding=0 cellSpacing=1 "
    "class=wd_gray height=477 width=635 bordercolor=\"#FFCC66\">\t\t<tr>  <TD height=477 width=80 vAlign=top "
    "align=\"center\" background=\"../Back.gif\">";
inline constexpr std::string_view kPageBetweenCells =
    "</TD>\t\t<TD height=477 width=450 vAlign=top align=\"center\">";
inline constexpr std::string_view kPageTail =
    "</TD> \t\t</tr></table></div></div>\t\t</center></BODY></html>";

// Appends to out the page with keyword (UTF-8) marked in node `part` (PageNode).
void RenderPass(std::string_view page, std::string& out, std::string_view keyword, int part, int target,
                int32_t& counter);

struct NearPattern;
// One pass that marks every place the near pairs mark (store/nearmarks.h) in
// node `part` of a page as stored (anchors from counter, in text order).
void RenderNearPass(std::string_view page, std::string& out, const std::vector<NearPattern>& pairs, int part,
                    int target, int32_t& counter);

// A stored page with the characters at index positions first .. last of its
// highlighted part marked (one mark per segment they touch), as a near pair's
// places are; the number of anchors.
int32_t RenderStretch(const std::string& page, int32_t pageNumber, uint32_t first, uint32_t last, std::string& html);

// The keywords of a keyword text in the order the renderer marks them: split
// at U+0020 and U+3000, converted to UTF-8, each one once.
std::vector<std::string> SplitRenderKeywords(std::u16string_view keywords);

// The document RenderPage makes of a stored page whose name carries pageNumber:
// one pass for the near pairs among the keywords (IsNearKeyword), if any,
// then one pass per other keyword, each on the page the previous pass left. Returns the
// number of anchors; with no keywords or a target outside 0..2 html stays
// untouched. passEnds, when given, receives the anchor count after each pass.
int32_t RenderStoredPage(std::string page, int32_t pageNumber, const std::vector<std::string>& keywords,
                         int target, std::string& html, std::vector<int32_t>* passEnds = nullptr);
