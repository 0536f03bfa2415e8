/*
 * Passes each message to one place: the calling thread's innermost ReportCapture, else the
 * installed reporter, else stderr.
 */
#include "text/reporter.h"

#include <cstdio>

namespace {

Reporter* g_reporter = nullptr;
thread_local ReportCapture* t_capture = nullptr;

}  // namespace

void SetReporter(Reporter* reporter) {
    g_reporter = reporter;
}

ReportCapture::ReportCapture() : m_outer(t_capture) {
    t_capture = this;
}

ReportCapture::~ReportCapture() {
    // Right only if captures end in the reverse order of their making, on the same thread.
    t_capture = m_outer;
}

void ReportMessage(std::string_view utf8) {
    if (t_capture) {
        t_capture->m_messages.emplace_back(utf8);
        return;
    }
    if (g_reporter) {
        g_reporter->ShowMessage(utf8);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
