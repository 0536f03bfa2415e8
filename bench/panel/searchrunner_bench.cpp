// The panel's search off the GUI thread, timed as the window would see it: from the
// start to the first rows handed to the GUI thread, to the end, the longest wait of a
// 10 ms timer on the GUI thread meanwhile (what an input event would wait), and the
// resident memory after. A plain program, not Google Benchmark: one search is one figure.
//
//   searchrunner_bench FOLDER [WORD...] [--runs N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "panel/searchrunner.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

struct Figures {
    double firstRows = -1, complete = 0, longestWait = 0;
    size_t pages = 0;
};

Figures Time(CSearchRunner& runner, const QString& folder, const QString& word) {
    Figures f;
    SearchRequestTag request;
    request.keywords = word.toStdU16String();
    request.folder = std::filesystem::path(folder.toStdU16String());
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        f.longestWait = std::max(f.longestWait, (now - lastTick) / 1e6 - 10);
        lastTick = now;
    });
    auto rows = QObject::connect(&runner, &CSearchRunner::rowsArrived,
                                 [&](quint64, std::shared_ptr<const SearchBatchTag> batch) {
                                     if (f.firstRows < 0 && !batch->rows.empty())
                                         f.firstRows = clock.nsecsElapsed() / 1e6;
                                     f.pages += batch->rows.size();
                                 });
    auto end = QObject::connect(&runner, &CSearchRunner::finished, [&] {
        f.complete = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    clock.start();
    ticker.start();
    runner.Start(request);
    loop.exec();
    QObject::disconnect(rows);
    QObject::disconnect(end);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = args[at + 1].toInt();
        args.remove(at, 2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: searchrunner_bench FOLDER [WORD...] [--runs N]\n");
        return 2;
    }
    const QString folder = args.takeFirst();
    if (args.isEmpty()) args = {QStringLiteral("之"), QStringLiteral("天下"), QStringLiteral("學而時習"),
                                QStringLiteral("𠀀")};
    CSearchRunner runner;
    for (const QString& word : args) {
        std::vector<Figures> all;
        for (int i = 0; i < runs; ++i) all.push_back(Time(runner, folder, word));
        auto median = [&](auto field) {
            std::vector<double> v;
            for (const Figures& f : all) v.push_back(f.*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%s: %zu pages; first rows %.0f ms, complete %.0f ms, longest GUI wait %.0f ms (medians of %d)\n",
                    qPrintable(word), all.front().pages, median(&Figures::firstRows), median(&Figures::complete),
                    median(&Figures::longestWait), runs);
    }
    std::printf("resident memory after: %ld MB\n", ResidentKiB() / 1024);
    return 0;
}
