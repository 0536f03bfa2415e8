// Records what the core shows the user while it lives, instead of printing it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/reporter.h"

class RecordingReporter : public Reporter {
public:
    RecordingReporter() { SetReporter(this); }
    ~RecordingReporter() override { SetReporter(nullptr); }
    void ShowMessage(std::string_view utf8) override { messages.emplace_back(utf8); }
    bool Saw(std::string_view text) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.find(text) != std::string::npos; });
    }
    std::vector<std::string> messages;
};
