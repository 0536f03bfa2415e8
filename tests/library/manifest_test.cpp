// The library manifest: written and read back, and every way a manifest can be refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/manifest.h"

namespace {

// A folder of its own for each test, removed with its contents when the object goes out of scope,
// also when an ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        // An array, not a pointer to a literal, because mkdtemp overwrites the X's in place.
        char name[] = "/tmp/quvo-manifest-XXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& Path() const { return m_path; }
    // Puts raw text in place of a manifest, bypassing WriteManifest, so that malformed input can
    // reach ReadManifest.
    void Write(const std::string& text) const {
        std::ofstream(m_path / kManifestFileName, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_path;
};

// A valid manifest with differing parts: two sources in the first, one in the second, and names
// outside ASCII, so that a round trip which mixes up parts or spoils the encoding shows.
LibraryManifestTag TwoParts() {
    LibraryManifestTag m;
    m.name = "kanripo";
    m.settings = "quvo-build 1, mask 5A";
    m.parts.push_back({"KR1-1", "經部 1", {{"KR1a0001", "12:34"}, {"KR1h0002", "56:78"}}, 14314, 301});
    m.parts.push_back({"KR2-1", "史部 1", {{"KR2a0001", "9:9"}}, 900, 20});
    return m;
}

TEST(LibraryManifest, WrittenAndReadBack) {
    TempFolder folder;
    EXPECT_FALSE(IsLibraryFolder(folder.Path()));
    std::string error;
    ASSERT_TRUE(WriteManifest(folder.Path(), TwoParts(), error)) << error;
    EXPECT_TRUE(IsLibraryFolder(folder.Path()));
    // No file with the suffix may stay behind beside the manifest after a successful write.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / (std::string(kManifestFileName) + ".new")));
    LibraryManifestTag read;
    ASSERT_TRUE(ReadManifest(folder.Path(), read, error)) << error;
    EXPECT_EQ(read, TwoParts());
}

// The keys "made by" and "colour" must be passed over, while absent settings and sources read as
// empty instead of as errors.
TEST(LibraryManifest, OptionalFieldsAndUnknownOnesAreAccepted) {
    TempFolder folder;
    folder.Write(R"({"version": 1, "name": "x", "made by": "hand",
                    "parts": [{"folder": "a", "name": "甲", "colour": "red"}]})");
    LibraryManifestTag read;
    std::string error;
    ASSERT_TRUE(ReadManifest(folder.Path(), read, error)) << error;
    // Stops the test here on a wrong count, since the lines below index the first part.
    ASSERT_EQ(read.parts.size(), 1u);
    EXPECT_EQ(read.parts[0].name, "甲");
    EXPECT_EQ(read.settings, "");
    EXPECT_TRUE(read.parts[0].sources.empty());
}

TEST(LibraryManifest, RefusedWithWhatIsWrong) {
    struct Case {
        const char* text;
        const char* says;
    };
    // Order of checks matters in some rows: the one with version 2 also has an empty part list,
    // yet must be refused for its version. Parts are counted from 1 in messages, so a folder
    // repeated by the second entry is reported as part 2. An optional key such as "build settings"
    // is still refused when its type is wrong.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"version\": 1, \"name\": \"x\", \"parts\": [", "not valid JSON"},
        {"[]", "not a JSON object"},
        {R"({"name": "x", "parts": []})", "has no \"version\""},
        {R"({"version": "1", "name": "x", "parts": []})", "\"version\" is of the wrong type"},
        {R"({"version": 2, "name": "x", "parts": []})", "a newer quvo wrote it"},
        {R"({"version": 1, "name": "x", "parts": []})", "names no parts"},
        {R"({"version": 1, "name": "x", "build settings": 1, "parts": [{"folder": "a", "name": "a"}]})",
         "\"build settings\" is of the wrong type"},
        {R"({"version": 1, "name": "x", "parts": {}})", "\"parts\" is not a list"},
        {R"({"version": 1, "name": "x", "parts": [{"name": "a"}]})", "part 1 has no \"folder\""},
        {R"({"version": 1, "name": "x", "parts": [{"folder": "..", "name": "a"}]})", "is not a folder name"},
        {R"({"version": 1, "name": "x", "parts": [{"folder": "a/../../etc", "name": "a"}]})", "path separator"},
        {R"({"version": 1, "name": "x", "parts": [{"folder": ".hidden", "name": "a"}]})", "begins with a dot"},
        {R"({"version": 1, "name": "x", "parts": [{"folder": "", "name": "a"}]})", "is empty"},
        {R"({"version": 1, "name": "x", "parts": [{"folder": "a", "name": "a"}, {"folder": "a", "name": "b"}]})",
         "part 2: folder \"a\" is named twice"},
        {R"({"version": 1, "name": "x", "parts": [{"folder": "a", "name": ""}]})", "has no name"},
        {R"({"version": 1, "name": "x", "parts": [{"folder": "a", "name": "a", "sources": [1]}]})",
         "a source is not a JSON object"},
    };
    // The trace prints the row's JSON with any failure, and a new folder and message for each row
    // keep one case from passing on what another left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder folder;
        folder.Write(c.text);
        LibraryManifestTag read;
        std::string error;
        EXPECT_FALSE(ReadManifest(folder.Path(), read, error));
        // Besides the reason, the message has to name the manifest file.
        EXPECT_NE(error.find(kManifestFileName), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(LibraryManifest, AnInvalidManifestIsNotWritten) {
    TempFolder folder;
    LibraryManifestTag m = TwoParts();
    // Both parts now use the folder KR1-1, the one fault in an otherwise valid manifest.
    m.parts[1].folder = m.parts[0].folder;
    std::string error;
    EXPECT_FALSE(WriteManifest(folder.Path(), m, error));
    EXPECT_NE(error.find("named twice"), std::string::npos) << error;
    // A refused write must leave the folder without a manifest, not with a partial one.
    EXPECT_FALSE(IsLibraryFolder(folder.Path()));
    // The manifest is valid this time, so the failure comes from the folder that does not exist.
    // The message must be replaced as well, since the string still holds the one from the first
    // refusal.
    EXPECT_FALSE(WriteManifest(folder.Path() / "missing", TwoParts(), error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

}  // namespace
