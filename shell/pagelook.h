// How the book view lays a page out: the reader's own layer over the page as stored
// (which stays byte for byte what the collection holds). Vertical columns with the
// notes as 割注, the printed line ends, headlines, typeface and line spacing are
// given to the page by two scripts in a script world of the reader's: one when the
// document is made (the settings, the page's printed lines and the style sheet), one
// when it is parsed (res/pageview/look.js).
#pragma once

#include <QString>

#include "store/printedlines.h"

enum class Typeface { kMincho, kKaisho, kIpamjMincho };
enum class LineSpacing { kNarrow, kNormal, kWide };

struct PageLookTag {
    bool vertical = false;
    bool printedLines = false;  // the printed line ends shown (where the collection has them)
    Typeface typeface = Typeface::kMincho;
    LineSpacing spacing = LineSpacing::kNormal;

    bool operator==(const PageLookTag&) const = default;
};

// The CSS font families of a typeface: its own faces first, then Hanazono and
// BabelStone Han for the characters it lacks.
QString FontFamilies(Typeface typeface);
// The CSS line height of a spacing ("normal": as the page was always shown).
QString LineHeight(LineSpacing spacing, bool vertical);

// Names kept in the profile store ("mincho", "kaisho", "ipamj"; "narrow", "normal",
// "wide"); an unknown name reads as the default.
QString TypefaceName(Typeface typeface);
Typeface TypefaceFromName(const QString& name);
QString LineSpacingName(LineSpacing spacing);
LineSpacing LineSpacingFromName(const QString& name);

// The script run when a document is made: settings, the page's printed lines (null:
// none) and the style sheet. It leaves anything but a page file alone.
QString LookCreationScript(const PageLookTag& look, const PrintedLinesTag* page);
// The script run when the document is parsed (look.js).
QString LookLayoutScript();
