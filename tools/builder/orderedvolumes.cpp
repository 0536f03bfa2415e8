/*
 * Two worker threads read the volumes of a source ahead of the consumer, and Next hands them out
 * in order. A worker claims a number under m_mutex, reads with the lock released and files the
 * result in m_read, where Next waits for the number it needs. m_changed wakes both sides, and
 * m_held adds up the bytes read but not yet taken. After Next returns false it must not be called
 * again: the workers stop, and the volume it would wait for may never arrive.
 */
#include "tools/builder/orderedvolumes.h"

COrderedVolumes::COrderedVolumes(const CSource& source, uint64_t window, size_t first)
    : m_source(source),
      m_count(source.VolumeRecords().size()),
      m_window(window),
      m_nextToRead(first),
      m_nextToTake(first) {
    for (int k = 0; k < 2; ++k) m_threads.emplace_back([this] { Work(); });
}

COrderedVolumes::~COrderedVolumes() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void COrderedVolumes::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The volume Next waits for is read whatever is held, so that it never waits for nothing.
        m_changed.wait(lock, [this] {
            // m_held grows only when a read ends, so both threads can pass this test together and
            // overshoot the window by what they are reading.
            return m_stop || m_nextToRead >= m_count || m_held < m_window || m_nextToRead == m_nextToTake;
        });
        if (m_stop || m_nextToRead >= m_count) return;
        size_t v = m_nextToRead++;
        lock.unlock();
        Read read;
        read.ok = m_source.ReadVolume(v, read.volume, read.error);
        read.bytes = PagesFootprint(read.volume.pages);
        lock.lock();
        m_held += read.bytes;
        m_read.emplace(v, std::move(read));
        m_changed.notify_all();
    }
}

bool COrderedVolumes::Next(VolumePages& volume, std::string& error) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_read.count(m_nextToTake) > 0; });
    Read read = std::move(m_read.extract(m_nextToTake).mapped());
    ++m_nextToTake;
    m_held -= read.bytes;
    if (!read.ok) m_stop = true;  // nothing after a failure is needed
    lock.unlock();
    m_changed.notify_all();
    if (!read.ok) {
        error = read.error;
        return false;
    }
    volume = std::move(read.volume);
    return true;
}

uint64_t PagesFootprint(const std::vector<CollectionPage>& pages) {
    // Capacities count reserved memory, which sizes would miss.
    uint64_t bytes = pages.capacity() * sizeof(CollectionPage);
    for (const CollectionPage& page : pages) {
        bytes += page.name.capacity() + page.title.capacity() + page.origin.capacity() +
                 page.segments.capacity() * sizeof(PageSegment);
        for (const PageSegment& segment : page.segments) bytes += segment.text.capacity();
        if (page.rawHtml) bytes += page.rawHtml->capacity();
    }
    return bytes;
}
