/*
 * Turns paths into UTF-8 strings and shares an indexed loop among threads, each thread drawing its
 * next index from one atomic counter.
 */
#include "tools/builder/textutil.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

std::string PathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void ForEachOnCores(size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i; (i = next++) < count;) work(i);
    };
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread does a share itself through run().
    for (size_t k = 1; k < threads; ++k) helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers) helper.join();
}
