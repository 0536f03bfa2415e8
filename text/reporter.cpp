#include "text/reporter.h"

#include <cstdio>

namespace {

Reporter* g_reporter = nullptr;

}  // namespace

void SetReporter(Reporter* reporter) {
    g_reporter = reporter;
}

void ReportMessage(std::string_view utf8) {
    if (g_reporter) {
        g_reporter->ShowMessage(utf8);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
