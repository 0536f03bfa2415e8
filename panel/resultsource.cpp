/*
 * Freezes the panel's result for the views and the export and, separately, opens page stores as
 * the application's settings say.
 */
#include "panel/resultsource.h"

#include <filesystem>

#include "panel/leftform.h"
#include "platform/appconfig.h"
#include "store/filelist.h"

ResultSourceTag ResultSourceOf(const CLeftForm& panel) {
    ResultSourceTag source;
    // The rows are copied, so a later search or sort in the panel leaves this source unchanged.
    source.results = std::make_shared<const std::vector<SearchNodeTag>>(panel.m_SearchResult);
    source.keywords = panel.MarkedKeywords();
    source.target = panel.LastSearch().target;
    for (const SearchNodeTag& r : *source.results) source.hits += r.hits;
    return source;
}

std::unique_ptr<CFileList> OpenPageStore() {
    const AppConfig& config = GetAppConfig();
    auto store = std::make_unique<CFileList>();
    store->SetMask(config.storeMask);
    if (!store->Open(std::filesystem::path(config.dataDir.toStdU16String()), "Index")) return nullptr;
    return store;
}
