// Kanseki Repository texts: each text is a clone of its repository holding one
// mandoku file per juan ("KR1h0002_001.txt"). The catalog is branch › class ›
// text › juan; each page marker <pb:…> starts a page.
//
// Usage:
//   std::vector<std::filesystem::path> clones = {root / "KR1h0002", root / "KR1a0001"};
//   std::unique_ptr<CSource> source = OpenKanripoSource(clones, error);
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/builder/source.h"

// The text ID and juan number of a juan file name: "KR1h0002_001.txt" gives
// "KR1h0002" and "001". False for any other name.
bool SplitJuanFileName(std::string_view fileName, std::string& textId, std::string& juan);

// True when the folder holds at least one juan file.
bool IsKanripoFolder(const std::filesystem::path& folder);

// What a juan file says about itself before its pages are read.
struct JuanHeader {
    std::string title;     // "#+TITLE:", empty when missing
    std::string heading;   // the first heading (the last of a first run of headings), plain text
    bool hasText = false;  // a page marker or any text
};
JuanHeader ScanJuanHeader(std::string_view text);

// How the pages of one juan are named and titled.
struct JuanNames {
    std::string textId;       // "KR1h0002"
    std::string juan;         // "001"
    std::string titlePrefix;  // "孟子 卷1": a page's title is this, its label and its edition
};

// Parses one juan file into pages numbered 1, 2, 3… in the order of their
// markers. False with "file:line: ..." only for text that cannot be read
// (invalid UTF-8, more pages than a page number holds); markup it does not
// know adds a warning and is dropped.
bool ParseJuan(std::string_view text, const std::string& file, const JuanNames& names,
               std::vector<CollectionPage>& pages, std::vector<std::string>& warnings, std::string& error);

// The texts of the clone folders as one source, ordered by branch, class and
// text ID, the juan of a text by number. Null with a message when unusable.
// Of the texts, scope tells which to open.
std::unique_ptr<CSource> OpenKanripoSource(const std::vector<std::filesystem::path>& folders,
                                           std::string& error, const SourceScope& scope = {});

// The texts of the clone folders as units (juan files, sizes and
// fingerprints), their paths relative to root, appended to units.
bool ListKanripoUnits(const std::filesystem::path& root, const std::vector<std::filesystem::path>& folders,
                      std::vector<SourceUnit>& units, std::string& error);
