// How the core tells the user what they must know. The desktop app shows a
// message box, the command line writes to stderr, the tests record it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void ShowMessage(std::string_view utf8) = 0;
};

// Installs the reporter used by the core; nullptr restores the default, which
// writes each message as one line to stderr. Not owned.
void SetReporter(Reporter* reporter);
void ReportMessage(std::string_view utf8);

// While one lives, ReportMessage on the thread that made it keeps the messages
// here instead of showing them: for work on other threads than the user's
// (a library's parts opened by search threads), whose caller words what went
// wrong itself. Captures nest; the innermost one keeps the messages.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    friend void ReportMessage(std::string_view utf8);
    std::vector<std::string> m_messages;
    ReportCapture* m_outer;
};
