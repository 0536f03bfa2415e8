#include "tools/builder/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::mutex& ScratchMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<fs::path>& ScratchFolders() {
    static std::vector<fs::path> folders;
    return folders;
}

bool interrupted = false;  // guarded by ScratchMutex()

// Removes a folder that other threads of this process may still be writing
// into: files they create meanwhile make a removal fail, so it is tried again.
void RemoveBusyFolder(const fs::path& folder) {
    std::error_code ec;
    for (int attempt = 0; attempt < 100 && fs::exists(folder, ec); ++attempt) fs::remove_all(folder, ec);
}

[[noreturn]] void EndByInterruption(int sig) {
    // Held until the process ends: no scratch folder can be made or renamed from here on.
    ScratchMutex().lock();
    interrupted = true;
    const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::fprintf(stderr, "\nquvo-cli build: stopped by %s; the unfinished collection is removed\n", name);
    for (const fs::path& folder : ScratchFolders()) RemoveBusyFolder(folder);
    // Ending by the signal itself tells a calling shell that the build was interrupted.
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

bool ProcessRuns(long pid) {
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The process number after prefix in name, or 0 when name is not prefix + digits.
long PidAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atol(digits.c_str());
}

fs::path Sibling(const fs::path& target, const char* kind, long pid) {
    fs::path absolute = fs::absolute(target);
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    return absolute.parent_path() / ("." + absolute.filename().string() + kind + std::to_string(pid));
}

}  // namespace

bool ChangeScratchFolders(const std::function<void(std::vector<fs::path>&)>& change) {
    std::lock_guard<std::mutex> lock(ScratchMutex());
    if (interrupted) return false;
    change(ScratchFolders());
    return true;
}

struct CInterruptCleanup::State {
    sigset_t signals;
    sigset_t previous;
    std::atomic<bool> stopping{false};
};

CInterruptCleanup::CInterruptCleanup() : m_state(new State) {
    sigemptyset(&m_state->signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_state->signals, sig);
    pthread_sigmask(SIG_BLOCK, &m_state->signals, &m_state->previous);
    m_thread = std::thread([state = m_state] {
        for (;;) {
            int sig = 0;
            if (sigwait(&state->signals, &sig) != 0) continue;
            if (state->stopping) return;
            EndByInterruption(sig);
        }
    });
}

CInterruptCleanup::~CInterruptCleanup() {
    m_state->stopping = true;
    pthread_kill(m_thread.native_handle(), SIGHUP);  // wakes the waiting thread, which then ends
    m_thread.join();
    pthread_sigmask(SIG_SETMASK, &m_state->previous, nullptr);
    delete m_state;
}

fs::path NewFolderFor(const fs::path& target) {
    return Sibling(target, ".new-", long(getpid()));
}

fs::path OldFolderFor(const fs::path& target) {
    return Sibling(target, ".old-", long(getpid()));
}

void RemoveStaleBuildFolders(const fs::path& target) {
    std::error_code ec;
    fs::path absolute = fs::absolute(target, ec);
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    const std::string name = absolute.filename().string();
    std::vector<fs::path> stale[2];  // ".old-" folders, ".new-" folders
    for (const auto& item : fs::directory_iterator(absolute.parent_path(), ec)) {
        const std::string file = item.path().filename().string();
        for (int kind = 0; kind < 2; ++kind) {
            long pid = PidAfter(file, "." + name + (kind == 0 ? ".old-" : ".new-"));
            if (pid > 0 && pid != long(getpid()) && !ProcessRuns(pid) && item.is_directory(ec))
                stale[kind].push_back(item.path());
        }
    }
    for (const fs::path& old : stale[0]) {
        if (!fs::exists(absolute, ec)) {
            fs::rename(old, absolute, ec);
            if (!ec) continue;
        }
        fs::remove_all(old, ec);
    }
    for (const fs::path& unfinished : stale[1]) fs::remove_all(unfinished, ec);
}
