#include "shell/book.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/appconfig.h"
#include "platform/launch.h"
#include "platform/trace.h"
#include "res/resources.h"
#include "shell/bookdoc.h"
#include "shell/collectionchooser.h"
#include "shell/mainfrm.h"
#include "shell/splash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>

#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "panel/sortlistctrl.h"

CBookApp::CBookApp() = default;

CBookApp::~CBookApp() {
    if (m_pMainWnd) PostNcDestroy();
    delete m_pDocument;
}

bool CBookApp::InitInstance() {
    CSplashWnd::EnableSplash(GetAppConfig().splash);
    qApp->installEventFilter(this);

    // A folder that is no collection: say so and offer others, never an empty window.
    if (!IsCollectionDir(GetAppConfig().dataDir)) {
        const QString folder = CCollectionChooser::ChooseInstead(GetAppConfig().dataDir);
        if (folder.isEmpty()) return false;
        SetDataDir(folder);
    }

    m_pDocument = new CBookDoc;
    if (!m_pDocument->OnNewDocument()) return false;
    m_pMainWnd = new CMainFrame;
    m_commands.On(ID_APP_ABOUT, [this] { OnAppAbout(); });
    m_pMainWnd->Commands().SetAppTarget(&m_commands);
    if (m_pMainWnd->OnCreate() != 0) {
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
        return false;
    }
    trace::Mark("frame-created");
    m_pMainWnd->OnCreateClient();
    trace::Mark("panes-created");
    m_pMainWnd->OnInitialUpdate();
    trace::Mark("first-update");
    // Without a window manager "maximised" means nothing: take the screen's work area.
    if (QScreen* screen = m_pMainWnd->screen()) m_pMainWnd->setGeometry(screen->availableGeometry());
    m_pMainWnd->showMaximized();
    m_pMainWnd->repaint();
    if (trace::Enabled()) TraceUsable();
    if (CSplashWnd::s_pSplash) CSplashWnd::s_pSplash->raise();  // stays in front of its owner
    if (!GetAppConfig().demoSearch.isEmpty() || !GetAppConfig().screenshot.isEmpty())
        QTimer::singleShot(0, this, &CBookApp::RunDemo);
    return true;
}

// For the window benchmark: the window is usable once it is on screen with its tree and
// the keyword field takes keys.
void CBookApp::TraceUsable() {
    trace::Mark("window-shown");
    CLeftForm* form = m_pMainWnd->m_pLeftForm;
    if (form->IsKeywordFieldReady()) {
        trace::Mark("usable");
        return;
    }
    auto* once = new QObject(this);
    connect(form, &CLeftForm::keywordFieldReady, once, [once] {
        trace::Mark("usable");
        once->deleteLater();
    });
}

bool CBookApp::eventFilter(QObject* watched, QEvent* event) {
    return PreTranslateMessage(watched, event) || QObject::eventFilter(watched, event);
}

bool CBookApp::PreTranslateMessage(QObject* target, QEvent* event) {
    if (CSplashWnd::FilterAppMessage(target, event)) return true;
    return m_pMainWnd && m_pMainWnd->PreTranslateMessage(target, event);
}

void CBookApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd);
    dialog.exec();
}

void CBookApp::PostNcDestroy() {
    // The companion program runs on after us; it gets nothing and nobody waits for it.
    StartProgram(GetAppConfig().programDir + QLatin1Char('/') + ExecutableName(QStringLiteral("end")));
    delete m_pMainWnd;  // the splitter writes the layout
    m_pMainWnd = nullptr;
}

// A demonstration run for machines without a display: search, take a picture, quit.
void CBookApp::RunDemo() {
    const AppConfig& config = GetAppConfig();
    if (!config.demoSearch.isEmpty()) RunDemoSearch(config.demoSearch);
    if (config.screenshot.isEmpty()) return;
    QTimer::singleShot(config.screenshotDelayMs, this, [this] {
        const QString path = GetAppConfig().screenshot;
        QPixmap shot;
        if (QGuiApplication::platformName() == QLatin1String("xcb") && m_pMainWnd->screen())
            shot = m_pMainWnd->screen()->grabWindow(0);  // the whole screen, web content included
        if (shot.isNull()) shot = m_pMainWnd->grab();
        const bool saved = shot.save(path);
        fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "screenshot:" : "could not save",
                qPrintable(path));
        fflush(stdout);
        m_pMainWnd->close();
    });
}

// Types the word into the keyword field as a user would, searches the first record and
// opens the first result.
void CBookApp::RunDemoSearch(const QString& word) {
    CLeftForm* form = m_pMainWnd->m_pLeftForm;
    auto* field = form->findChild<CHtmlCtrl*>();
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("1010"));
    if (!field || !tabs) return;
    auto* poll = new QTimer(this);
    poll->setInterval(100);
    int step = 0, ticks = 0;
    connect(poll, &QTimer::timeout, this, [=]() mutable {
        if (++ticks > 200) step = 3;  // twenty seconds without a field: give up
        if (step == 0 && field->HasDocument()) {
            const QString literal =
                QString::fromUtf8(QJsonDocument(QJsonArray{word}).toJson(QJsonDocument::Compact));
            field->page()->runJavaScript(
                QStringLiteral("(function(w){var i=document.getElementsByTagName('input');"
                               "if(!i.length)return;var f=i[i.length-1];f.value=w;"
                               "f.dispatchEvent(new Event('input',{bubbles:true}));})(%1[0]);")
                    .arg(literal));
            step = 1;
        } else if (step == 1 && field->Value() == word) {
            tabs->setCurrentIndex(CLeftForm::kTabSearch);
            form->OnSearch();
            form->WhenSearchDone([form] {
                if (auto* list = form->findChild<CSortListCtrl*>(); list && list->topLevelItemCount() > 0)
                    list->setCurrentItem(list->topLevelItem(0));
            });
            step = 3;
        }
        if (step == 3) poll->deleteLater();
    });
    poll->start();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("バージョン情報"));
    setObjectName(QString::number(IDD_ABOUTBOX));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(LoadResBitmap(IDB_ABOUT)));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);  // the dialog hears the clicks
    layout->addWidget(picture);
    setFixedSize(500, 350);
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) accept();
}
