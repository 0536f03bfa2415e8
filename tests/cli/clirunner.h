// Runs the built quvo-cli as a user would: its own process, stdin from
// /dev/null, stdout and stderr captured apart, a chosen environment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

struct CliResult {
    // Stays -1 if the command could not be started, a value no exit status can have.
    int rc = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How the command's stdout is connected.
enum class CliOutput {
    kFile,        // captured in CliResult::out
    kClosedPipe,  // a pipe whose reader has gone, as when "| head" stops reading
};

// env: extra "NAME=value" settings; QUVO_DATA and QUVO_MASK are otherwise unset.
// program: another copy of quvo-cli, as installed elsewhere.
inline CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                        CliOutput output = CliOutput::kFile, const std::string& program = QUVO_CLI_PATH) {
    namespace fs = std::filesystem;
    // Made at the first run and removed with its content when the test program ends.
    struct Folder {
        Folder() { fs::create_directories(path); }
        ~Folder() { fs::remove_all(path); }
        fs::path path = fs::temp_directory_path() / ("quvo-cli-test-" + std::to_string(getpid()));
    };
    // All runs of a process share this folder and its two files, so calls to RunCli must not
    // overlap.
    static const Folder folder;
    const fs::path out = folder.path / "out", err = folder.path / "err";

    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argStrings, which must not grow from here on: moved strings would leave
    // dangling pointers. The same holds for envp and envStrings.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        // 10 is the length of each name with its "=", so a longer name such as QUVO_DATA_X is
        // kept.
        if (std::strncmp(*e, "QUVO_DATA=", 10) != 0 && std::strncmp(*e, "QUVO_MASK=", 10) != 0)
            envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (output == CliOutput::kClosedPipe && pipe2(pipeEnds, O_CLOEXEC) == 0) {
        // With the reading end closed before the start, the command's first write already meets a
        // broken pipe.
        close(pipeEnds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
        // O_TRUNC drops the output of the run before.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The command starts with SIGPIPE as a shell leaves it, whatever this process does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Needed because an ignored signal would stay ignored in the new program.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set of signals above has no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    CliResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) {
        int status = 0;
        // Once the command has ended, its output files are complete and can be read.
        waitpid(pid, &status, 0);
        // Death by a signal is reported as a shell does it, as 128 plus its number.
        result.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With a closed pipe the file may still hold an earlier run's output, so it is not read.
    if (output == CliOutput::kFile) result.out = ReadWholeFile(out);
    result.err = ReadWholeFile(err);
    return result;
}

// "a\n\nb\n" gives "a", "" and "b": the final line break adds no empty line, and an empty text
// gives no lines.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Two tabs give three fields, empty ones included. Even an empty line gives one field, so index 0
// exists.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}
