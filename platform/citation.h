// Citations of a page: 『book』volume, p. N and, where the collection keeps it, the
// page's original label (a leaf and side such as "1a").
#pragma once

#include <QString>
#include <cstddef>

struct PageRefTag;

// The copy rule of the book view: at most 600 bytes of the Japanese code page.
inline constexpr size_t kCopyLimitBytes = 600;

// The original label at the end of a page title: its last word when that is a leaf
// number and a side letter ("孟子 卷第一 1a" → "1a", "12b"); empty otherwise
// ("召南"). Words are separated by spaces (U+0020, U+3000) or tabs.
QString PageLabelFromTitle(const QString& title);

// "『孟子』卷第一, p. 3 (1a)". The volume is left out when empty or equal to the
// book; with no book the volume stands in the brackets; the label is left out when
// empty; the page is left out when 0 (a page outside every volume).
QString CitationText(const QString& book, const QString& volume, int page, const QString& label);
// The same for a stored page: its book and volume from its path.
QString CitationText(const PageRefTag& page, const QString& label);

// What 出典付きでコピー puts on the clipboard: the selection held to limitBytes of
// the Japanese code page (as a plain copy is, never cutting a character), without
// trailing line breaks, then a line break and the citation. An empty selection
// gives the citation alone.
QString TextWithCitation(const QString& selection, const QString& citation, size_t limitBytes = kCopyLimitBytes);
