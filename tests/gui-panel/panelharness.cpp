/*
 * Drives the real main frame for GUI tests and answers questions about what it shows. RunPanelTest
 * prepares the process and then hands over to Qt Test; the test bodies build a PanelHarness, which
 * owns the frame and collects message box texts. Input goes in as Qt events, clicks or selections,
 * and the methods returning bool poll or spy with a timeout because the panel and the book view
 * answer asynchronously. The catalog lookups read the panel's own records, so expected values come
 * from the open collection.
 */
#include "panelharness.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "panel/htmlctrl.h"
#include "panel/sortlistctrl.h"
#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "shell/statusline.h"

namespace {
// The hook is process-wide, so only one harness may be alive at a time: a second would take over
// this pointer, and destroying either one clears it.
QStringList* g_messages = nullptr;
}

PanelHarness::PanelHarness(int width, int height) {
    g_messages = &m_messages;
    SetMessageBoxHook([](const QString& text) {
        if (g_messages) g_messages->append(text);
    });
    m_frame = new CMainFrame;
    m_frame->OnCreate();
    m_frame->OnCreateClient();
    m_frame->OnInitialUpdate();
    m_frame->resize(width, height);
    m_frame->show();
    QTest::qWaitForWindowExposed(m_frame);
    // The keyword field loads its document asynchronously; keys sent before it is there would be
    // lost.
    QTRY_VERIFY_WITH_TIMEOUT(Field().HasDocument(), 20000);
}

PanelHarness::~PanelHarness() {
    // The frame goes first, while the list and hook still stand, so a message raised during its
    // teardown is still recorded.
    delete m_frame;
    g_messages = nullptr;
    SetMessageBoxHook({});
}

CHtmlCtrl& PanelHarness::Field() {
    return *Control<CHtmlCtrl>(IDC_KEYWORD_FIELD);
}
CSortListCtrl& PanelHarness::List() {
    return *Control<CSortListCtrl>(IDC_RESULT_LIST);
}

QString PanelHarness::Text(int id) {
    if (auto* label = Control<QLabel>(id)) return label->text();
    if (auto* edit = Control<QLineEdit>(id)) return edit->text();
    return {};
}

QStringList PanelHarness::TakeMessages() {
    return std::exchange(m_messages, {});
}

bool PanelHarness::ClearKeywords() {
    QWidget* target = Field().focusProxy();
    Field().setFocus();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    // The value changes only after the field has handled the keys, so it is polled for up to 10
    // seconds.
    return QTest::qWaitFor([&] { return Field().Value().isEmpty(); }, 10000);
}

bool PanelHarness::TypeKeywords(const QString& text) {
    if (!ClearKeywords()) return false;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(Field().focusProxy(), &commit);
    return QTest::qWaitFor([&] { return Field().Value() == text; }, 10000);
}

bool PanelHarness::Search(const QString& keywords) {
    if (!TypeKeywords(keywords)) return false;
    return ClickSearch();
}

bool PanelHarness::ClickSearch() {
    // The spy must exist before the click: a search that finishes inside click() is seen by
    // count(), while wait() would only notice a later signal.
    QSignalSpy finished(&Panel(), &CLeftForm::searchFinished);
    Control<QPushButton>(IDC_SEARCH)->click();
    return finished.count() > 0 || finished.wait(10000);
}

void PanelHarness::SelectRecord(uint32_t record) {
    Panel().Tree()->setCurrentItem(Panel().TreeItem(record));
}

void PanelHarness::SelectRow(int row) {
    List().setCurrentItem(List().topLevelItem(row));
}

QString PanelHarness::StatusText() {
    return Frame().StatusLine()->Text();
}

bool PanelHarness::WaitForLocation(const QString& location) {
    return QTest::qWaitFor([&] { return Location() == location; }, 10000);
}

uint32_t PanelHarness::Record(const QString& name) {
    // The scan starts at record 1, which leaves 0 free to mean not found.
    for (uint32_t r = 1; r < Panel().NodeCount(); ++r) {
        const std::u16string_view n = Panel().NodeItem(r).Name();
        if (QStringView(n.data(), qsizetype(n.size())) == name) return r;
    }
    return 0;
}

std::vector<uint32_t> PanelHarness::Volumes() {
    std::vector<uint32_t> volumes;
    for (uint32_t r = 1; r < Panel().NodeCount(); ++r) {
        if (Panel().NodeItem(r).level == 3) volumes.push_back(r);
    }
    return volumes;
}

uint32_t PanelHarness::FindVolume(uint16_t firstPage, int32_t pages) {
    for (uint32_t r : Volumes()) {
        // For volumes, curFileName is matched as the first page and docNo as the page count: 5 and
        // 12 select pages 5 to 16.
        if (Panel().NodeItem(r).curFileName == firstPage && Panel().NodeItem(r).docNo == pages) return r;
    }
    return 0;
}

QByteArray PanelHarness::StoredPage(uint32_t record, int32_t page) {
    int32_t entry = 0;
    std::string bytes;
    const CatalogRecordTag& r = Panel().NodeItem(record);
    // docID counts from 1 and the index from 0, so docID 1 looks in document 0.
    if (!Panel().Index().FindEntryByPage(uint32_t(r.docID - 1), page, entry)) return {};
    if (!Panel().Index().ReadEntry(uint32_t(entry), bytes)) return {};
    return QByteArray::fromStdString(bytes);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int CountAnchors(const QByteArray& html) {
    return int(html.count("<a name=\""));
}

QString LocalUrl(const QString& path, const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(path);
    // An empty anchor is skipped, since an empty fragment could leave a trailing # and break
    // comparisons with the view's location.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url.toString();
}

int RunPanelTest(int argc, char** argv, QObject* test,
                 const std::function<QString(const QString& scratch)>& makeCollection) {
    // Declared first so that it is removed last, after the application and configuration that use
    // it are gone.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    // Chromium does not start as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // This attribute and the URL schemes must be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterAppSchemes();
    QApplication app(argc, argv);
    QuvoInitResources();
    // Nothing is written to the working folder (the listing goes to the cache folder).
    QDir::setCurrent(home.path());
    const QString data = makeCollection ? makeCollection(home.path()) : QStringLiteral(QUVO_FIXTURE_DIR);
    if (data.isEmpty()) return 1;
    AppConfigScope config({QStringLiteral("quvo"), QStringLiteral("--data"), data, QStringLiteral("--no-splash")});
    if (!config.Error().isEmpty()) {
        qCritical("%s", qPrintable(config.Error()));
        return 1;
    }
    return QTest::qExec(test, argc, argv);
}
