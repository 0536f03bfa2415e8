// How the core tells the user what they must know. The desktop app shows a
// message box, the command line writes to stderr, the tests record it.
#pragma once

#include <string_view>

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void ShowMessage(std::string_view utf8) = 0;
};

// Installs the reporter used by the core; nullptr restores the default, which
// writes each message as one line to stderr. Not owned.
void SetReporter(Reporter* reporter);
void ReportMessage(std::string_view utf8);
