// What an interrupted build leaves behind: the temporary folders it writes
// are removed when it is stopped by a signal, and those of builds that
// ended without cleaning up are removed by the next build.
#pragma once

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

// Runs change on the list of folders this process is writing, which an
// interruption removes. False (change not run) once an interruption is being
// handled: the process is about to end and must not make new folders.
bool ChangeScratchFolders(const std::function<void(std::vector<std::filesystem::path>&)>& change);

// While one exists, SIGINT, SIGTERM and SIGHUP remove the scratch folders
// and then end the process by the same signal (status 130, 143, 129). Make it
// before any other thread starts: the signals are taken by a thread of its own.
class CInterruptCleanup {
public:
    CInterruptCleanup();
    ~CInterruptCleanup();
    CInterruptCleanup(const CInterruptCleanup&) = delete;
    CInterruptCleanup& operator=(const CInterruptCleanup&) = delete;

private:
    struct State;
    State* m_state;
    std::thread m_thread;
};

// Temporary folders beside target (".NAME.new-PID", ".NAME.old-PID") whose
// build process no longer runs are removed; a ".old" one, which holds the
// collection being replaced, is put back instead when target is missing.
void RemoveStaleBuildFolders(const std::filesystem::path& target);

// The temporary folders of this process for target.
std::filesystem::path NewFolderFor(const std::filesystem::path& target);
std::filesystem::path OldFolderFor(const std::filesystem::path& target);
