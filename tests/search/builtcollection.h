// Small collections written with the collection builder's writers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "searchfixture.h"
#include "tools/builder/collectionwriter.h"

// Page i is numbered 2 * i, so its text stands in the first cell.
inline CollectionContent PagesOf(const std::vector<std::vector<PageSegment>>& pages,
                                 std::vector<std::vector<uint32_t>> groups = {}) {
    CollectionContent content;
    for (size_t i = 0; i < pages.size(); ++i) {
        // The third page, i = 2, gets number 4 and the string "p2".
        content.pages.push_back(MakePage(int32_t(2 * i), "p" + std::to_string(i), pages[i]));
    }
    content.variantGroups = std::move(groups);
    return content;
}

// Plain main-text pages.
inline CollectionContent TextPages(const std::vector<std::string>& texts,
                                   std::vector<std::vector<uint32_t>> groups = {}) {
    std::vector<std::vector<PageSegment>> pages;
    // An empty text still makes a page, so page indexes match the indexes in texts.
    for (const std::string& text : texts) pages.push_back({{SegmentType::kMain, text}});
    return PagesOf(pages, std::move(groups));
}

// The folder lies inside dir, so dir must outlive its use. A failed write is reported by
// EXPECT_TRUE but does not stop the caller, which still gets the path. Two calls with the same dir
// write to the same folder.
inline std::filesystem::path WriteTo(const TempDir& dir, const CollectionContent& content) {
    std::filesystem::path folder = dir.path() / "collection";
    std::string error;
    WriteOptions options;
    options.atomic = false;
    EXPECT_TRUE(WriteCollection(content, folder, options, error)) << error;
    return folder;
}

// Joins the copies without a separator; zero or a negative count gives an empty string.
inline std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
