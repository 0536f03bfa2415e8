// Small text helpers of the builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "text/codeconverter.h"  // DecodeUtf8

// A path as UTF-8 text, for messages and manifests.
std::string PathUtf8(const std::filesystem::path& path);

// Calls work(i) once for each i below count, on as many threads as there are
// cores; returns when all are done.
void ForEachOnCores(size_t count, const std::function<void(size_t)>& work);
