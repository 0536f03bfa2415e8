// Libraries: a source too large for one collection cut into parts at texts
// and books along branches and categories, the manifest that names them,
// parts built in parallel as they would be one at a time, and a library
// updated in place, only its changed parts rebuilt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "library/manifest.h"
#include "tests/builder/testfolder.h"
#include "tools/builder/librarybuilder.h"
#include "tools/builder/libraryplan.h"
#include "tools/builder/source.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtureSource = fs::path(QUVO_SOURCE_DIR) / "tests" / "fixtures" / "source";

// A Kanseki Repository clone: juan files of a few pages with notes, the text
// of each juan drawn from its ID so that texts differ.
void WriteClone(const fs::path& root, const std::string& id, int juans, const std::string& tail = "") {
    static const char* const kChars[] = {"天", "地", "玄", "黃", "宇", "宙", "洪", "荒", "日", "月"};
    for (int j = 1; j <= juans; ++j) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", j);
        std::string text = "#+TITLE: 書" + id.substr(4) + "\n";
        for (int page = 1; page <= 3; ++page) {
            text += "<pb:" + id + "_ED_" + number + "-" + std::to_string(page) + "a>¶\n";
            for (size_t k = 0; k < id.size(); ++k) text += kChars[(id[k] + j * page + k) % 10];
            text += "(注" + std::string(kChars[j % 10]) + ")¶\n";
        }
        WriteText(root / id / (id + "_" + number + ".txt"), text + tail);
    }
}

// Three texts of 3 juan in 經部 (two classes), two in 史部, one in 子部.
void WriteClones(const fs::path& root) {
    for (const char* id : {"KR1a0001", "KR1a0002", "KR1b0001", "KR1b0002", "KR2a0001", "KR2b0001", "KR3a0001"})
        WriteClone(root, id, 3);
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

void ExpectSameCollection(const fs::path& expected, const fs::path& actual, const std::string& what) {
    ASSERT_EQ(Names(expected), Names(actual)) << what;
    for (const std::string& name : Names(expected))
        EXPECT_TRUE(ReadBytes(expected / name) == ReadBytes(actual / name)) << what << ": " << name << " differs";
}

bool Build(const fs::path& source, const fs::path& output, uint64_t partRecords, SourceBuildReport& report,
           std::string& error, unsigned parallel = 0, uint64_t memoryMB = 64) {
    SourceBuildOptions options;
    options.partRecords = partRecords;
    options.parallel = parallel;
    options.write.memoryBytes = memoryMB << 20;
    return BuildSource(source, output, options, report, error);
}

LibraryManifestTag Manifest(const fs::path& library) {
    LibraryManifestTag manifest;
    std::string error;
    EXPECT_TRUE(ReadManifest(library, manifest, error)) << error;
    return manifest;
}

std::vector<std::string> PartLines(const LibraryManifestTag& manifest) {
    std::vector<std::string> lines;
    for (const LibraryPartTag& part : manifest.parts) {
        std::string line = part.folder + " " + part.name + ":";
        for (const LibrarySourceTag& source : part.sources) line += " " + source.path;
        lines.push_back(line);
    }
    return lines;
}

// A source folder of links to some clones or books of another: what a part
// holds, as a source of its own.
fs::path SubSource(const fs::path& folder, const fs::path& source, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path == "variants.txt") {
            fs::copy_file(source / path, folder / path);
            continue;
        }
        fs::create_directories((folder / path).parent_path());
        fs::create_directory_symlink(source / path, folder / path);
    }
    return folder;
}

// Inode and modification time of every file of a folder tree, by path.
std::map<std::string, std::pair<ino_t, int64_t>> Stamps(const fs::path& folder) {
    std::map<std::string, std::pair<ino_t, int64_t>> stamps;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        stat(item.path().c_str(), &info);
        stamps[item.path().lexically_relative(folder).string()] = {
            info.st_ino, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    return stamps;
}

std::map<std::string, std::pair<ino_t, int64_t>> StampsUnder(const std::map<std::string, std::pair<ino_t, int64_t>>& all,
                                                            const std::string& folder) {
    std::map<std::string, std::pair<ino_t, int64_t>> some;
    for (const auto& [path, stamp] : all)
        if (path.rfind(folder + "/", 0) == 0) some[path] = stamp;
    return some;
}

}  // namespace

TEST(LibraryPlan, PartsHoldWholeUnitsOfOneGroupWithinTheLimits) {
    TestFolder dir;
    WriteClones(dir / "src");
    SourceListing listing;
    std::string error;
    ASSERT_TRUE(ListSource(dir / "src", listing, error)) << error;
    ASSERT_EQ(listing.units.size(), 7u);
    EXPECT_EQ(listing.units[0].path, "KR1a0001");
    EXPECT_EQ(listing.units[0].groupName, "經部");
    EXPECT_EQ(listing.units[0].files.size(), 3u);

    // 經部 takes 1 + 2 classes + 4 texts of 4 records: 19, at most 15 (three quarters
    // of 20) a new part: two parts of two texts. 史部 takes 11, 子部 6.
    PartLimits limits;
    limits.records = 20;
    LibraryPlan plan = PlanLibrary(listing, limits, nullptr);
    std::vector<std::string> lines;
    for (const PlannedPart& part : plan.parts) {
        std::string line = part.folder + " " + part.name + ":";
        for (size_t u : part.units) line += " " + listing.units[u].path;
        lines.push_back(line);
        EXPECT_TRUE(part.build);
        EXPECT_TRUE(PartFolderProblem(part.folder).empty()) << part.folder;
        EXPECT_LE(EstimateSize(listing, part.units).records, 15u) << line;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"KR1-1 經部 1: KR1a0001 KR1a0002", "KR1-2 經部 2: KR1b0001 KR1b0002",
                                               "KR2-1 史部: KR2a0001 KR2b0001", "KR3-1 子部: KR3a0001"}));

    // Cut at the end of a class rather than inside it, when the end lies near.
    TestFolder dao;
    for (int t = 1; t <= 11; ++t) WriteClone(dao / "src", "KR5a00" + std::string(t < 10 ? "0" : "") + std::to_string(t), 1);
    for (int t = 1; t <= 9; ++t) WriteClone(dao / "src", "KR5b000" + std::to_string(t), 1);
    SourceListing daoListing;
    ASSERT_TRUE(ListSource(dao / "src", daoListing, error)) << error;
    limits.records = 32;  // 24 records a new part: 11 texts of one juan and their branch and class
    const LibraryPlan daoPlan = PlanLibrary(daoListing, limits, nullptr);
    ASSERT_EQ(daoPlan.parts.size(), 2u);
    EXPECT_EQ(daoListing.units[daoPlan.parts[1].units.front()].path, "KR5b0001");
    EXPECT_EQ(daoPlan.parts[0].name, "道部 1");

    // A unit larger than a part is a part of its own, never cut.
    limits.records = 3;
    plan = PlanLibrary(listing, limits, nullptr);
    ASSERT_EQ(plan.parts.size(), 7u);
    for (const PlannedPart& part : plan.parts) EXPECT_EQ(part.units.size(), 1u);
}

TEST(LibraryPlan, AnUpdateKeepsPartsAndBuildsOnlyThoseThatChanged) {
    TestFolder dir;
    WriteClones(dir / "src");
    SourceListing listing;
    std::string error;
    ASSERT_TRUE(ListSource(dir / "src", listing, error)) << error;
    PartLimits limits;
    limits.records = 20;
    const LibraryPlan first = PlanLibrary(listing, limits, nullptr);
    LibraryManifestTag previous;
    for (const PlannedPart& part : first.parts)
        previous.parts.push_back({part.folder, part.name, PartSources(listing, part.units), 0, 0});

    auto plan = [&](const std::function<void(const fs::path&)>& change) {
        change(dir / "src");
        SourceListing now;
        std::string message;
        EXPECT_TRUE(ListSource(dir / "src", now, message)) << message;
        std::vector<std::string> lines;
        LibraryPlan planned = PlanLibrary(now, limits, &previous);
        for (const PlannedPart& part : planned.parts) {
            std::string line = std::string(part.build ? "build " : "keep ") + part.folder + ":";
            for (size_t u : part.units) line += " " + now.units[u].path;
            lines.push_back(line);
        }
        for (const std::string& folder : planned.removed) lines.push_back("remove " + folder);
        return lines;
    };
    // Nothing changed: nothing to build.
    EXPECT_EQ(plan([](const fs::path&) {}),
              (std::vector<std::string>{"keep KR1-1: KR1a0001 KR1a0002", "keep KR1-2: KR1b0001 KR1b0002",
                                        "keep KR2-1: KR2a0001 KR2b0001", "keep KR3-1: KR3a0001"}));
    // A text added to a class joins the part of the text before it; one
    // before the first of its branch the part after it.
    EXPECT_EQ(plan([](const fs::path& s) {
                  WriteClone(s, "KR1a0003", 3);
                  WriteClone(s, "KR2a0000", 1);
              }),
              (std::vector<std::string>{"build KR1-1: KR1a0001 KR1a0002 KR1a0003", "keep KR1-2: KR1b0001 KR1b0002",
                                        "build KR2-1: KR2a0000 KR2a0001 KR2b0001", "keep KR3-1: KR3a0001"}));
    fs::remove_all(dir / "src" / "KR1a0003");
    fs::remove_all(dir / "src" / "KR2a0000");
    // A changed juan, a removed text, a new branch.
    EXPECT_EQ(plan([](const fs::path& s) {
                  WriteText(s / "KR1b0002" / "KR1b0002_002.txt", "#+TITLE: 改\n<pb:x-1a>改¶\n");
                  fs::remove_all(s / "KR3a0001");
                  WriteClone(s, "KR4a0001", 2);
              }),
              (std::vector<std::string>{"keep KR1-1: KR1a0001 KR1a0002", "build KR1-2: KR1b0001 KR1b0002",
                                        "keep KR2-1: KR2a0001 KR2b0001", "build KR4-1: KR4a0001",
                                        "remove KR3-1"}));
    // A part grown past the limit (20 records) is cut anew; its first piece
    // keeps the folder, the others take new ones.
    EXPECT_EQ(plan([](const fs::path& s) {
                  WriteClone(s, "KR2a0002", 3);
                  WriteClone(s, "KR2a0003", 3);
              }),
              (std::vector<std::string>{"keep KR1-1: KR1a0001 KR1a0002", "build KR1-2: KR1b0001 KR1b0002",
                                        "build KR2-1: KR2a0001 KR2a0002 KR2a0003 KR2b0001",
                                        "build KR4-1: KR4a0001", "remove KR3-1"}));
    EXPECT_EQ(plan([](const fs::path& s) { WriteClone(s, "KR2a0004", 3); }),
              (std::vector<std::string>{"keep KR1-1: KR1a0001 KR1a0002", "build KR1-2: KR1b0001 KR1b0002",
                                        "build KR2-1: KR2a0001 KR2a0002 KR2a0003", "build KR2-2: KR2a0004 KR2b0001",
                                        "build KR4-1: KR4a0001", "remove KR3-1"}));
}

TEST(LibraryBuild, ASourceThatFitsIsOneCollectionAsBefore) {
    TestFolder dir;
    WriteClones(dir / "src");
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(dir / "src", dir / "out", 0, report, error)) << error;
    EXPECT_FALSE(report.library);
    EXPECT_FALSE(IsLibraryFolder(dir / "out"));
    std::unique_ptr<CSource> source = OpenSource(dir / "src", error);
    ASSERT_TRUE(source) << error;
    WriteOptions options;
    options.memoryBytes = 64 << 20;
    ASSERT_TRUE(WriteCollection(*source, dir / "plain", options, error)) << error;
    ExpectSameCollection(dir / "plain", dir / "out", "the source that fits");
    // As many records (3 branches, 5 classes, 7 texts of 3 juan) as a part
    // may hold is still one collection; one more is a library.
    ASSERT_TRUE(Build(dir / "src", dir / "out", 3 + 5 + 7 * 4, report, error)) << error;
    EXPECT_FALSE(report.library);
    ASSERT_TRUE(Build(dir / "src", dir / "out", 3 + 5 + 7 * 4 - 1, report, error)) << error;
    EXPECT_TRUE(report.library);
}

TEST(LibraryBuild, PartsAreCollectionsOfWholeTextsNamedInTheManifest) {
    TestFolder dir;
    WriteClones(dir / "src");
    WriteText(dir / "src" / "variants.txt", "天 地\n");
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    EXPECT_TRUE(report.library);
    EXPECT_EQ(Names(dir / "lib"), (std::set<std::string>{"quvo-library.json", "KR1-1", "KR1-2", "KR2-1", "KR3-1"}));
    const LibraryManifestTag manifest = Manifest(dir / "lib");
    EXPECT_EQ(manifest.name, "lib");
    EXPECT_EQ(manifest.settings, "quvo-build 1, mask 5A, name width 100, part records 20");
    EXPECT_EQ(PartLines(manifest),
              (std::vector<std::string>{"KR1-1 經部 1: KR1a0001 KR1a0002 variants.txt",
                                        "KR1-2 經部 2: KR1b0001 KR1b0002 variants.txt",
                                        "KR2-1 史部: KR2a0001 KR2b0001 variants.txt",
                                        "KR3-1 子部: KR3a0001 variants.txt"}));
    // The fingerprint: files, bytes, then a hash of names, sizes and times.
    const std::string size = std::to_string(fs::file_size(dir / "src" / "KR1a0001" / "KR1a0001_001.txt") * 3);
    EXPECT_EQ(manifest.parts[0].sources[0].fingerprint.rfind("3:" + size + ":", 0), 0u)
        << manifest.parts[0].sources[0].fingerprint;
    EXPECT_EQ(manifest.parts[0].pages, 2u * 3 * 3);
    EXPECT_EQ(manifest.parts[0].records, 1u + 1 + 2 * 4);
    EXPECT_EQ(manifest.parts[3].records, 1u + 1 + 4);
    EXPECT_EQ(report.pages, 7u * 3 * 3);

    // Each part is the collection of a source holding just its texts.
    for (const LibraryPartTag& part : manifest.parts) {
        std::vector<std::string> paths;
        for (const LibrarySourceTag& source : part.sources) paths.push_back(source.path);
        const fs::path sub = SubSource(dir / ("src-" + part.folder), dir / "src", paths);
        ASSERT_TRUE(Build(sub, dir / ("plain-" + part.folder), 0, report, error)) << error;
        ExpectSameCollection(dir / ("plain-" + part.folder), dir / "lib" / part.folder, part.folder);
    }
}

TEST(LibraryBuild, OurFoldersAreCutAtBooksAlongCategories) {
    TestFolder dir;
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(kFixtureSource, dir / "lib", 20, report, error)) << error;
    const LibraryManifestTag manifest = Manifest(dir / "lib");
    std::map<std::string, std::string> categoryOf;  // the parts of each category, in order
    std::set<std::string> books;
    for (const LibraryPartTag& part : manifest.parts) {
        ASSERT_GE(part.sources.size(), 2u);
        EXPECT_EQ(part.sources.back().path, "variants.txt");
        const std::string category = part.sources.front().path.substr(0, part.sources.front().path.find('/'));
        EXPECT_EQ(part.folder.substr(0, 1), "c") << part.folder;
        EXPECT_TRUE(part.records <= 20 || part.sources.size() == 2) << part.folder;
        for (size_t s = 0; s + 1 < part.sources.size(); ++s) {
            EXPECT_EQ(part.sources[s].path.substr(0, category.size() + 1), category + "/") << part.folder;
            EXPECT_TRUE(books.insert(part.sources[s].path).second) << part.sources[s].path << " in two parts";
        }
        categoryOf[part.folder] = category;
    }
    EXPECT_EQ(books.size(), 13u);
    // 詩經 (4 books, 30 volumes) takes several parts, named in order; 詞 one.
    std::vector<std::string> names;
    for (const LibraryPartTag& part : manifest.parts) names.push_back(part.name);
    EXPECT_EQ(names.front(), "詩經 1");
    EXPECT_EQ(manifest.parts.front().folder, "c01-1");
    EXPECT_NE(std::find(names.begin(), names.end(), "詞"), names.end());

    // A part of our layout is the collection of a source holding its books:
    // pages named from \c01\b001 on.
    const LibraryPartTag& second = manifest.parts[1];
    std::vector<std::string> paths;
    for (const LibrarySourceTag& source : second.sources) paths.push_back(source.path);
    const fs::path sub = SubSource(dir / "sub", kFixtureSource, paths);
    ASSERT_TRUE(Build(sub, dir / "plain", 0, report, error)) << error;
    ExpectSameCollection(dir / "plain", dir / "lib" / second.folder, second.folder);
}

TEST(LibraryBuild, OurCategoriesAndClonesTogether) {
    TestFolder dir;
    WriteClones(dir / "src");
    for (const char* category : {"01 詩經", "02 四書"})
        fs::create_directory_symlink(kFixtureSource / category, dir / "src" / category);
    // A clone folder named otherwise than its text.
    fs::rename(dir / "src" / "KR3a0001", dir / "src" / "xunzi");
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 30, report, error)) << error;
    const LibraryManifestTag manifest = Manifest(dir / "lib");
    std::vector<std::string> folders;
    for (const LibraryPartTag& part : manifest.parts) folders.push_back(part.folder);
    // Our categories first, then the branches.
    ASSERT_GE(folders.size(), 5u);
    EXPECT_EQ(folders.front(), "c01-1");
    EXPECT_EQ(folders[folders.size() - 3], "KR1-1");
    EXPECT_EQ(PartLines(manifest).back(), "KR3-1 子部: xunzi/KR3a0001");
    for (const LibraryPartTag& part : manifest.parts) {
        std::vector<std::string> paths;
        for (const LibrarySourceTag& source : part.sources) paths.push_back(source.path);
        if (paths.back() == "xunzi/KR3a0001") paths.back() = "xunzi";
        const fs::path sub = SubSource(dir / ("src-" + part.folder), dir / "src", paths);
        ASSERT_TRUE(Build(sub, dir / ("plain-" + part.folder), 0, report, error)) << error;
        ExpectSameCollection(dir / ("plain-" + part.folder), dir / "lib" / part.folder, part.folder);
    }
}

TEST(LibraryBuild, PartsBuiltAtOnceGiveTheBytesOfPartsBuiltOneAtATime) {
    TestFolder dir;
    SourceBuildReport report;
    std::string error;
    // A small cap, shared out among four parts at once: postings spilled to runs.
    ASSERT_TRUE(Build(kFixtureSource, dir / "one", 30, report, error, 1, 8)) << error;
    ASSERT_TRUE(Build(kFixtureSource, dir / "four", 30, report, error, 4, 8)) << error;
    EXPECT_GE(report.parts, 4u);
    EXPECT_EQ(ReadBytes(dir / "one" / "quvo-library.json"),
              std::string(ReadBytes(dir / "four" / "quvo-library.json")).replace(
                  ReadBytes(dir / "four" / "quvo-library.json").find("\"four\""), 6, "\"one\""));
    for (const LibraryPartTag& part : Manifest(dir / "one").parts)
        ExpectSameCollection(dir / "one" / part.folder, dir / "four" / part.folder, part.folder);
}

TEST(LibraryBuild, ATextTooLargeForACollectionKeepsItsMessage) {
    TestFolder dir;
    WriteClones(dir / "src");
    // 10,000 juan: more records than a collection holds, in one text.
    for (int j = 1; j <= 10000; ++j)
        WriteText(dir / "src" / "KR2c0001" / ("KR2c0001_" + std::to_string(j) + ".txt"), "<pb:x-1a>甲\n");
    SourceBuildReport report;
    std::string error;
    EXPECT_FALSE(Build(dir / "src", dir / "lib", 0, report, error));
    EXPECT_NE(error.find("KR2c0001_9997.txt: more than 9999 catalog records (branches, classes, texts and juan)"),
              std::string::npos)
        << error;
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"src"});
}

TEST(LibraryBuild, AnUpdateRebuildsOnlyTheChangedPartsAndLeavesTheOthersUntouched) {
    TestFolder dir;
    WriteClones(dir / "src");
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    auto before = Stamps(dir / "lib");

    // One text added to 經部's first class: KR1-1 rebuilt, the rest untouched.
    WriteClone(dir / "src", "KR1a0003", 3);
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    EXPECT_TRUE(report.updated);
    EXPECT_EQ(report.built, std::vector<std::string>{"KR1-1"});
    EXPECT_EQ(report.kept, (std::vector<std::string>{"KR1-2", "KR2-1", "KR3-1"}));
    auto after = Stamps(dir / "lib");
    for (const char* folder : {"KR1-2", "KR2-1", "KR3-1"})
        EXPECT_EQ(StampsUnder(before, folder), StampsUnder(after, folder)) << folder;
    EXPECT_NE(StampsUnder(before, "KR1-1"), StampsUnder(after, "KR1-1"));
    EXPECT_EQ(Names(dir / "lib"), (std::set<std::string>{"quvo-library.json", "KR1-1", "KR1-2", "KR2-1", "KR3-1"}));
    const fs::path sub = SubSource(dir / "sub1", dir / "src", {"KR1a0001", "KR1a0002", "KR1a0003"});
    ASSERT_TRUE(Build(sub, dir / "plain1", 0, report, error)) << error;
    ExpectSameCollection(dir / "plain1", dir / "lib" / "KR1-1", "KR1-1 after the text was added");
    EXPECT_EQ(Manifest(dir / "lib").parts[0].records, 1u + 1 + 3 * 4);

    // Built again unchanged: nothing is touched, not even the manifest.
    before = Stamps(dir / "lib");
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    EXPECT_TRUE(report.built.empty());
    EXPECT_EQ(Stamps(dir / "lib"), before);

    // A juan changed and a text removed: their parts rebuilt.
    WriteText(dir / "src" / "KR2b0001" / "KR2b0001_002.txt", "#+TITLE: 改\n<pb:x-1a>改¶\n");
    fs::remove_all(dir / "src" / "KR1b0001");
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    EXPECT_EQ(report.built, (std::vector<std::string>{"KR1-2", "KR2-1"}));
    after = Stamps(dir / "lib");
    EXPECT_EQ(StampsUnder(before, "KR1-1"), StampsUnder(after, "KR1-1"));
    EXPECT_EQ(PartLines(Manifest(dir / "lib"))[1], "KR1-2 經部 2: KR1b0002");

    // All texts of a part removed: the part goes.
    fs::remove_all(dir / "src" / "KR3a0001");
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    EXPECT_EQ(report.removed, std::vector<std::string>{"KR3-1"});
    EXPECT_TRUE(report.built.empty());
    EXPECT_EQ(Names(dir / "lib"), (std::set<std::string>{"quvo-library.json", "KR1-1", "KR1-2", "KR2-1"}));

    // A part grown past the limit is cut in two; the others stay as they are.
    before = Stamps(dir / "lib");
    WriteClone(dir / "src", "KR1a0004", 3);
    WriteClone(dir / "src", "KR1a0005", 3);
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    EXPECT_EQ(report.built, (std::vector<std::string>{"KR1-1", "KR1-3"}));
    EXPECT_EQ(PartLines(Manifest(dir / "lib")),
              (std::vector<std::string>{"KR1-1 經部 1: KR1a0001 KR1a0002 KR1a0003", "KR1-3 經部 2: KR1a0004 KR1a0005",
                                        "KR1-2 經部 3: KR1b0002", "KR2-1 史部: KR2a0001 KR2b0001"}));
    after = Stamps(dir / "lib");
    for (const char* folder : {"KR1-2", "KR2-1"})
        EXPECT_EQ(StampsUnder(before, folder), StampsUnder(after, folder)) << folder;
}

TEST(LibraryBuild, AFailedUpdateLeavesTheLibraryAsItWas) {
    TestFolder dir;
    WriteClones(dir / "src");
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(dir / "src", dir / "lib", 20, report, error)) << error;
    const auto before = Stamps(dir / "lib");
    const std::string manifest = ReadBytes(dir / "lib" / "quvo-library.json");
    // Two parts change, one of them cannot be built.
    WriteClone(dir / "src", "KR1a0003", 1);
    WriteText(dir / "src" / "KR2a0001" / "KR2a0001_002.txt", "<pb:x-1a>甲\n\xFF\n");
    EXPECT_FALSE(Build(dir / "src", dir / "lib", 20, report, error));
    EXPECT_NE(error.find("KR2a0001_002.txt:2: invalid UTF-8"), std::string::npos) << error;
    EXPECT_EQ(Stamps(dir / "lib"), before);
    EXPECT_EQ(ReadBytes(dir / "lib" / "quvo-library.json"), manifest);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"src", "lib"}));
}

TEST(LibraryBuild, ALibraryIsReplacedByACollectionAndBack) {
    TestFolder dir;
    WriteClones(dir / "src");
    SourceBuildReport report;
    std::string error;
    ASSERT_TRUE(Build(dir / "src", dir / "out", 20, report, error)) << error;
    // Left by a build that died: cleared away by the next one. A part folder
    // gone or damaged is built again.
    WriteText(dir / "out" / ".KR1-1.new-999999999" / "Index-fl.cnt", "unfinished");
    fs::remove_all(dir / "out" / "KR2-1");
    fs::remove(dir / "out" / "KR3-1" / "quvo.dir");
    ASSERT_TRUE(Build(dir / "src", dir / "out", 20, report, error)) << error;
    EXPECT_FALSE(fs::exists(dir / "out" / ".KR1-1.new-999999999"));
    EXPECT_EQ(report.built, (std::vector<std::string>{"KR2-1", "KR3-1"}));
    EXPECT_TRUE(fs::exists(dir / "out" / "KR3-1" / "quvo.dir"));
    // Other settings: the library is built anew; a source that fits: a collection.
    ASSERT_TRUE(Build(dir / "src", dir / "out", 25, report, error)) << error;
    EXPECT_TRUE(report.library);
    EXPECT_FALSE(report.updated);
    ASSERT_TRUE(Build(dir / "src", dir / "out", 0, report, error)) << error;
    EXPECT_FALSE(report.library);
    EXPECT_FALSE(IsLibraryFolder(dir / "out"));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"src", "out"}));
    // A folder holding something else is not replaced.
    ASSERT_TRUE(Build(dir / "src", dir / "out", 20, report, error)) << error;
    WriteText(dir / "out" / "notes.txt", "mine");
    EXPECT_FALSE(Build(dir / "src", dir / "out", 0, report, error));
    EXPECT_NE(error.find("holds other files than a collection (notes.txt)"), std::string::npos) << error;
}
