#include "tools/builder/libraryplan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// A new part takes this share of the limits; the rest is room to grow.
constexpr double kFill = 0.75;
constexpr const char* kVariantsPath = "variants.txt";

PartSize UnitSize(const SourceUnit& unit) {
    PartSize size;
    size.records = 1 + unit.files.size();  // the book or text, its volumes or juan
    // About 700 bytes of text make a page of the repository's texts; a page
    // is stored with about 550 bytes of frame and title.
    size.pages = unit.files.size() + unit.bytes / 256;
    size.storeBytes = 2 * unit.bytes + 600 * size.pages;
    return size;
}

bool Fits(const PartSize& size, const PartLimits& limits, double share) {
    return size.records <= share * double(limits.records) && size.pages <= share * double(limits.pages) &&
           size.storeBytes <= share * double(limits.storeBytes);
}

// The share of the limits a unit takes, in its largest dimension, in
// millionths: whole numbers, so that the same units are always cut alike.
uint64_t Load(const SourceUnit& unit, const PartLimits& limits) {
    const PartSize size = UnitSize(unit);
    auto share = [](uint64_t value, uint64_t limit) { return value * 1000000 / std::max<uint64_t>(limit, 1); };
    return std::max({share(size.records, limits.records), share(size.pages, limits.pages),
                     share(size.storeBytes, limits.storeBytes)});
}

// Cuts a run of units into n pieces of about equal load, each one unit at
// least; where two cuts are as good, the first piece takes the unit. A cut
// goes to the end of a class where one lies within a tenth of a piece.
std::vector<std::vector<size_t>> CutEvenly(const SourceListing& listing, const std::vector<size_t>& run,
                                           size_t n, const PartLimits& limits) {
    std::vector<uint64_t> before(run.size() + 1, 0);  // load of the units before each boundary
    for (size_t k = 0; k < run.size(); ++k) before[k + 1] = before[k] + Load(listing.units[run[k]], limits);
    std::vector<std::vector<size_t>> pieces;
    size_t start = 0;
    for (size_t piece = 1; piece <= n; ++piece) {
        size_t end = run.size();
        if (piece < n) {
            // The boundary nearest piece/n of the load (distances times n, exact),
            // leaving a unit for each piece still to come.
            const uint64_t target = before.back() * piece;
            auto distance = [&](size_t at) {
                const uint64_t scaled = before[at] * n;
                return scaled > target ? scaled - target : target - scaled;
            };
            end = start + 1;
            while (end + 1 <= run.size() - (n - piece) && distance(end + 1) <= distance(end)) ++end;
            // A class boundary near it is better: a class then lies in one part.
            const uint64_t slack = before.back() / 10;  // a tenth of a piece, times n
            size_t best = 0;
            for (size_t at = start + 1; at + (n - piece) <= run.size(); ++at) {
                const bool classEnds = listing.units[run[at - 1]].subgroup != listing.units[run[at]].subgroup;
                if (classEnds && distance(at) <= slack && (best == 0 || distance(at) < distance(best))) best = at;
            }
            if (best) end = best;
        }
        pieces.emplace_back(run.begin() + long(start), run.begin() + long(end));
        start = end;
    }
    return pieces;
}

// The fewest pieces of about equal load, each within kFill of the limits
// (a unit larger than that alone).
std::vector<std::vector<size_t>> Pack(const SourceListing& listing, const std::vector<size_t>& run,
                                      const PartLimits& limits) {
    const PartSize total = EstimateSize(listing, run);
    const double need = std::max({double(total.records) / (kFill * double(limits.records)),
                                  double(total.pages) / (kFill * double(limits.pages)),
                                  double(total.storeBytes) / (kFill * double(limits.storeBytes))});
    for (size_t n = std::max<size_t>(1, size_t(std::ceil(need))); n <= run.size(); ++n) {
        std::vector<std::vector<size_t>> pieces = CutEvenly(listing, run, n, limits);
        if (std::all_of(pieces.begin(), pieces.end(), [&](const std::vector<size_t>& piece) {
                return piece.size() == 1 || Fits(EstimateSize(listing, piece), limits, kFill);
            }))
            return pieces;
    }
    std::vector<std::vector<size_t>> alone;
    for (size_t unit : run) alone.push_back({unit});
    return alone;
}

// Appends parts for the pieces of a run of units of one group: the first in
// firstFolder when one is given, the others in new folders.
void AddPacked(const SourceListing& listing, const std::vector<size_t>& run, const PartLimits& limits,
               const std::string& firstFolder, std::vector<PlannedPart>& parts,
               const std::function<std::string(const std::string&)>& newFolder) {
    std::vector<std::vector<size_t>> pieces = Pack(listing, run, limits);
    for (size_t k = 0; k < pieces.size(); ++k) {
        PlannedPart part;
        part.folder = k == 0 && !firstFolder.empty() ? firstFolder
                                                     : newFolder(listing.units[pieces[k].front()].groupCode);
        part.units = std::move(pieces[k]);
        parts.push_back(std::move(part));
    }
}

}  // namespace

PartSize EstimateSize(const SourceListing& listing, const std::vector<size_t>& units) {
    PartSize total;
    std::set<std::string> groups, subgroups;
    for (size_t u : units) {
        const SourceUnit& unit = listing.units[u];
        const PartSize size = UnitSize(unit);
        total.records += size.records;
        total.pages += size.pages;
        total.storeBytes += size.storeBytes;
        groups.insert(unit.groupKey);
        if (!unit.subgroup.empty()) subgroups.insert(unit.subgroup);
    }
    total.records += groups.size() + subgroups.size();
    return total;
}

std::vector<LibrarySourceTag> PartSources(const SourceListing& listing, const std::vector<size_t>& units) {
    std::vector<LibrarySourceTag> sources;
    for (size_t u : units) sources.push_back({listing.units[u].path, listing.units[u].fingerprint});
    if (!listing.variantsFingerprint.empty()) sources.push_back({kVariantsPath, listing.variantsFingerprint});
    return sources;
}

std::pair<std::vector<size_t>, std::vector<size_t>> HalveUnits(const SourceListing& listing,
                                                               const std::vector<size_t>& units) {
    uint64_t total = 0;
    for (size_t u : units) total += listing.units[u].bytes + 1;
    size_t cut = 1;
    uint64_t first = listing.units[units[0]].bytes + 1;
    while (cut + 1 < units.size() && first + listing.units[units[cut]].bytes / 2 < total / 2)
        first += listing.units[units[cut++]].bytes + 1;
    return {std::vector<size_t>(units.begin(), units.begin() + long(cut)),
            std::vector<size_t>(units.begin() + long(cut), units.end())};
}

std::string NewPartFolder(const std::string& groupCode, const std::function<bool(const std::string&)>& used) {
    for (int n = 1;; ++n) {
        std::string folder = groupCode + "-" + std::to_string(n);
        if (!used || !used(folder)) return folder;
    }
}

void NameParts(const SourceListing& listing, std::vector<PlannedPart>& parts) {
    std::map<std::string, int> count, seen;
    for (const PlannedPart& part : parts) ++count[listing.units[part.units.front()].groupKey];
    for (PlannedPart& part : parts) {
        const SourceUnit& first = listing.units[part.units.front()];
        part.name = first.groupName;
        if (count[first.groupKey] > 1) part.name += " " + std::to_string(++seen[first.groupKey]);
    }
}

LibraryPlan PlanLibrary(const SourceListing& listing, const PartLimits& limits,
                        const LibraryManifestTag* previous, const std::function<bool(const std::string&)>& taken,
                        const std::function<bool(const std::string&)>& intact) {
    LibraryPlan plan;
    std::set<std::string> folders;  // of the previous parts and of the parts planned
    auto newFolder = [&](const std::string& groupCode) {
        std::string folder = NewPartFolder(groupCode, [&](const std::string& name) {
            return folders.count(name) || (taken && taken(name));
        });
        folders.insert(folder);
        return folder;
    };
    const size_t count = listing.units.size();

    // Each unit in the previous part that held it; a new one beside a
    // neighbour of its group, before or after it.
    std::vector<long> partOf(count, -1);
    std::vector<PlannedPart> kept;
    if (previous) {
        std::map<std::string, size_t> heldBy;
        for (size_t p = 0; p < previous->parts.size(); ++p) {
            folders.insert(previous->parts[p].folder);
            for (const LibrarySourceTag& source : previous->parts[p].sources) heldBy.emplace(source.path, p);
            kept.push_back({previous->parts[p].folder, {}, {}, false});
        }
        for (size_t u = 0; u < count; ++u) {
            auto it = heldBy.find(listing.units[u].path);
            if (it != heldBy.end()) partOf[u] = long(it->second);
        }
        auto sameGroup = [&](size_t a, size_t b) { return listing.units[a].groupKey == listing.units[b].groupKey; };
        for (size_t u = 1; u < count; ++u)
            if (partOf[u] < 0 && partOf[u - 1] >= 0 && sameGroup(u, u - 1)) partOf[u] = partOf[u - 1];
        for (size_t u = count - 1; u-- > 0;)
            if (partOf[u] < 0 && partOf[u + 1] >= 0 && sameGroup(u, u + 1)) partOf[u] = partOf[u + 1];
        // A part holds one run of units: should a previous part's units now lie
        // apart (a hand-made manifest), those after its first run are placed anew.
        std::vector<bool> placed(kept.size(), false);
        for (size_t u = 0; u < count; ++u) {
            const long p = partOf[u];
            if (p < 0 || (u > 0 && partOf[u - 1] == p)) continue;
            if (placed[size_t(p)]) {
                for (size_t v = u; v < count && partOf[v] == p; ++v) partOf[v] = -1;
                continue;
            }
            placed[size_t(p)] = true;
            for (size_t v = u; v < count && partOf[v] == p; ++v) kept[size_t(p)].units.push_back(v);
        }
    }

    // Parts in the order of their first units; runs of units of a group
    // without a part get new ones.
    std::vector<PlannedPart> parts;
    for (size_t u = 0; u < count;) {
        if (partOf[u] >= 0) {
            const size_t p = size_t(partOf[u]);
            PlannedPart& part = kept[p];
            part.build = PartSources(listing, part.units) != previous->parts[p].sources ||
                         (intact && !intact(part.folder));
            u += part.units.size();
            if (!part.build || Fits(EstimateSize(listing, part.units), limits, 1.0)) {
                parts.push_back(std::move(part));
            } else {
                // Grown past a limit: cut anew, the first piece in the part's folder.
                AddPacked(listing, part.units, limits, part.folder, parts, newFolder);
                part.units.clear();
                part.folder.clear();
            }
            continue;
        }
        std::vector<size_t> run;
        for (; u < count && partOf[u] < 0 &&
               (run.empty() || listing.units[u].groupKey == listing.units[run.front()].groupKey);
             ++u)
            run.push_back(u);
        AddPacked(listing, run, limits, {}, parts, newFolder);
    }
    for (size_t p = 0; previous && p < previous->parts.size(); ++p) {
        const std::string& folder = previous->parts[p].folder;
        if (std::none_of(parts.begin(), parts.end(), [&](const PlannedPart& part) { return part.folder == folder; }))
            plan.removed.push_back(folder);
    }
    NameParts(listing, parts);
    plan.parts = std::move(parts);
    return plan;
}
