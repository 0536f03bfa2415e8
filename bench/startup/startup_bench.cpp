// Start-up to a usable main window: the application object builds the frame, the panel
// opens the index and reads the catalog, the book view shows "about:blank", and the
// window is on screen. The collection: $QUVO_BENCH_DATA, else sample/ of the source
// tree, else the conformance collection unpacked.
//   QT_QPA_PLATFORM=offscreen startup_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "shell/book.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"

namespace {

QString g_data;

// One start: from the application object's creation to the main window on screen with
// its panes built (panel with index and catalog, book view). The book view's
// "about:blank" arriving from the web engine is reported as a counter.
void StartOnce(benchmark::State& state, double& blankMs) {
    QElapsedTimer clock;
    clock.start();
    CBookApp app;
    if (!app.InitInstance()) {
        state.SkipWithError("start-up failed");
        return;
    }
    bool blankShown = false;
    QObject::connect(app.m_pMainWnd->GetBookView(), &QWebEngineView::loadFinished,
                     [&] { blankShown = true; });
    if (!QTest::qWaitForWindowExposed(app.m_pMainWnd)) {
        state.SkipWithError("the window never showed");
        return;
    }
    QCoreApplication::processEvents();
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    if (QTest::qWaitFor([&] { return blankShown; }, 10000)) blankMs += clock.nsecsElapsed() / 1e6;
}

void Run(benchmark::State& state) {
    double blankMs = 0;
    for (auto _ : state) StartOnce(state, blankMs);
    state.counters["blank_shown_ms"] = blankMs / double(state.iterations());
}

void BM_FirstStart(benchmark::State& state) {
    Run(state);
}  // includes bringing up the web engine
BENCHMARK(BM_FirstStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Start(benchmark::State& state) {
    Run(state);
}
BENCHMARK(BM_Start)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

QString FindCollection(QTemporaryDir& scratch) {
    if (qEnvironmentVariableIsSet("QUVO_BENCH_DATA")) return qEnvironmentVariable("QUVO_BENCH_DATA");
    const QString sample = QStringLiteral(QUVO_SOURCE_DIR "/sample");
    if (QFileInfo::exists(sample + "/quvo.dir")) return sample;
    const QString unpacked = scratch.filePath("collection");
    QProcess::execute(QStringLiteral(QUVO_CONFORMANCE_DIR "/run.sh"), {"--unpack", unpacked});
    return unpacked;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", scratch.filePath("data").toUtf8());
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterAppSchemes();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(AppName());
    QuvoInitResources();
    g_data = FindCollection(scratch);
    QDir::setCurrent(scratch.path());  // the catalog listing goes here
    AppConfigScope config({"quvo", "--no-splash", "--data", g_data});
    SetMessageBoxHook([](const QString& text) { fprintf(stderr, "message: %s\n", qPrintable(text)); });
    benchmark::AddCustomContext("collection", g_data.toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
