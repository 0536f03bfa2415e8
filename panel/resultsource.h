// What the result views (concordance, distribution, export) work from: the
// search's result as the list orders it, frozen when they take it, so that a
// view or a worker thread can keep using it while the panel searches again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/searchresults.h"

class CFileList;
class CLeftForm;

struct ResultSourceTag {
    std::shared_ptr<const std::vector<SearchNodeTag>> results;
    std::u16string keywords;  // as the result pages mark them
    int target = 0;           // 0 whole text, 1 main text, 2 annotations
    uint64_t hits = 0;        // the hits the index counted on those pages

    bool IsEmpty() const { return !results || results->empty(); }
};

// The panel's current result.
ResultSourceTag ResultSourceOf(const CLeftForm& panel);

// A page store of its own on the collection's files: one per thread that reads pages.
// Null when the files cannot be opened.
std::unique_ptr<CFileList> OpenPageStore();
