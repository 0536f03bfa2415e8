// The volumes of a source in order, read ahead on two threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/builder/source.h"

class COrderedVolumes {
public:
    // Holds at most about window bytes of pages read ahead of Next, and
    // always the volume Next waits for, however large. Reading begins at volume first.
    COrderedVolumes(const CSource& source, uint64_t window, size_t first = 0);
    ~COrderedVolumes();
    COrderedVolumes(const COrderedVolumes&) = delete;
    COrderedVolumes& operator=(const COrderedVolumes&) = delete;

    // The next volume in order (there must be one); false with the source's
    // message when it cannot be read.
    bool Next(VolumePages& volume, std::string& error);

private:
    struct Read {
        VolumePages volume;
        std::string error;
        bool ok = false;
        uint64_t bytes = 0;
    };
    void Work();

    const CSource& m_source;
    const size_t m_count;
    const uint64_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<size_t, Read> m_read;  // read, not yet taken
    size_t m_nextToRead = 0;
    size_t m_nextToTake = 0;
    uint64_t m_held = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// About the memory the pages take.
uint64_t PagesFootprint(const std::vector<CollectionPage>& pages);
