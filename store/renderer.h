// One keyword's pass over a stored page: the document rebuilt from the
// renderer's template with the keyword marked in the chosen part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
