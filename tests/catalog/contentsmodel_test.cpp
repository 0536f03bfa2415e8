/*
 * Checks how the bytes of a catalog become numbered records, a tree of nodes and a text listing.
 * Tests build bytes from RecordSpec values (name, level, docID, docNo, curFileName), load them
 * into a CContentsModel, then look up nodes by record number, which is the place in the file
 * counted from 1. Where messages matter, a RecordingReporter is created before loading and gathers
 * them. The last test rebuilds random trees by a slower walk and demands the same parents, links
 * and children.
 */
#include "catalog/contentsmodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "catalogbytes.h"

namespace fs = std::filesystem;

namespace {

std::string Listing(const CContentsModel& model) {
    std::ostringstream out;
    model.WriteListing(out);
    return out.str();
}

// Null gives 0, a number no record has, so a missing node shows as a failed comparison and not as
// a crash.
uint32_t RecordOf(const ContentsNodeTag* node) {
    return node ? node->record : 0;
}

// Keeps the order of the children, so a comparison checks sibling order too. The node must not be
// null.
std::vector<uint32_t> ChildRecords(const ContentsNodeTag* node) {
    std::vector<uint32_t> records;
    for (const auto& child : node->children) records.push_back(child->record);
    return records;
}

// An empty folder for one test, removed at scope end. The process id keeps test processes running
// side by side apart, but two objects alive in one process would share the folder. Leftovers under
// a reused id are cleared first.
class TempFolder {
public:
    TempFolder() : path(fs::temp_directory_path() / ("quvo-catalog-test-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

std::string ReadFile(const fs::path& file) {
    // Binary mode keeps line ends as written. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ContentsModel, StartsWithRootAndNoRecords) {
    CContentsModel model;
    EXPECT_EQ(model.NodeCount(), 1u);
    EXPECT_EQ(model.RecordCount(), 0u);
    EXPECT_EQ(model.Root()->name, u"root");
    EXPECT_EQ(model.Root()->level, 0);
    EXPECT_EQ(model.Root()->parent, nullptr);
    EXPECT_TRUE(model.Root()->children.empty());
    EXPECT_EQ(model.Record(0).level, 0);
    EXPECT_EQ(model.Record(0).Name(), u"");
}

// A file of zero bytes is a valid catalog: Load succeeds without a message, and the listing file
// is still created, with nothing in it.
TEST(ContentsModel, EmptyCatalogGivesNoRecordsAndNoMessage) {
    RecordingReporter reporter;
    TempFolder folder;
    std::ofstream(folder.path / "quvo.dir").close();
    CContentsModel model;
    EXPECT_TRUE(model.Load(folder.path / "quvo.dir"));
    EXPECT_EQ(model.NodeCount(), 1u);
    EXPECT_TRUE(model.Root()->children.empty());
    EXPECT_TRUE(reporter.messages.empty());
    ASSERT_TRUE(model.WriteListingFile(folder.path / "quvo.txt"));
    EXPECT_TRUE(fs::exists(folder.path / "quvo.txt"));
    EXPECT_EQ(fs::file_size(folder.path / "quvo.txt"), 0u);
}

TEST(ContentsModel, MissingCatalogIsReportedOnce) {
    RecordingReporter reporter;
    TempFolder folder;
    CContentsModel model;
    for (const fs::path& file : {folder.path / "quvo.dir", folder.path}) {  // absent, a folder
        // Cleared for each file, so the equality below proves one message per failed Load.
        reporter.messages.clear();
        EXPECT_FALSE(model.Load(file));
        EXPECT_EQ(reporter.messages, std::vector<std::string>{"you delete data file!"});
        EXPECT_EQ(model.NodeCount(), 1u);
        EXPECT_TRUE(model.Root()->children.empty());
        EXPECT_EQ(Listing(model), "");
    }
}

TEST(ContentsModel, LoadsFromFileLikeFromBytes) {
    RecordingReporter reporter;
    TempFolder folder;
    std::string bytes = CatalogBytes({{u"甲", 1, 1, 4, 1}, {u"乙", 2, 1, 4, 1}, {u"丙", 3, 1, 4, 1}});
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load opens it.
    std::ofstream(folder.path / "quvo.dir", std::ios::binary) << bytes;
    CContentsModel fromFile, fromBytes;
    ASSERT_TRUE(fromFile.Load(folder.path / "quvo.dir"));
    fromBytes.LoadBytes(bytes);
    EXPECT_EQ(fromFile.NodeCount(), 4u);
    EXPECT_EQ(Listing(fromFile), Listing(fromBytes));
    EXPECT_TRUE(reporter.messages.empty());

    ASSERT_TRUE(fromFile.WriteListingFile(folder.path / "quvo.txt"));
    EXPECT_EQ(ReadFile(folder.path / "quvo.txt"),
              "name=甲\tdocID=1\tdocNo=4\tcurFileName=1\n"
              "\tname=乙\tdocID=1\tdocNo=4\tcurFileName=1\n"
              "\t\tname=丙\tdocID=1\tdocNo=4\tcurFileName=1\n");
}

TEST(ContentsModel, RecordsAreNumberedFromOneInFileOrder) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes({{u"A", 1, 1, 20, 1}, {u"B", 1, 21, 5, 7}}));
    ASSERT_EQ(model.NodeCount(), 3u);
    EXPECT_EQ(model.Record(1).Name(), u"A");
    EXPECT_EQ(model.Record(1).docNo, 20);
    EXPECT_EQ(model.Record(2).Name(), u"B");
    EXPECT_EQ(model.Record(2).curFileName, 7);
    EXPECT_EQ(model.Record(2).padding, 0xBEEF);  // the record exactly as stored
    EXPECT_EQ(model.Record(3).level, 0);         // past the last record: zeros
    EXPECT_EQ(RecordOf(model.NodeForRecord(1)), 1u);
    EXPECT_EQ(RecordOf(model.NodeForRecord(2)), 2u);
    EXPECT_EQ(model.NodeForRecord(0), nullptr);
    EXPECT_EQ(model.NodeForRecord(3), nullptr);
    EXPECT_FALSE(model.IsRecord(0));
    EXPECT_TRUE(model.IsRecord(2));
    EXPECT_FALSE(model.IsRecord(3));
}

// Levels 1 to 3 indent by level minus one tabs; 0 and 4 do not indent. A lone surrogate in a name
// becomes U+FFFD, while a valid pair is kept.
TEST(ContentsModel, ListingLines) {
    struct Case {
        RecordSpec record;
        std::string line;
    };
    const Case cases[] = {
        {{u"A", 1, 1, 20, 1}, "name=A\tdocID=1\tdocNo=20\tcurFileName=1\n"},
        {{u"A", 2, 1, 20, 1}, "\tname=A\tdocID=1\tdocNo=20\tcurFileName=1\n"},
        {{u"A", 3, 1, 20, 1}, "\t\tname=A\tdocID=1\tdocNo=20\tcurFileName=1\n"},
        {{u"A", 4, 1, 20, 1}, "name=A\tdocID=1\tdocNo=20\tcurFileName=1\n"},
        {{u"A", 0, 1, 20, 1}, "name=A\tdocID=1\tdocNo=20\tcurFileName=1\n"},
        {{u"B", 1, -5, -1, 65535}, "name=B\tdocID=-5\tdocNo=-1\tcurFileName=65535\n"},
        {{u"", 1, 0, 0, 0}, "name=\tdocID=0\tdocNo=0\tcurFileName=0\n"},
        {{u"論語\U00020000\U0001D800", 1, 1, 1, 1},
         "name=論語\U00020000\U0001D800\tdocID=1\tdocNo=1\tcurFileName=1\n"},
        {{std::u16string(1, char16_t(0xD800)), 1, 1, 1, 1}, "name=\uFFFD\tdocID=1\tdocNo=1\tcurFileName=1\n"},
        {{u"a" + std::u16string(1, char16_t(0xDC00)) + u"b", 1, 1, 1, 1},
         "name=a\uFFFDb\tdocID=1\tdocNo=1\tcurFileName=1\n"},
    };
    for (const Case& c : cases) {
        // The bytes belong to a temporary string that dies at the end of this statement, so the
        // pointer is good only during the call.
        CatalogRecordTag record =
            CatalogRecordTag::FromBytes(reinterpret_cast<const uint8_t*>(RecordBytes(c.record).data()));
        EXPECT_EQ(ListingLine(record), c.line);
    }
}

// X has level 25, which has no indentation of its own, and still gets its line in file order.
TEST(ContentsModel, ListingHasOneLinePerRecordInFileOrder) {
    RecordingReporter reporter;
    CContentsModel model;
    model.LoadBytes(CatalogBytes({{u"A", 1, 1, 20, 1}, {u"A1", 2, 1, 20, 1}, {u"X", 25, 3, 1, 3}}));
    EXPECT_EQ(Listing(model),
              "name=A\tdocID=1\tdocNo=20\tcurFileName=1\n"
              "\tname=A1\tdocID=1\tdocNo=20\tcurFileName=1\n"
              "name=X\tdocID=3\tdocNo=1\tcurFileName=3\n");
}

// The parent is the last record read one level up, even if a shallower record came in between. X
// (level 3) follows B (level 1), but the last level 2 record is A1, so X goes under record 2.
TEST(ContentsModel, VolumeAttachesToLastBookRead) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes({{u"A", 1}, {u"A1", 2}, {u"B", 1}, {u"X", 3}}));
    ContentsNodeTag* x = model.NodeForRecord(4);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(RecordOf(x->parent), 2u);
    EXPECT_EQ(ChildRecords(model.NodeForRecord(2)), std::vector<uint32_t>{4});
    EXPECT_TRUE(model.NodeForRecord(3)->children.empty());
    EXPECT_EQ(model.TreeParentRecord(4), 2u);  // the tree item goes under A1 too
    EXPECT_EQ(model.TreeParentRecord(1), 0u);
    EXPECT_EQ(model.TreeParentRecord(3), 0u);
    EXPECT_EQ(ChildRecords(model.Root()), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(model.Root()->children[0]->parent, model.Root());
}

// Records 3, 4 and 5 are the volumes of book 2, and record 7 is the one volume of book 6. The
// chain breaks between books, so 5 and 7 are not joined.
TEST(ContentsModel, VolumesOfOneBookAreLinked) {
    CContentsModel model;
    model.LoadBytes(
        CatalogBytes({{u"C", 1}, {u"B1", 2}, {u"V1", 3}, {u"V2", 3}, {u"V3", 3}, {u"B2", 2}, {u"V4", 3}}));
    auto node = [&](uint32_t r) { return model.NodeForRecord(r); };
    EXPECT_EQ(node(3)->prev, nullptr);
    EXPECT_EQ(node(3)->next, node(4));
    EXPECT_EQ(node(4)->prev, node(3));
    EXPECT_EQ(node(4)->next, node(5));
    EXPECT_EQ(node(5)->next, nullptr);  // last volume of its book
    EXPECT_EQ(node(7)->prev, nullptr);  // first volume of the next book
    EXPECT_EQ(node(7)->next, nullptr);
    EXPECT_EQ(node(2)->next, nullptr);  // only volumes are linked
    EXPECT_EQ(node(6)->prev, nullptr);
}

// The match uses level and numbers but not the name: C repeats those of A, so the search returns
// A's node, which comes first. B has the same numbers at level 2 and is found as itself.
TEST(ContentsModel, FindNodeByRecordFindsTheEarlierDuplicate) {
    CContentsModel model;
    model.LoadBytes(
        CatalogBytes({{u"A", 1, 1, 9, 1}, {u"B", 2, 1, 9, 1}, {u"C", 1, 1, 9, 1}, {u"D", 1, 1, 9, 2}}));
    EXPECT_EQ(FindNodeByRecord(model.Root(), model.Record(3)), model.NodeForRecord(1));
    EXPECT_EQ(model.RangeNode(3), model.NodeForRecord(1));
    EXPECT_EQ(model.RangeNode(4), model.NodeForRecord(4));  // curFileName differs
    EXPECT_EQ(model.RangeNode(2), model.NodeForRecord(2));
    EXPECT_EQ(model.RangeNode(0), nullptr);
    EXPECT_EQ(model.RangeNode(5), nullptr);
    CatalogRecordTag absent = model.Record(1);
    absent.docNo = 10;
    EXPECT_EQ(FindNodeByRecord(model.Root(), absent), nullptr);
}

// What the catalog format leaves open: the model keeps what it can, numbers
// every record as the file does, and names each record it could not use.
TEST(ContentsModel, DamagedCatalogs) {
    struct Case {
        const char* what;
        std::string bytes;
        // Records kept plus one for the root, counting also a record that gets no node: A and the
        // level 20 record give 3.
        uint32_t nodeCount;
        std::vector<std::string> mentions;  // in the one message
    };
    std::string twoRecords = CatalogBytes({{u"A", 1}, {u"B", 2}});
    // A whole record takes 216 bytes. A trailing piece of 214 lacks only the padding and is kept,
    // so nodeCount is 4; pieces of 1 or 100 bytes are dropped and it stays 3. All three are
    // reported as record 3 with their length.
    const Case cases[] = {
        {"level 0", CatalogBytes({{u"A", 1}, {u"Z", 0}, {u"B", 2}}), 4, {"記録 2:", "階層 0"}},
        {"level 20", CatalogBytes({{u"A", 1}, {u"Z", 20}}), 3, {"記録 2:", "階層 20"}},
        {"negative level", CatalogBytes({{u"Z", -1}}), 2, {"記録 1:", "階層 -1"}},
        {"missing parent level", CatalogBytes({{u"A", 1}, {u"V", 3}}), 3, {"記録 2:", "階層 2"}},
        {"book before any category", CatalogBytes({{u"B", 2}, {u"A", 1}}), 3, {"記録 1:"}},
        {"name without terminator", CatalogBytes({{std::u16string(100, u'名'), 1}}), 2, {"記録 1:", "終端"}},
        {"short trailing piece", twoRecords + std::string(100, 'x'), 3, {"記録 3:", "100 バイト"}},
        {"one byte more", twoRecords + "x", 3, {"記録 3:", "1 バイト"}},
        {"trailing record without padding",
         twoRecords + RecordBytes({u"C", 2}).substr(0, 214),
         4,
         {"記録 3:", "214 バイト"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingReporter reporter;
        CContentsModel model;
        model.LoadBytes(c.bytes);
        EXPECT_EQ(model.NodeCount(), c.nodeCount);
        // An assertion that stops the test, because messages[0] below needs an element.
        ASSERT_EQ(reporter.messages.size(), 1u);
        for (const std::string& mention : c.mentions)
            EXPECT_NE(reporter.messages[0].find(mention), std::string::npos) << reporter.messages[0];
    }
}

// Z keeps its number, so later records are still numbered as in the file, but it does not disturb
// the parents: B attaches to A and V to B.
TEST(ContentsModel, LevelOutsideTheTreeKeepsTheRecordButGetsNoNode) {
    RecordingReporter reporter;
    CContentsModel model;
    model.LoadBytes(CatalogBytes({{u"A", 1}, {u"Z", 20}, {u"B", 2}, {u"V", 3}}));
    EXPECT_EQ(model.Record(2).Name(), u"Z");
    EXPECT_EQ(model.Record(2).level, 20);
    EXPECT_EQ(model.NodeForRecord(2), nullptr);
    EXPECT_EQ(model.RangeNode(2), nullptr);
    EXPECT_EQ(RecordOf(model.NodeForRecord(3)->parent), 1u);
    EXPECT_EQ(RecordOf(model.NodeForRecord(4)->parent), 3u);
    EXPECT_EQ(model.TreeParentRecord(4), 3u);
}

// V needs a level 2 parent and none has been read yet, so its node exists with a null parent, and
// B arriving later does not adopt it. Node parents and tree items are separate answers: W's node
// has no parent either, yet TreeParentRecord puts its item under record 2.
TEST(ContentsModel, RecordWithoutParentStaysOutOfTheTree) {
    RecordingReporter reporter;
    CContentsModel model;
    model.LoadBytes(
        CatalogBytes({{u"A", 1, 1, 5, 1}, {u"V", 3, 1, 5, 1}, {u"W", 4, 2, 1, 2}, {u"B", 2, 1, 5, 1}}));
    ContentsNodeTag* v = model.NodeForRecord(2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parent, nullptr);
    EXPECT_TRUE(model.NodeForRecord(1)->children.empty() == false);
    EXPECT_EQ(ChildRecords(model.NodeForRecord(1)), std::vector<uint32_t>{4});
    // W's level above (3) has only V, which is not in the tree either.
    EXPECT_EQ(model.NodeForRecord(3)->parent, nullptr);
    EXPECT_EQ(model.TreeParentRecord(2), 0u);  // its tree item goes to the top
    EXPECT_EQ(model.TreeParentRecord(3), 2u);  // and W's under V's
    EXPECT_EQ(model.RangeNode(2), v);          // still usable as a range
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_NE(reporter.messages[0].find("記録 2:"), std::string::npos);
    EXPECT_NE(reporter.messages[0].find("記録 3:"), std::string::npos);
}

// The name fills its field of 100 units, so reading has to end with the field and not search on
// for a terminator.
TEST(ContentsModel, NameWithoutTerminatorKeepsAllHundredUnits) {
    RecordingReporter reporter;
    CContentsModel model;
    model.LoadBytes(CatalogBytes({{std::u16string(100, u'名'), 1}, {u"B", 2}}));
    EXPECT_EQ(model.Record(1).Name().size(), 100u);
    EXPECT_EQ(model.NodeForRecord(1)->name, std::u16string(100, u'名'));
    EXPECT_EQ(RecordOf(model.NodeForRecord(2)->parent), 1u);
}

TEST(ContentsModel, TrailingPieces) {
    RecordingReporter reporter;
    std::string twoRecords = CatalogBytes({{u"A", 1}, {u"B", 2, 3, 4, 5}});
    CContentsModel model;
    model.LoadBytes(twoRecords + RecordBytes({u"C", 2, 7, 8, 9}).substr(0, 215));
    ASSERT_EQ(model.NodeCount(), 4u);
    EXPECT_EQ(model.Record(3).Name(), u"C");
    EXPECT_EQ(model.Record(3).curFileName, 9);
    EXPECT_EQ(model.Record(3).padding & 0xFF00, 0);  // the missing byte reads as zero
    // At 213 bytes curFileName is no longer complete, so the piece is dropped. Loading again
    // replaces the earlier content: record 3 reads as zeros, not as the C loaded before.
    model.LoadBytes(twoRecords + RecordBytes({u"C", 2, 7, 8, 9}).substr(0, 213));
    EXPECT_EQ(model.NodeCount(), 3u);
    EXPECT_EQ(model.Record(3).level, 0);
}

// Records past 9999 are counted in the message but not stored, and a leftover piece counts as one.
// With 10002 records and 5 bytes, 3 records and a piece lie beyond the table, which makes 4.
TEST(ContentsModel, TableHoldsAtMost9999Records) {
    struct Case {
        size_t records;
        size_t extraBytes;
        const char* mention;
    };
    for (Case c : {Case{9999, 0, nullptr}, Case{9999, 10, "記録 10000 以降の 1 件"},
                   Case{10000, 0, "記録 10000 以降の 1 件"}, Case{10002, 5, "記録 10000 以降の 4 件"}}) {
        SCOPED_TRACE(c.records);
        RecordingReporter reporter;
        std::vector<RecordSpec> specs(c.records, RecordSpec{u"V", 3});
        specs[0] = {u"C", 1};
        specs[1] = {u"B", 2};
        // The final record is stored when there are exactly 9999; with more it lies beyond the
        // table, and record 9999 is a V.
        specs[c.records - 1] = {u"Last", 1};
        CContentsModel model;
        model.LoadBytes(CatalogBytes(specs) + std::string(c.extraBytes, '\0'));
        EXPECT_EQ(model.NodeCount(), 10000u);
        EXPECT_EQ(model.Record(9999).Name(), c.records == 9999 ? u"Last" : u"V");
        // Records 3 to 9999 are volumes of record 2, 9997 in all. With exactly 9999 records the
        // last one has level 1, which leaves 9996.
        EXPECT_EQ(ChildRecords(model.NodeForRecord(2)).size(), 9997u - (c.records == 9999 ? 1 : 0));
        if (!c.mention) {
            EXPECT_TRUE(reporter.messages.empty());
            continue;
        }
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_NE(reporter.messages[0].find(c.mention), std::string::npos) << reporter.messages[0];
    }
}

// None of the 50 volumes has a book, so each is a problem. The message names the first 20 and
// gives the other 50 - 20 = 30 as a count.
TEST(ContentsModel, ManyProblemsMakeOneShortMessage) {
    RecordingReporter reporter;
    CContentsModel model;
    model.LoadBytes(CatalogBytes(std::vector<RecordSpec>(50, RecordSpec{u"V", 3})));
    EXPECT_EQ(model.NodeCount(), 51u);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_NE(reporter.messages[0].find("記録 20:"), std::string::npos);
    EXPECT_EQ(reporter.messages[0].find("記録 21:"), std::string::npos);
    EXPECT_NE(reporter.messages[0].find("ほか 30 件"), std::string::npos);
}

// The loader places each node without walking the tree; it must end with the
// same parents, links and children as the walk from the root does.
TEST(ContentsModel, TreeMatchesTheWalkFromTheRoot) {
    // The fixed seed builds the same trees in each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 20; ++round) {
        std::vector<RecordSpec> specs;
        int level = 1;
        for (int i = 0; i < 400; ++i) {
            int step = int(random() % 7);
            // Steps 0 to 2 go one level deeper, 3 to 5 stay or climb by up to two, and 6 jumps to
            // a level from 0 to 5, which can skip levels.
            level = step < 3 ? level + 1 : step < 6 ? level - int(random() % 3) : int(random() % 6);
            // Each record needs a level that gets a node, because the comparison below
            // dereferences NodeForRecord without a null check.
            level = std::clamp(level, 1, 6);
            specs.push_back({u"n" + std::u16string(1, char16_t(u'0' + i % 10)), level, int32_t(random() % 50),
                             int32_t(random() % 9), uint16_t(random() % 4)});
        }
        if (round % 2) specs[0].level = 3;  // a catalog that starts inside a book
        CContentsModel model;
        {
            RecordingReporter quiet;
            model.LoadBytes(CatalogBytes(specs));
        }
        ASSERT_EQ(model.NodeCount(), specs.size() + 1);

        // The walk: each new node attaches where FindParentNode from the root says.
        ContentsNodeTag root;
        std::vector<ContentsNodeTag*> nodes(1, &root);
        // Owns the nodes without a parent, so the plain pointers to them stay valid until the
        // comparison.
        std::vector<std::unique_ptr<ContentsNodeTag>> unattached;
        ContentsNodeTag* lastVolume = nullptr;
        for (size_t i = 0; i < specs.size(); ++i) {
            auto node = std::make_unique<ContentsNodeTag>();
            node->level = specs[i].level;
            node->record = uint32_t(i + 1);
            // Only level and record are set so far and the node is not in the tree, so its parent
            // depends on its level and the nodes attached before it.
            ContentsNodeTag* parent = FindParentNode(&root, node.get());
            if (node->level == 3) {
                // Successive volumes without a book both have a null parent, which compares equal
                // here, so they are linked to each other. The model must do the same.
                if (lastVolume && lastVolume->parent == parent) {
                    lastVolume->next = node.get();
                    node->prev = lastVolume;
                }
                lastVolume = node.get();
            }
            node->parent = parent;
            // Taken before the move below empties node. Moving the owner leaves the object at its
            // address.
            nodes.push_back(node.get());
            if (parent)
                parent->children.push_back(std::move(node));
            else
                unattached.push_back(std::move(node));
        }
        for (uint32_t r = 1; r < model.NodeCount(); ++r) {
            const ContentsNodeTag* fast = model.NodeForRecord(r);
            const ContentsNodeTag* walk = nodes[r];
            ASSERT_EQ(RecordOf(fast->parent), RecordOf(walk->parent)) << "record " << r;
            // RecordOf turns null into 0, so this check keeps a node without a parent from passing
            // as one directly under a root whose record is 0.
            ASSERT_EQ(fast->parent == nullptr, walk->parent == nullptr) << "record " << r;
            ASSERT_EQ(RecordOf(fast->prev), RecordOf(walk->prev)) << "record " << r;
            ASSERT_EQ(RecordOf(fast->next), RecordOf(walk->next)) << "record " << r;
            ASSERT_EQ(ChildRecords(fast), ChildRecords(walk)) << "record " << r;
        }
        ASSERT_EQ(ChildRecords(model.Root()), ChildRecords(&root));
    }
}
