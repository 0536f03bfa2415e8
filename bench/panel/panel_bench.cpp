// Enter -> filled list and summary; chosen row -> highlighted page loaded in the book view.
// Run with QUVO_DATA set to a collection (the sample collection by default beside the
// sources), offscreen: QT_QPA_PLATFORM=offscreen build/bin/panel_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <chrono>

#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "panel/sortlistctrl.h"
#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"

namespace {

// Points at the frame on main's stack and does not own it. The helpers below dereference it
// unchecked, so they can run only after main has set it.
CMainFrame* g_frame = nullptr;

CLeftForm& Panel() {
    return *g_frame->m_pLeftForm;
}

// Looks the field up by its object name, the decimal form of its control id. A widget renamed or
// created without that name would not be found, and the result is dereferenced at once.
CHtmlCtrl& Field() {
    return *Panel().findChild<CHtmlCtrl*>(QString::number(IDC_KEYWORD_FIELD));
}
CSortListCtrl& List() {
    return *Panel().findChild<CSortListCtrl*>(QString::number(IDC_RESULT_LIST));
}

// Replaces the field's whole content and returns true once the field reports exactly this text, or
// false after 10 seconds. Leftover text also counts as a failure.
bool TypeKeywords(const QString& text) {
    Field().setFocus();
    // Key events go to the focus proxy, the widget that takes keyboard input on behalf of the
    // field.
    QTest::keyClick(Field().focusProxy(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field().focusProxy(), Qt::Key_Delete);
    // Chinese text has no keys of its own to click, so it arrives as an input method would commit
    // it, in one piece.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(Field().focusProxy(), &commit);
    return QTest::qWaitFor([&] { return Field().Value() == text; }, 10000);
}

// Keywords typed beforehand; the timed part is the search up to the filled list.
void BM_EnterToList(benchmark::State& state, QString keywords, bool any) {
    if (!TypeKeywords(keywords)) {
        state.SkipWithError("the keyword field did not take the keywords");
        return;
    }
    // Set for each run, because an earlier query may have left the other choice checked.
    Panel().findChild<QWidget*>(QString::number(any ? IDC_OR : IDC_AND))->setProperty("checked", true);
    for (auto _ : state) {
        // The list is read straight after this call, with no event processing in between, so the
        // time covers what OnSearch does before it returns.
        Panel().OnSearch();
        benchmark::DoNotOptimize(List().topLevelItemCount());
    }
    state.counters["pages"] = double(Panel().m_SearchResult.size());
    state.counters["rows"] = List().topLevelItemCount();
}

// A row chosen -> the page rendered, written and loaded by the book view at its first hit.
void BM_RowToPage(benchmark::State& state, QString keywords) {
    if (!TypeKeywords(keywords)) {
        state.SkipWithError("the keyword field did not take the keywords");
        return;
    }
    // This untimed search does not set the AND/OR choice. It uses the one left by the EnterToList
    // run of the same query, which main registers just before.
    Panel().OnSearch();
    const int rows = List().topLevelItemCount();
    // With two rows or more, the next row always differs from the current one. Choosing the
    // current row again would be no change of selection, and the wait below depends on a page
    // load.
    if (rows < 2) {
        state.SkipWithError("too few results");
        return;
    }
    CBookView* view = g_frame->GetBookView();
    int row = 0;
    for (auto _ : state) {
        bool loaded = false;
        // Connected before the row is chosen, so that a quick load is not missed. The lambda
        // refers to this iteration's flag and must be disconnected before the flag goes out of
        // scope.
        auto connection = QObject::connect(view, &QWebEngineView::loadFinished, [&] { loaded = true; });
        const auto start = std::chrono::steady_clock::now();
        List().setCurrentItem(List().topLevelItem(row));
        while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const auto end = std::chrono::steady_clock::now();
        QObject::disconnect(connection);
        // Needs UseManualTime at registration. Connecting and disconnecting the signal stay
        // outside the measured span.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Wraps around: 3 rows give 0, 1, 2, 0 and so on.
        row = (row + 1) % rows;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Declared before the application and the frame, so it is destroyed after them. Configuration
    // and working directory both point here, away from the user's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUVO_DATA")) qputenv("QUVO_DATA", QUVO_SOURCE_DIR "/sample");
    // Has to come before the QApplication is constructed to take effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterAppSchemes();
    QApplication app(argc, argv);
    QuvoInitResources();
    QDir::setCurrent(home.path());
    AppConfigScope config({QStringLiteral("quvo"), QStringLiteral("--no-splash")});
    // Sends message texts to the log, as nobody is there to close a box.
    SetMessageBoxHook([](const QString& text) { qWarning("message: %s", qPrintable(text)); });

    CMainFrame frame;
    g_frame = &frame;
    frame.OnCreate();
    frame.OnCreateClient();
    frame.OnInitialUpdate();
    frame.resize(1280, 900);
    frame.show();
    // Typing needs a loaded document in the field; without one after 20 seconds the program ends
    // with code 1.
    if (!QTest::qWaitFor([] { return Field().HasDocument(); }, 20000)) return 1;

    // The widest branch of the sample collection as the range.
    const QString rangeName = qEnvironmentVariable("QUVO_BENCH_RANGE", QStringLiteral("宋詩"));
    // The first node with the range's name wins, and node 0 is not considered. If no name matches,
    // the selection stays as it was.
    for (uint32_t r = 1; r < Panel().NodeCount(); ++r) {
        const std::u16string_view name = Panel().NodeItem(r).Name();
        if (QStringView(name.data(), qsizetype(name.size())) == rangeName) {
            Panel().Tree()->setCurrentItem(Panel().TreeItem(r));
            break;
        }
    }

    struct Query {
        const char* name;
        QString keywords;
        bool any;
    };
    const Query queries[] = {
        {"single common character", QStringLiteral("之"), false},
        {"two-character word", QStringLiteral("天下"), false},
        {"wildcard", QStringLiteral("天*下"), false},
        {"and", QStringLiteral("明月 春風"), false},
        {"and with variants", QStringLiteral("国 学"), false},
        {"or with variants", QStringLiteral("国 学"), true},
    };
    for (const Query& q : queries) {
        // Registration order matters: this run sets the AND/OR choice that the RowToPage run after
        // it searches with.
        benchmark::RegisterBenchmark((std::string("EnterToList/") + q.name).c_str(), BM_EnterToList,
                                     q.keywords, q.any)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("RowToPage/") + q.name).c_str(), BM_RowToPage, q.keywords)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(20)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
