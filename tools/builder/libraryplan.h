// Which units of a source go into which part of a library, and which parts
// a build must write. Parts hold whole units (books of our layout, Kanseki
// Repository texts) of one group (a category, a branch), one run of them in
// catalog order, and are named after their group: "經部 1", "經部 2".
//
// A new library is cut into as few parts of a group as hold its units when
// each is filled to about three quarters of the limits, the units shared out
// evenly; the room left takes texts added later. A library being rebuilt
// keeps its parts: each unit stays in the part that held it, a new unit
// joins the part of its neighbour in the same group, and only parts whose
// units (or variants.txt) changed are built, a part then grown past a limit
// cut anew.
//
// Usage:
//   SourceListing listing;  ListSource(root, listing, error);
//   LibraryPlan plan = PlanLibrary(listing, PartLimits{}, previousOrNull, taken);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/manifest.h"
#include "tools/builder/source.h"

// How large a part may grow, in the catalog records, pages and page store
// bytes of a collection.
struct PartLimits {
    uint64_t records = kMaxRecords;
    uint64_t pages = 4194304;
    uint64_t storeBytes = 0xFFFFFFFFull;
};

// What a unit or a set of units is expected to take of a collection: records
// exactly or a little more (a juan without text takes none), pages and page
// store bytes from the size of its text, on the high side.
struct PartSize {
    uint64_t records = 0, pages = 0, storeBytes = 0;
};
PartSize EstimateSize(const SourceListing& listing, const std::vector<size_t>& units);

struct PlannedPart {
    std::string folder;         // inside the library, ASCII: "KR1-2", "c01-1"
    std::string name;           // what the reader shows: "經部 2"
    std::vector<size_t> units;  // indexes into the listing, in catalog order
    bool build = true;          // false: kept on disk as it is
};

struct LibraryPlan {
    std::vector<PlannedPart> parts;    // in library order
    std::vector<std::string> removed;  // folders of the previous library that no part keeps
};

// previous: the manifest of the library being rebuilt, null for a new one.
// taken(folder): whether a name is in use in the library folder besides the
// previous parts (a new part must not take it). intact(folder): whether a
// previous part's folder holds its collection (else it is built again).
LibraryPlan PlanLibrary(const SourceListing& listing, const PartLimits& limits,
                        const LibraryManifestTag* previous,
                        const std::function<bool(const std::string&)>& taken = {},
                        const std::function<bool(const std::string&)>& intact = {});

// The sources a part is built from, as its manifest entry lists them: each
// unit's path and fingerprint, and variants.txt.
std::vector<LibrarySourceTag> PartSources(const SourceListing& listing, const std::vector<size_t>& units);

// Cuts a part's units in two halves of about equal text, for a part that
// proved too large for one collection. Needs at least two units.
std::pair<std::vector<size_t>, std::vector<size_t>> HalveUnits(const SourceListing& listing,
                                                               const std::vector<size_t>& units);

// A folder name for a new part of the group: the group's code and the
// smallest number not in use, "KR1-3".
std::string NewPartFolder(const std::string& groupCode, const std::function<bool(const std::string&)>& used);

// The display names of parts in library order: the group's name, numbered
// when the group has several parts.
void NameParts(const SourceListing& listing, std::vector<PlannedPart>& parts);
