// A search result as a table for spreadsheet programs: every result page with
// category, book, volume, page and hits, and optionally every hit in context.
//
// UTF-8 with a byte order mark (spreadsheet programs take a file without one
// for the system's legacy code page), CRLF line ends, a header row. A field
// that holds the separator (comma for CSV, TAB for TSV), a quote, CR or LF is
// quoted with its quotes doubled (RFC 4180), which is also how spreadsheet
// programs write and read tab-separated text.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/searchresults.h"

class CConcordance;

enum class ExportFormat { kTsv, kCsv };

enum class ExportStatus {
    kDone,
    kCancelled,    // progress asked to stop
    kWriteFailed,  // the sink refused bytes
};

// Takes the next bytes of the file; false when they could not be written.
using ExportSink = std::function<bool(std::string_view bytes)>;
// Told how many result pages are written of all; false stops the export.
using ExportProgress = std::function<bool(size_t pagesDone, size_t pageCount)>;

struct ExportOptions {
    ExportFormat format = ExportFormat::kCsv;
    // With a concordance made for the same results in the same order and not
    // read yet: one row per hit with its left context, hit and right context
    // after the page's columns; a page without lines still gets its row.
    CConcordance* concordance = nullptr;
};

ExportStatus ExportResults(std::span<const SearchNodeTag> results, const ExportOptions& options,
                           const ExportSink& sink, const ExportProgress& progress = {});

// One field as the format writes it, quoted when it must be.
std::string ExportField(std::string_view utf8, ExportFormat format);
