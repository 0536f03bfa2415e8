// "quvo-cli build" as its own process: interrupted by a signal it leaves
// nothing behind, and it clears away what dead builds left beside OUTPUT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "tests/builder/testfolder.h"

// POSIX leaves this declaration to the program; StartCli passes it on so that the child gets the
// test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts quvo-cli with args, its output into log.
pid_t StartCli(std::vector<std::string> args, const fs::path& log) {
    // The program path goes in before the pointers are taken, since an insertion can move the
    // strings argv points into.
    args.insert(args.begin(), QUVO_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1: the actions run in order, and standard error then
    // joins standard output in the log, which O_TRUNC empties at each start.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The status as a shell reports it: the exit code, or 128 + the signal that ended the process.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // An exit code of 130 and a death by SIGINT (2) both give 130, so tests that expect 128 + sig
    // accept either way of ending. The child is reaped here, so a pid can be waited for once.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunCli(const std::vector<std::string>& args, const fs::path& log) {
    pid_t pid = StartCli(args, log);
    return pid > 0 ? Wait(pid) : -1;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    // Names that start with a dot are listed too, which is how leftover temporary folders show up.
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

// About 24 MB of text in 240 volumes: long enough a build to be caught mid-way.
void WriteLargeSource(const fs::path& root) {
    std::mt19937 random(3);
    std::string line;
    for (int v = 0; v < 240; ++v) {
        std::string text;
        for (int page = 0; page < 100; ++page) {
            for (int n = 0; n < 330; ++n) {
                char32_t cp = 0x4E00 + random() % 3000;
                // Three-byte UTF-8, as the characters lie between U+4E00 and U+59B7: U+4E00
                // becomes E4 B8 80. With 11 line ends and the 4 bytes of the separator a page has
                // 1005 bytes, hence some 24 MB for 240 times 100 pages.
                text += {char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 63)), char(0x80 | (cp & 63))};
                if (n % 30 == 29) text += '\n';
            }
            text += "---\n";
        }
        // Forty volumes share a top folder and eight a book folder, which makes 6 categories of 5
        // books each.
        WriteText(root / ("部" + std::to_string(v / 40)) / ("書" + std::to_string(v / 8)) /
                      ("卷" + std::to_string(v) + ".txt"),
                  text);
    }
}

TEST(BuildCli, AnInterruptedBuildLeavesNothing) {
    TestFolder dir;
    WriteLargeSource(dir / "src");
    // The rounds share one folder, so anything a signal leaves behind would show up in the later
    // listings as well.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        pid_t pid =
            StartCli({"build", "--quiet", "--memory", "8", (dir / "src").string(), (dir / "out").string()},
                     dir / "log");
        ASSERT_GT(pid, 0);
        // Caught once pages are being written, with postings spilled beside them.
        const fs::path temp = dir / (".out.new-" + std::to_string(pid));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code ec;
        while (std::chrono::steady_clock::now() < deadline &&
               fs::file_size(temp / "Index-fl.cnt", ec) < 1000000) {
            int status = 0;
            // WNOHANG returns 0 while the build runs. Getting the pid means it has ended and been
            // reaped, so the test stops rather than signal a number that may by then belong to
            // another process.
            if (waitpid(pid, &status, WNOHANG) == pid)
                FAIL() << "the build ended before the signal: " << status;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill(pid, sig);
        EXPECT_EQ(Wait(pid), 128 + sig) << ReadBytes(dir / "log");
        fs::remove(dir / "log");
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"src"}) << "signal " << sig;
    }
}

TEST(BuildCli, FoldersOfDeadBuildsAreClearedAwayAndThoseOfLiveOnesKept) {
    TestFolder dir;
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", "甲乙\n---\n丙");
    // A child that ends at once and is reaped supplies the number of a process that is gone. _exit
    // skips the exit handlers inherited from the test process.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    // The test's own pid is sure to be running during both builds.
    const std::string live = std::to_string(getpid());
    const std::string gone = std::to_string(dead);
    WriteText(dir / (".out.new-" + gone) / "Index-fl.cnt", "unfinished");
    WriteText(dir / (".out.new-" + live) / "Index-fl.cnt", "being written");
    // A build that died between moving the old collection aside and the new one in.
    WriteText(dir / (".out.old-" + gone) / "quvo.dir", "previous");
    // This pid is dead too, but the folder belongs to an output named other, so building out must
    // leave it alone.
    WriteText(dir / (".other.new-" + gone) / "x", "not ours");

    // A build that fails still puts the previous collection back.
    WriteText(dir / "bad" / "甲" / "書" / "卷.txt", "【");
    // The source fails to build, yet out must hold the previous collection again, whose one copy
    // lay in the .out.old- folder.
    EXPECT_EQ(RunCli({"build", "--quiet", (dir / "bad").string(), (dir / "out").string()}, dir / "log"), 1);
    EXPECT_EQ(ReadBytes(dir / "out" / "quvo.dir"), "previous");
    EXPECT_EQ(Names(dir.Path()),
              (std::set<std::string>{"src", "bad", "log", "out", ".out.new-" + live, ".other.new-" + gone}));

    EXPECT_EQ(RunCli({"build", "--quiet", (dir / "src").string(), (dir / "out").string()}, dir / "log"), 0)
        << ReadBytes(dir / "log");
    // 648 bytes against the 8 of "previous" show that this build did replace the collection put
    // back before.
    EXPECT_EQ(fs::file_size(dir / "out" / "quvo.dir"), 3 * 216u);
    EXPECT_EQ(Names(dir.Path()),
              (std::set<std::string>{"src", "bad", "log", "out", ".out.new-" + live, ".other.new-" + gone}));
}

// quvo-cli build takes the table beside it (the build tree's, or <prefix>/share/quvo's)
// for a source without variants.txt, and says so.
TEST(BuildCli, ASourceWithoutVariantsGetsQuvosTable) {
    const fs::path table = fs::path(QUVO_CLI_PATH).parent_path() / "variants.txt";
    if (!fs::exists(table)) GTEST_SKIP() << table << " was not made (node or opencc_dict missing)";
    TestFolder dir;
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", "爲之\n---\n為之");
    EXPECT_EQ(RunCli({"build", (dir / "src").string(), (dir / "out").string()}, dir / "log"), 0);
    const std::string log = ReadBytes(dir / "log");
    EXPECT_NE(log.find("note: the source has no variants.txt: variant groups from quvo's table " + table.string()),
              std::string::npos)
        << log;
    EXPECT_NE(ReadBytes(dir / "out" / "yitizi.txt").find("70BA"), std::string::npos) << "爲 (U+70BA) has its group";
    // --quiet says nothing, as ever.
    EXPECT_EQ(RunCli({"build", "--quiet", (dir / "src").string(), (dir / "out").string()}, dir / "log"), 0);
    // StartCli truncates the log at each start, so an empty file speaks for this second run alone.
    EXPECT_EQ(ReadBytes(dir / "log"), "");
}

TEST(BuildCli, LimitsAndSettingsAreRefusedWithoutLeavingAFolder) {
    TestFolder dir;
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", "甲乙\n---\n丙");
    // Status 1 is a build that fails on a name, 2 a command line that is refused; neither may
    // leave out or a temporary folder behind.
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* message;
    } cases[] = {
        {{"--name-width", "16"},
         1,
         "甲 / 書 / 卷, page 1 (\\c01\\b001\\v001\\0001.htm): the name does not fit"},
        {{"--memory", "0"}, 2, "--memory needs a number of megabytes"},
        {{"--memory", "1"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"build", "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir / "src").string());
        args.push_back((dir / "out").string());
        EXPECT_EQ(RunCli(args, dir / "log"), c.status) << c.options[0];
        std::string log = ReadBytes(dir / "log");
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        fs::remove(dir / "log");
        const std::set<std::string> expected =
            c.status ? std::set<std::string>{"src"} : std::set<std::string>{"src", "out"};
        EXPECT_EQ(Names(dir.Path()), expected);
        fs::remove_all(dir / "out");
    }
}

// The first file of a temporary part folder under folder ("PREFIX*/PART/FILE"
// or ".PART.new-PID/FILE") that holds at least bytes, or an empty path.
fs::path GrownPartFile(const fs::path& folder, const std::string& prefix, size_t bytes) {
    std::error_code ec;
    for (const auto& item : fs::recursive_directory_iterator(folder, ec)) {
        const std::string path = item.path().lexically_relative(folder).string();
        // rfind with position 0 tests whether the relative path starts with prefix, as
        // .out.new-123/c01-1/Index-fl.cnt does for .out.new-.
        if (path.rfind(prefix, 0) == 0 && item.path().filename() == "Index-fl.cnt" &&
            fs::file_size(item.path(), ec) >= bytes)
            return item.path();
    }
    return {};
}

// Waits until the build has written bytes of a part's pages; false when it ended first.
bool WaitForPart(pid_t pid, const fs::path& folder, const std::string& prefix) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline && GrownPartFile(folder, prefix, 1000000).empty()) {
        int status = 0;
        // This call reaps the child, so after false the caller must not wait for pid again; the
        // tests end there through ASSERT_TRUE.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::map<std::string, int64_t> Stamps(const fs::path& folder) {
    std::map<std::string, int64_t> stamps;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        stat(item.path().c_str(), &info);
        // Inode and modification time go in together, so that a file replaced by a new one or
        // rewritten with the same bytes shows up as changed.
        stamps[item.path().lexically_relative(folder).string()] =
            int64_t(info.st_ino) * 1000003 + info.st_mtim.tv_sec * 1000000000ll + info.st_mtim.tv_nsec;
    }
    return stamps;
}

TEST(BuildCli, AnInterruptedLibraryBuildLeavesTheLibraryAsItWas) {
    TestFolder dir;
    WriteLargeSource(dir / "src");
    // A part a category: 1 + 5 books + 40 volumes, within three quarters of 64 records.
    const std::vector<std::string> build = {"build", "--quiet", "--memory", "16", "--part-records", "64",
                                            (dir / "src").string(), (dir / "out").string()};
    // A new library: nothing is left.
    pid_t pid = StartCli(build, dir / "log");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForPart(pid, dir.Path(), ".out.new-")) << ReadBytes(dir / "log");
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 128 + SIGINT) << ReadBytes(dir / "log");
    fs::remove(dir / "log");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"src"});

    ASSERT_EQ(RunCli(build, dir / "log"), 0) << ReadBytes(dir / "log");
    // One part for each of the six categories: one needs 46 records, a second would bring that to
    // 92, and three quarters of 64 is 48.
    EXPECT_EQ(Names(dir / "out"), (std::set<std::string>{"quvo-library.json", "c01-1", "c02-1", "c03-1", "c04-1",
                                                         "c05-1", "c06-1"}));
    const auto before = Stamps(dir / "out");
    // Every text touched: an update rebuilding every part, stopped midway.
    for (const auto& item : fs::recursive_directory_iterator(dir / "src"))
        if (item.is_regular_file()) fs::last_write_time(item.path(), fs::file_time_type::clock::now());
    pid = StartCli(build, dir / "log");
    ASSERT_GT(pid, 0);
    // An update builds in dot-named folders inside the library, not beside it as a new library
    // does, hence the other folder and prefix.
    ASSERT_TRUE(WaitForPart(pid, dir / "out", ".c0")) << ReadBytes(dir / "log");
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 128 + SIGTERM) << ReadBytes(dir / "log");
    // Equal maps also mean that no temporary part folder is left in out. The walk does not list
    // out itself, whose own time changes as such folders come and go.
    EXPECT_EQ(Stamps(dir / "out"), before);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"src", "out", "log"}));
}

TEST(BuildCli, PartRecordsIsAnOptionForTests) {
    TestFolder dir;
    EXPECT_EQ(RunCli({"build", "--help"}, dir / "log"), 0);
    const std::string help = ReadBytes(dir / "log");
    EXPECT_NE(help.find("--part-records N  for tests"), std::string::npos) << help;
    // 0 and 10000 lie just outside the range and x is no number. The message has to be about the
    // option, though a and b name no folders made here.
    for (const char* bad : {"0", "10000", "x"}) {
        EXPECT_EQ(RunCli({"build", "--part-records", bad, "a", "b"}, dir / "log"), 2) << bad;
        EXPECT_NE(ReadBytes(dir / "log").find("--part-records needs a number from 1 to 9999"), std::string::npos);
    }
}

}  // namespace
