// The desktop reader started on a missing or damaged collection: it shows its
// messages, then the window stays usable (tabs, tree, keyword field, search,
// result list).
#include <QFile>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "platform/messagebox.h"
#include "res/resources.h"

namespace fs = std::filesystem;

namespace {

const QString kCannotOpen = QStringLiteral("データを開けませんでした。");
const QString kNoCatalog = QStringLiteral("you delete data file!");

// The folder the harness opens (QUVO_FIXTURE_DIR of this test) and a sound copy.
const fs::path kDamaged = QUVO_FIXTURE_DIR;
// Lies beside the damaged folder, not inside it, so clearing that folder in init leaves the sound
// files alone.
const fs::path kSound = fs::path(QUVO_FIXTURE_DIR).parent_path() / "gui-damaged-sound";

// A file that can't be opened reads as empty.
std::string ReadBytes(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A failing QVERIFY or QCOMPARE returns from this helper only. The running test is marked as
// failed, but its next statement still executes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path.string()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// Without the uint8_t casts, a byte such as 0xFF could widen to -1 where char is signed and set
// all the higher bits.
uint32_t GetU32(const std::string& b, size_t at) {
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

}  // namespace

// The sound collection is unpacked once, and init rebuilds the damaged folder from it before each
// case, so cases don't depend on their order. A case first damages files and only then creates its
// PanelHarness, because the harness opens the folder as it finds it.
class DamagedCollectionTest : public QObject {
    Q_OBJECT

private:
    // What every damaged start must still allow.
    void ExpectUsable(PanelHarness& h) {
        QVERIFY(h.Frame().isVisible());
        auto* tabs = h.Panel().findChild<QTabWidget*>();
        QVERIFY(tabs);
        tabs->setCurrentIndex(CLeftForm::kTabSearch);
        QVERIFY(h.Search(QStringLiteral("之")));
        QTest::qWait(200);
        // Messages are taken and dropped, since damage may rightly cause some here. What counts is
        // that the search goes through and the window survives.
        h.TakeMessages();
        QVERIFY(h.Search(QStringLiteral("關關 abc")));
        QTest::qWait(200);
        h.TakeMessages();
        tabs->setCurrentIndex(CLeftForm::kTabContents);
        // Selecting each volume drives the tree and the page display as well as the search.
        for (uint32_t volume : h.Volumes()) h.SelectRecord(volume);
        QTest::qWait(200);
        h.TakeMessages();
        QVERIFY(h.Frame().isVisible());
    }

private slots:
    void initTestCase() {
        // As the program's start does: the core's messages become message boxes.
        InstallMessageBoxReporter();
        std::error_code ignored;
        // Clears what an earlier run may have left, so that the copies hold only freshly unpacked
        // files.
        fs::remove_all(kSound, ignored);
        const std::string command =
            "bash '" QUVO_CONFORMANCE_DIR "/run.sh' --unpack '" + kSound.string() + "'";
        QCOMPARE(std::system(command.c_str()), 0);
    }

    // A fresh writable copy of the sound collection before each case.
    void init() {
        // The folder may be absent, as after missingFolder, and that must not stop the setup.
        std::error_code ignored;
        fs::remove_all(kDamaged, ignored);
        fs::create_directories(kDamaged);
        for (const auto& file : fs::directory_iterator(kSound)) {
            WriteBytes(kDamaged / file.path().filename(), ReadBytes(file.path()));
        }
    }

    // The baseline for the other cases: no messages, and 23 tree nodes from an intact catalog.
    void soundCollectionShowsNoMessage() {
        PanelHarness h;
        QCOMPARE(h.TakeMessages(), QStringList());
        QCOMPARE(h.Panel().NodeCount(), 23u);
        ExpectUsable(h);
    }

    void missingFolder() {
        fs::remove_all(kDamaged);
        PanelHarness h;
        const QStringList messages = h.TakeMessages();
        // Checks only that both messages are among those shown, as a missing folder may bring up
        // others too.
        QVERIFY2(messages.contains(kCannotOpen), qPrintable(messages.join('|')));
        QVERIFY2(messages.contains(kNoCatalog), qPrintable(messages.join('|')));
        QCOMPARE(h.Panel().NodeCount(), 1u);
        ExpectUsable(h);
    }

    void missingCatalog() {
        fs::remove(kDamaged / "quvo.dir");
        PanelHarness h;
        // The exact list shows that the loss of the catalog is the sole complaint; the index must
        // still open.
        QCOMPARE(h.TakeMessages(), QStringList{kNoCatalog});
        QVERIFY(h.Panel().Index().IsOpen());
        ExpectUsable(h);
    }

    void missingIndexData() {
        fs::remove(kDamaged / "Index-idx.m");
        PanelHarness h;
        QCOMPARE(h.TakeMessages(), QStringList{kCannotOpen});
        // The tree comes from the catalog, so it keeps all 23 nodes although the index can't be
        // opened.
        QCOMPARE(h.Panel().NodeCount(), 23u);
        ExpectUsable(h);
    }

    void emptyPageStore() {
        // The file still exists with 0 bytes, which is a different case from a missing one.
        // Whether opening reports it is left open.
        WriteBytes(kDamaged / "Index-fl.cnt", "");
        PanelHarness h;
        h.TakeMessages();
        ExpectUsable(h);
    }

    void catalogWithAPartialRecord() {
        // The 100 extra bytes must cost one message and no more: the complete records before them
        // still give 23 nodes.
        WriteBytes(kDamaged / "quvo.dir", ReadBytes(kSound / "quvo.dir") + std::string(100, '\1'));
        PanelHarness h;
        QCOMPARE(h.TakeMessages().size(), 1);
        QCOMPARE(h.Panel().NodeCount(), 23u);
        ExpectUsable(h);
    }

    void indexHeaderCutShort() {
        // The cut falls exactly where linksThatLoopAndPointPastTheData starts writing its slot
        // values, so everything from that offset on is gone.
        WriteBytes(kDamaged / "Index-idx.h", ReadBytes(kSound / "Index-idx.h").substr(0, 1000000));
        PanelHarness h;
        QCOMPARE(h.TakeMessages(), QStringList{kCannotOpen});
        ExpectUsable(h);
    }

    void linksThatLoopAndPointPastTheData() {
        std::string header = ReadBytes(kSound / "Index-idx.h");
        // Counts the 4-byte links from offset 1400000 to the end: a header of 1400040 bytes has
        // 10. The header must be at least 1400000 bytes long, or the unsigned subtraction wraps.
        const uint32_t blocks = uint32_t((header.size() - 1400000) / 4);
        // Odd blocks link to themselves, so following them blindly would never end. Even blocks
        // point far beyond the data.
        for (uint32_t b = 0; b < blocks; ++b) PutU32(header, 1400000 + 4 * b, b % 2 ? b : 0xFFFFFF00u);
        // Damages every seventh slot that is in use, leaving the others intact. Slot 7 is tested
        // at offset 28 and overwritten at 1000028. The last one, 99995, is written at 1399980,
        // still below the links at 1400000.
        for (size_t slot = 0; slot < 100000; slot += 7) {
            if (GetU32(header, slot * 4) != 0xFFFFFFFFu) PutU32(header, 1000000 + slot * 4, 0x7FFFFFFF);
        }
        WriteBytes(kDamaged / "Index-idx.h", header);
        PanelHarness h;
        // Opening must not complain: this damage only shows once a search follows the links.
        QCOMPARE(h.TakeMessages(), QStringList());
        ExpectUsable(h);
        QVERIFY(h.Search(QStringLiteral("，")));
        QTest::qWait(200);
        // The search may find nothing in the damaged index, so a row is selected only if there is
        // one.
        if (h.List().topLevelItemCount() > 0) h.SelectRow(0);
        QTest::qWait(200);
        QVERIFY(h.Frame().isVisible());
    }

    // The data file cut short: the window opens as usual, and a search says which file of
    // which collection is damaged and what to do, instead of a count of 0.
    void searchOnACutIndexSaysSo() {
        // Keeps the first 12288 bytes, so the file is present and not empty but lacks its later
        // data.
        WriteBytes(kDamaged / "Index-idx.m", ReadBytes(kSound / "Index-idx.m").substr(0, 3 * 4096));
        PanelHarness h;
        QCOMPARE(h.TakeMessages(), QStringList());  // opening stays lazy
        h.Panel().SetCurrentTab(CLeftForm::kTabSearch);
        QVERIFY(h.Search(QStringLiteral("之")));
        const QStringList said = h.TakeMessages();
        QCOMPARE(said.size(), 1);
        const QString folder = QString::fromStdString(kDamaged.string());
        QVERIFY2(said[0].contains("Index-idx.m") && said[0].contains(QDir(folder).dirName()) &&
                     said[0].contains("quvo-cli check --data " + folder) && said[0].contains("作り直す"),
                 qPrintable(said[0]));
        const QString summary = h.Text(IDC_SUMMARY);
        // A successful search starts its summary with "全部で", as the sound target does below, so
        // the damaged one must not contain it.
        QVERIFY2(summary.contains("Index-idx.m") && !summary.contains("全部で"), qPrintable(summary));
        QCOMPARE(h.List().topLevelItemCount(), 0);
        // The failed search must not leave anything behind that could pass for an answer: no rows,
        // no results and no remembered keywords.
        QVERIFY(!h.Panel().HasResults());
        QVERIFY(h.Panel().LastSearch().keywords.isEmpty());
        // Said once; the summary says it every time.
        QVERIFY(h.Search(QStringLiteral("兮")));
        QCOMPARE(h.TakeMessages(), QStringList());
        QCOMPARE(h.Text(IDC_SUMMARY), summary);
        // Another target's index is sound: it answers.
        h.Control<QRadioButton>(IDC_TARGET_MAIN)->click();
        QVERIFY(h.Search(QStringLiteral("之")));
        QVERIFY2(h.Text(IDC_SUMMARY).startsWith("全部で"), qPrintable(h.Text(IDC_SUMMARY)));
        h.Control<QRadioButton>(IDC_TARGET_WHOLE)->click();
    }

    // A collection without variant groups: the variants box is greyed and says why.
    void noVariantTableGreysTheVariantsBox() {
        {
            // The inner block ends this harness before the table is emptied, so the second one
            // starts afresh. It also shows that the box is enabled with a sound table.
            PanelHarness h;
            auto* box = h.Control<QCheckBox>(IDC_VARIANTS);
            QTRY_VERIFY(box->isEnabled());
        }
        WriteBytes(kDamaged / "yitizi.txt", "");
        PanelHarness h;
        auto* box = h.Control<QCheckBox>(IDC_VARIANTS);
        // QTRY_VERIFY keeps checking while events run, so the box may change its state shortly
        // after the start.
        QTRY_VERIFY(!box->isEnabled());
        QVERIFY2(box->toolTip().contains("異体字の表がない"), qPrintable(box->toolTip()));
        QCOMPARE(h.TakeMessages(), QStringList());
    }

    // Lets pending events run before the next init deletes the folder.
    void cleanup() { QTest::qWait(50); }
};

int main(int argc, char** argv) {
    DamagedCollectionTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "gui_damaged_test.moc"
