/*
 * Exercises reading, writing and setting aside a JSON state file on a real disk. WriteStateFile
 * stores an object together with a format name and version and returns an empty string on success
 * or an error text. ReadStateFile takes the format and version it expects and answers with a
 * status of missing, damaged or read. A damaged file is renamed by SetAsideDamagedFile, which
 * keeps its bytes and frees the path for a new file. Every test works in a temporary folder of its
 * own.
 */
#include "platform/statefile.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>

#include "statetest.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFormat = u"quvo-test"_s;

TEST(StateFileTest, RoundTripMakesTheFolder) {
    QTemporaryDir dir;
    const QString path = dir.path() + u"/a/b/state.json"_s;
    // A missing file has a status apart from damage, so a first start need not look like a loss of
    // data.
    EXPECT_EQ(ReadStateFile(path, kFormat, 1).status, StateFileReadTag::kMissing);
    EXPECT_EQ(WriteStateFile(path, kFormat, 1, QJsonObject{{u"note"_s, u"仁"_s}}), QString());
    const StateFileReadTag read = ReadStateFile(path, kFormat, 1);
    ASSERT_EQ(read.status, StateFileReadTag::kRead);
    EXPECT_EQ(read.object.value(u"note"_s).toString(), u"仁"_s);
    // The object passed in had no version; the writer added it and the reader leaves it in the
    // result.
    EXPECT_EQ(read.object.value(u"version"_s).toInt(), 1);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path() + u"/a/b"_s).entryList(QDir::Files), QStringList{u"state.json"_s});
}

TEST(StateFileTest, DamagedFilesAreNamedAndSetAside) {
    // Apart from the oversized file, the cases either fail to parse as a JSON object or lack the
    // expected format and version. A version above the one asked for also counts as damaged. The
    // binary case passes its length, 11, because its first byte is zero and would otherwise end
    // the string.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"truncated", QByteArray(R"({"format":"quvo-test","version":1,"note":"仁)")},
        {"binary", QByteArray("\x00\xff\xfe\x01garbage", 11)},
        {"array", QByteArray(R"([1,2,3])")},
        {"other format", QByteArray(R"({"format":"quvo-other","version":1})")},
        {"no format", QByteArray(R"({"version":1})")},
        {"no version", QByteArray(R"({"format":"quvo-test"})")},
        {"version as text", QByteArray(R"({"format":"quvo-test","version":"1"})")},
        {"newer version", QByteArray(R"({"format":"quvo-test","version":2})")},
        {"huge version", QByteArray(R"({"format":"quvo-test","version":1e308})")},
        {"too large", QByteArray(kMaxStateFileBytes + 1, ' ')},
    };
    for (const auto& [name, bytes] : cases) {
        // A new folder for each case, so that the count of damaged copies at the end covers just
        // the two made here.
        QTemporaryDir dir;
        const QString path = dir.path() + u"/state.json"_s;
        WriteBytes(path, bytes);
        const StateFileReadTag read = ReadStateFile(path, kFormat, 1);
        EXPECT_EQ(read.status, StateFileReadTag::kDamaged) << name;
        EXPECT_TRUE(read.problem.contains(u"state.json"_s)) << name << ": " << read.problem.toStdString();
        const QString aside = SetAsideDamagedFile(path);
        EXPECT_FALSE(QFileInfo::exists(path)) << name;
        EXPECT_EQ(ReadBytes(aside), bytes) << name;
        // A second damaged file the same second gets a name of its own.
        WriteBytes(path, bytes);
        const QString second = SetAsideDamagedFile(path);
        EXPECT_NE(second, aside) << name;
        EXPECT_EQ(DamagedCopies(path).size(), 2) << name;
    }
}

TEST(StateFileTest, AFolderInPlaceOfTheFileIsDamaged) {
    QTemporaryDir dir;
    const QString path = dir.path() + u"/state.json"_s;
    QDir().mkpath(path);
    EXPECT_EQ(ReadStateFile(path, kFormat, 1).status, StateFileReadTag::kDamaged);
    // The folder blocks writing until it has been set aside; renaming works on it as on a file,
    // and the last write then succeeds.
    EXPECT_FALSE(WriteStateFile(path, kFormat, 1, {}).isEmpty());
    EXPECT_FALSE(SetAsideDamagedFile(path).isEmpty());
    EXPECT_EQ(WriteStateFile(path, kFormat, 1, {}), QString());
}

TEST(StateFileTest, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir dir;
    WriteBytes(dir.path() + u"/plain"_s, "a file, not a folder");
    const QString path = dir.path() + u"/plain/sub/state.json"_s;
    const QString error = WriteStateFile(path, kFormat, 1, {});
    EXPECT_TRUE(error.contains(u"state.json"_s)) << error.toStdString();
    // Nothing can exist below a plain file, so reading reports a missing file, not a damaged one.
    EXPECT_EQ(ReadStateFile(path, kFormat, 1).status, StateFileReadTag::kMissing);
}

TEST(StateFileTest, AReadOnlyFolderKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/ro"_s;
    const QString path = folder + u"/state.json"_s;
    ASSERT_EQ(WriteStateFile(path, kFormat, 1, QJsonObject{{u"n"_s, 1}}), QString());
    // Takes away the right to create files in the folder but leaves state.json itself writable.
    // Overwriting it in place would still work, so the failure expected below depends on the
    // writer making a new file first.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Root ignores permission bits, which would make the write succeed. Trying a real file finds
    // this out without asking who the user is.
    if (QFile probe(folder + u"/probe"_s); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "this user writes into read-only folders (root)";
    }
    EXPECT_FALSE(WriteStateFile(path, kFormat, 1, QJsonObject{{u"n"_s, 2}}).isEmpty());
    EXPECT_EQ(ReadStateFile(path, kFormat, 1).object.value(u"n"_s).toInt(), 1);
    // Without the write permission the temporary folder could not delete what is inside it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
